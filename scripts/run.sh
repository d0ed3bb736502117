#!/usr/bin/env bash
# Installs what is missing, builds, and starts Folivane on its demo catalogue.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
exec "$here/build/bin/folivane"
