#!/usr/bin/env bash
# Installs the pinned lucide-static (package.json, package-lock.json) and
# copies the icons that symbols.tsv names, with the package's license, into
# lucide/. The copies are committed: building the island needs no network.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here"
npm ci --ignore-scripts --no-audit --no-fund
rm -rf lucide
mkdir -p lucide
cp node_modules/lucide-static/LICENSE lucide/LICENSE
grep -v '^#' symbols.tsv | cut -f2 | sort -u | while read -r icon; do
  [ -n "$icon" ] && cp "node_modules/lucide-static/icons/$icon.svg" "lucide/$icon.svg"
done
