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

# Debian's npm, unless an npm is there already (a Node.js from elsewhere brings its own, and
# Debian's package would fight it).
pellix_ensure_npm() {
    command -v npm >/dev/null 2>&1 && return 0
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    pellix_log "installing: npm"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get install -y -q --no-install-recommends npm
}

# The web interface's npm project (apps/desktop/ui: the page build, and the tools the tests use on
# the pages' side), installed from the lock file whenever it changed since the last install. The
# build pins run on Debian 12's Node 18.20.
pellix_check_node() {
    local version major minor
    version=$(node --version 2>/dev/null) || version=""
    version=${version#v}
    major=${version%%.*}
    minor=${version#*.}
    minor=${minor%%.*}
    if [ -z "$version" ] || [ "$major" -lt 18 ] || { [ "$major" -eq 18 ] && [ "$minor" -lt 19 ]; }; then
        echo "the web interface needs Node 18.19 or later (package nodejs)" >&2
        return 1
    fi
}

pellix_install_web_tools() {
    local web="$pellix_root/apps/desktop/ui"
    local stamp="$web/node_modules/.package-lock.json"
    pellix_check_node || return 1
    if [ -f "$stamp" ] && ! [ "$web/package-lock.json" -nt "$stamp" ]; then
        pellix_log "the web interface's npm packages are installed"
        return 0
    fi
    pellix_ensure_npm
    pellix_log "installing the web interface's npm packages"
    (cd "$web" && npm ci --no-audit --no-fund --silent)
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
