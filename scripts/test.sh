#!/usr/bin/env bash
# Installs what Pellix needs, builds it and runs every test through CTest.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   an ASan+UBSan build, in build-sanitize/
# and, to run steps side by side:
#   --install-only               only installs what the build and the tests need
#   --build-only                 installs nothing and runs no test: only the build
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
source "$pellix_root/scripts/lib/models.sh"
source "$pellix_root/scripts/lib/test_services.sh"

build_dir="$pellix_root/build"
cmake_args=()
sanitize=false install=true build=true run_tests=true
for argument in "$@"; do
    case $argument in
    --sanitize) sanitize=true ;;
    --install-only) build=false run_tests=false ;;
    --build-only) install=false run_tests=false ;;
    *) echo "test.sh: unknown option $argument" >&2; exit 2 ;;
    esac
done
if $sanitize; then
    build_dir="$pellix_root/build-sanitize"
    # The benchmarks are built (and checked to compile) by the normal build; building them
    # again instrumented only costs CI time.
    cmake_args+=(-DPELLIX_SANITIZE=ON -DPELLIX_BUILD_BENCHMARKS=OFF)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS="suppressions=$pellix_root/testing/leak-suppressions.txt"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

# Each end-to-end test keeps a few processes busy; on a small machine they take turns (see
# apps/desktop/CMakeLists.txt) rather than each holding every slot.
[ "$(nproc)" -lt 6 ] && cmake_args+=(-DPELLIX_UI_E2E_PROCESSORS=1) || cmake_args+=(-DPELLIX_UI_E2E_PROCESSORS=3)

if $install; then
    pellix_install_packages
    pellix_install_models
    pellix_install_web_tools
fi
$build && pellix_build "$build_dir" "${cmake_args[@]}"
$run_tests || exit 0
pellix_start_test_services
# CTest starts the longest tests first once it knows their times; a sanitizer run after a normal
# one borrows the normal run's (the same tests), so that its slowest ones do not start last.
costs=Testing/Temporary/CTestCostData.txt
if [ "$build_dir" != "$pellix_root/build" ] && [ -f "$pellix_root/build/$costs" ] && [ ! -f "$build_dir/$costs" ]; then
    mkdir -p "$build_dir/Testing/Temporary"
    cp "$pellix_root/build/$costs" "$build_dir/$costs"
fi
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --parallel "$(nproc)" \
    --resource-spec-file "$PELLIX_TEST_RESOURCES"
