#!/usr/bin/env bash
# Builds the programs and runs the demo installation end to end: the circular letters, then the
# address labels. The demo's print program is qorprint: it prints on the queue "demo" of a
# print service of the demo's own (a private cupsd on a unix socket in build/demo, keeping every
# job's file), mails the letters that carry an address to a mail server of the demo's own (the
# test server on 127.0.0.1, keeping what it receives) and archives each letter's PDF under
# DOCUMENT/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD

bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release qormerge qorprint qorcheck

demo=$top/build/demo
if [ -f "$demo/cups/cupsd.pid" ]; then kill "$(cat "$demo/cups/cupsd.pid")" 2>/dev/null || true; fi
rm -rf "$demo"
cp -r examples/demo "$demo"
cp build/release/qorprint "$demo/bin/qorprint"
cd "$demo"

# The demo's print service: its own configuration, spool and state (the tests' private
# scheduler's configuration, from the same script), one raw queue "demo".
cups=$demo/cups
bash "$top/scripts/private-cupsd.sh" "$cups"
/usr/sbin/cupsd -f -c "$cups/root/cupsd.conf" -s "$cups/root/cups-files.conf" \
  >"$cups/log/cupsd.out" 2>&1 &
echo $! > "$cups/cupsd.pid"
trap 'kill "$(cat "$cups/cupsd.pid")" 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -S "$cups/cups.sock" ] && lpstat -h "$cups/cups.sock" -r >/dev/null 2>&1 && break; sleep 0.05; done
lpadmin -h "$cups/cups.sock" -p demo -E -v file:///dev/null -m raw 2>/dev/null
export CUPS_SERVER=$cups/cups.sock HOME=$cups/home

# The demo's mail server: the test server on 127.0.0.1, keeping what it receives in mail/.
mkdir -p "$demo/mail"
/usr/bin/python3 "$top/scripts/smtp-test-server.py" --store "$demo/mail" \
  --port-file "$demo/mail.port" --max-seconds 300 >"$demo/mail.log" 2>&1 &
echo $! > "$demo/mail.pid"
trap 'kill "$(cat "$cups/cupsd.pid")" "$(cat "$demo/mail.pid")" 2>/dev/null || true' EXIT
for _ in $(seq 200); do [ -s "$demo/mail.port" ] && break; sleep 0.05; done
sed -i "s|^Servidor=.*|Servidor=smtp://127.0.0.1:$(cat "$demo/mail.port")\r|" work/QORPRINT.INI

run() {  # run NAME: the run whose options are work/QorMerge-NAME.ini
  cp "work/QorMerge-$1.ini" work/QorMerge.ini
  echo "== qormerge: $1 (QORPRINT is qorprint)"
  QORTMP="$demo/work" QORROOT="$demo/root/" QOREXE="$demo/bin/" "$top/build/release/qormerge"
  local job
  job=$(ls "$cups/spool" | grep '^d' | sort | tail -1)
  cp "$cups/spool/$job" "$demo/printed-$1.pdf"
  echo "   the print job's PDF: $demo/printed-$1.pdf ($(pdfinfo "$demo/printed-$1.pdf" | awk '/^Pages:/ {print $2}') pages)"
}

run cartes
run etiquetes

echo
echo "== the jobs the demo's print service took:"
lpstat -h "$cups/cups.sock" -W completed -o | sed 's/^/  /'
echo
echo "== the first printed letter, as text:"
pdftotext -layout -l 1 "$demo/printed-cartes.pdf" - | sed '/^\s*$/d' | sed 's/^/  | /' | head -30
echo
echo "== the letters mailed: $(find "$demo/mail" -name '*.eml' | wc -l) message(s) received by the demo's mail server ($demo/mail/); the outbox, work/correu/:"
for state in enviats proves pendents rebutjats; do
  [ -d work/correu/$state ] || continue
  n=$(find work/correu/$state -name '*.eml' | wc -l)
  echo "  $state: $n message(s)"
done
echo
echo "== archived letters (root/DOCUMENT/):"
find root/DOCUMENT -name '*.pdf' | sort | sed 's/^/  /' | head -10
echo
echo "PriEti after the label run: $(grep -a PriEti work/QorMerge.ini | tr -d '\r')"
echo
echo "== qorcheck on the demo installation (the letter run's options):"
cp work/QorMerge-cartes.ini work/QorMerge.ini
QORTMP="$demo/work" QORROOT="$demo/root/" QOREXE="$demo/bin/" "$top/build/release/qorcheck" |
  sed 's/^/  /'
