#!/usr/bin/env bash
# Builds the program and runs the demo installation end to end: first the circular letters, then
# the address labels, each previewed as a PDF and a text rendering by the demo's print program.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release qormerge qorpreview

demo=$top/build/demo
rm -rf "$demo"
cp -r examples/demo "$demo"
cp build/release/qorpreview "$demo/bin/qorpreview"
cd "$demo"

run() {  # run NAME: the run whose options are work/QorMerge-NAME.ini
  cp "work/QorMerge-$1.ini" work/QorMerge.ini
  echo "== qormerge: $1"
  QORTMP="$demo/work" QORROOT="$demo/root/" QOREXE="$demo/bin/" \
    QORPREVIEW="$demo/preview-$1" "$top/build/release/qormerge"
  cp work/qorprint.tmp "preview-$1/qorprint.tmp"
  cp work/QORPRINT.INI "preview-$1/QORPRINT.INI"
}

run cartes
run etiquetes

echo
echo "== the first letter, as text (build/demo/preview-cartes/qorprint.txt):"
sed -n '1,/\f/p' preview-cartes/qorprint.txt | sed '$d' | sed 's/^/  | /'
echo
echo "== letters to be mailed (Correu=$(grep -a Correu preview-cartes/QORPRINT.INI | tr -d '\r' | cut -d= -f2)):"
sed 's/^/  /' preview-cartes/correu.txt 2>/dev/null | head -20
echo
echo "== the first label sheet, as text (build/demo/preview-etiquetes/qorprint.txt):"
sed -n '1,/\f/p' preview-etiquetes/qorprint.txt | sed '$d' | sed 's/^/  | /'
echo
echo "PriEti after the label run: $(grep -a PriEti work/QorMerge.ini | tr -d '\r')"
echo "PDF previews: $demo/preview-cartes/qorprint.pdf and $demo/preview-etiquetes/qorprint.pdf"
