#!/usr/bin/env bash
# Installs what Pellix needs, builds it and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/setup.sh"
source "$pellix_root/scripts/lib/models.sh"

pellix_install_packages
pellix_install_models
pellix_install_web_tools
pellix_build "$pellix_root/build"

app="$pellix_root/build/apps/desktop/pellix"
if [ ! -x "$app" ]; then
    pellix_log "built; the desktop application does not exist yet, so there is nothing to start"
    pellix_log "to record from a shell: build/tools/pellix-record/pellix-record record --display main --seconds 5"
    exit 0
fi
exec "$app" "$@"
