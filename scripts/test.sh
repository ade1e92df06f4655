#!/usr/bin/env bash
# Installs what Pellix needs, builds it and runs every test through CTest.
#   scripts/test.sh              the normal build, in build/
#   scripts/test.sh --sanitize   an ASan+UBSan build, in build-sanitize/
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
source "$pellix_root/scripts/lib/models.sh"
source "$pellix_root/scripts/lib/test_services.sh"

build_dir="$pellix_root/build"
cmake_args=()
if [ "${1:-}" = "--sanitize" ]; then
    build_dir="$pellix_root/build-sanitize"
    cmake_args+=(-DPELLIX_SANITIZE=ON)
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

pellix_install_packages
pellix_install_models
pellix_install_web_tools
pellix_build "$build_dir" "${cmake_args[@]}"
pellix_start_test_services
ctest --test-dir "$build_dir" --output-on-failure --no-tests=error --parallel "$(nproc)"
