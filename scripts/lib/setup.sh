# Shared set-up for the entry points in scripts/: install the Debian packages listed in
# scripts/packages.txt when any is missing, then configure and build one build folder.
# Sourced, not run.

pellix_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

pellix_log() { printf '==> %s\n' "$*" >&2; }

pellix_wanted_packages() {
    sed -e 's/#.*//' -e 's/[[:space:]]//g' "$pellix_root/scripts/packages.txt" | grep -v '^$'
}

pellix_missing_packages() {
    local package
    for package in $(pellix_wanted_packages); do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q '^install ok installed$' \
            || printf '%s\n' "$package"
    done
}

pellix_install_packages() {
    local missing
    missing=$(pellix_missing_packages)
    if [ -z "$missing" ]; then
        pellix_log "all Debian packages are installed"
        return 0
    fi
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    pellix_log "installing:" $missing
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    $sudo apt-get install -y -q --no-install-recommends $missing
}

# pellix_build <build-folder> [extra cmake arguments...]
pellix_build() {
    local build_dir=$1
    shift
    local werror=OFF
    [ "${CI:-}" = "true" ] && werror=ON
    cmake -S "$pellix_root" -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE="${PELLIX_BUILD_TYPE:-RelWithDebInfo}" \
        -DPELLIX_WERROR="$werror" "$@"
    cmake --build "$build_dir" --parallel "$(nproc)"
}
