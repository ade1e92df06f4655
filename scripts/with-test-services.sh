#!/usr/bin/env bash
# Runs a command with the private X and audio servers the tests need, e.g.
#   scripts/with-test-services.sh ctest --test-dir build -R resize
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
source "$pellix_root/scripts/lib/test_services.sh"
pellix_start_test_services
"$@"
