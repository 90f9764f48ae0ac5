#!/usr/bin/env bash
# Installs what is missing, builds and starts Ovelin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh plain --target ovelin
exec build/plain/src/ui/ovelin "$@"
