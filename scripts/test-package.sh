#!/usr/bin/env bash
# Builds the Debian package, installs it with apt as a user would, runs the demo installation
# against the installed programs (qorpreview standing in as QORPRINT, so that no print service
# is needed), checks the man pages, and removes the package again. Needs root (or sudo) and a
# machine where the package is not installed already. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
if dpkg-query -W -f='${Status}' qormerge 2>/dev/null | grep -q "install ok installed"; then
  echo "test-package.sh: the package qormerge is installed already; remove it first" >&2
  exit 2
fi

deb=$(bash scripts/package-deb.sh 2> >(grep -v 'root privileges' >&2) | tail -1)
version=$(dpkg-deb -f "$deb" Version)
echo "installing $deb"
remove() { DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get remove -y -qq qormerge >/dev/null; }
DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "$deb" >/dev/null
demo=$(mktemp -d)
trap 'remove || true; rm -rf "$demo"' EXIT

for program in qormerge qorprint qorpreview qorcheck qorimport; do
  [ "$(command -v "$program")" = "/usr/bin/$program" ] || { echo "no /usr/bin/$program" >&2; exit 1; }
  [ "$("$program" --version)" = "$program $version" ] || { echo "$program --version" >&2; exit 1; }
  man -w "$program" >/dev/null
done
man -w 5 qorprint.ini >/dev/null
grep -q "QORPRINT.INI" <(man 5 qorprint.ini 2>/dev/null)

echo "running the demo against the installed programs"
cp -r /usr/share/doc/qormerge/examples/demo/. "$demo"
ln -sf /usr/bin/qorpreview "$demo/bin/QORPRINT"
for run in cartes etiquetes; do
  cp "$demo/work/QorMerge-$run.ini" "$demo/work/QorMerge.ini"
  rm -rf "$demo/work/preview"
  (cd "$demo" && QORTMP="$demo/work" QORROOT="$demo/root/" QOREXE="$demo/bin/" qormerge) >/dev/null
  pages=$(pdfinfo "$demo/work/preview/qorprint.pdf" | awk '/^Pages:/ {print $2}')
  [ "${pages:-0}" -gt 0 ] || { echo "the $run run printed no page" >&2; exit 1; }
  echo "  $run: $pages page(s)"
done
cp "$demo/work/QorMerge-cartes.ini" "$demo/work/QorMerge.ini"
status=0
(cd "$demo" && QORTMP="$demo/work" QORROOT="$demo/root/" QOREXE="$demo/bin/" qorcheck) \
  >/dev/null || status=$?
[ "$status" -le 1 ] || { echo "qorcheck finds errors in the installed demo" >&2; exit 1; }

remove
[ ! -e /usr/bin/qormerge ] || { echo "/usr/bin/qormerge is left after removal" >&2; exit 1; }
trap 'rm -rf "$demo"' EXIT
echo "the package installs, runs the demo and is removed"
