#!/usr/bin/env bash
# Makes the Access test archives of tests/jet/data with tools/fixturejet.py (Jet 4 from an empty
# database of Access 2000, Jet 3 from an Access 97 one, both in ../shared/jet) and checks every
# one with two readers that are not ours, row by row and field by field: mdbtools' mdb-json and
# the npm package mdb-reader, installed in a temporary folder (never in the repository).
#
#   tools/fixturejet.sh            JET=<folder of the Access files> tools/fixturejet.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jet=${JET:-../shared/jet}
out=tests/jet/data

python3 tools/fixturejet.py "$jet/V2000-empty.mdb" "$out/tarvoni-jet4.mdb" tarvoni
python3 tools/fixturejet.py "$jet/V1997-test.mdb" "$out/tarvoni-jet3.mdb" tarvoni
python3 tools/fixturejet.py "$jet/V2000-empty.mdb" "$out/senzacodice-jet4.mdb" senzacodice
python3 tools/fixturejet.py "$jet/V2000-empty.mdb" "$out/molte-jet4.mdb" molte:2000

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm init -y >/dev/null && npm install --silent --no-audit --no-fund mdb-reader >/dev/null)
cat > "$tmp/confronta.mjs" <<'EOF'
import MDBReader from "mdb-reader";
import { readFileSync } from "fs";
import { execFileSync } from "child_process";

const file = process.argv[2];
const letti = new MDBReader(readFileSync(file)).getTable("Tarvoni").getData();
const esportati = execFileSync("mdb-json", ["-T", "%Y-%m-%dT%H:%M:%S.000Z", file, "Tarvoni"], {
  env: { ...process.env, MDB_JET3_CHARSET: "CP1252" },
  maxBuffer: 1 << 28,
}).toString().trim().split("\n").map((r) => JSON.parse(r));
// mdb-json leaves out Null fields, and empty texts with them (libmdb binds both alike).
const comune = (v) => (v === null || v === "" ? undefined : v instanceof Date ? v.toISOString()
                                              : typeof v === "boolean" ? (v ? 1 : 0) : v);
if (letti.length !== esportati.length) {
  console.error(`${file}: mdb-reader ${letti.length} righe, mdb-json ${esportati.length}`);
  process.exit(1);
}
letti.forEach((riga, i) => {
  for (const [colonna, valore] of Object.entries(riga)) {
    if (comune(valore) !== esportati[i][colonna]) {
      console.error(`${file}: riga ${i + 1}, ${colonna}: mdb-reader ${JSON.stringify(valore)}, ` +
                    `mdb-json ${JSON.stringify(esportati[i][colonna])}`);
      process.exit(1);
    }
  }
});
console.log(`${file}: ${letti.length} righe, uguali per mdb-reader e mdb-json`);
EOF
for f in tarvoni-jet4 tarvoni-jet3 senzacodice-jet4 molte-jet4; do
  node "$tmp/confronta.mjs" "$out/$f.mdb"
done
