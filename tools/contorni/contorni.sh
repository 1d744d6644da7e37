#!/usr/bin/env bash
# Regenerates data/contorni.mappa, the outline of the section map, from the npm package
# world-atlas (Natural Earth as TopoJSON). Only needed to change the outline: the build
# and the program use the committed file and never reach the network.
#   tools/contorni/contorni.sh [cartella di lavoro]   (default: a temporary folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
VERSIONE=2.0.2
work=${1:-}
if [ -z "$work" ]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
mkdir -p "$work"
command -v npm >/dev/null || { echo "contorni.sh: serve npm (Node.js)" >&2; exit 2; }
npm install --prefix "$work" --no-save --no-audit --no-fund "world-atlas@$VERSIONE" >/dev/null
node tools/contorni/contorni.js "$work/node_modules/world-atlas/countries-10m.json" "$VERSIONE" \
  > data/contorni.mappa.nuovo
mv data/contorni.mappa.nuovo data/contorni.mappa
echo "data/contorni.mappa: $(grep -c '^[BC] ' data/contorni.mappa) linee"
