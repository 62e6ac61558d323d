#!/usr/bin/env bash
# Writes one man page with pandoc from text the project keeps already, so that no page is a
# second copy to keep by hand: a program's page from its own --help and --version, a file's page
# from the section of the docs that describes it.
#   man-page.sh OUT SECTION WHATIS DOCDIR program PROGRAM
#   man-page.sh OUT SECTION WHATIS DOCDIR doc NAME FILE HEADING
# OUT is the page (name.SECTION), WHATIS its one-line description, DOCDIR the folder the docs
# are installed in (named under SEE ALSO).
set -euo pipefail
out=$1 section=$2 whatis=$3 docdir=$4 kind=$5
shift 5
page=$(mktemp)
trap 'rm -f "$page"' EXIT

case $kind in
  program)
    program=$1
    name=$(basename "$program")
    version=$("$program" --version | awk '{print $NF}')
    {
      printf '# NAME\n\n%s - %s\n\n# DESCRIPTION\n\n' "$name" "$whatis"
      # The help as the program gives it, each line as it stands.
      "$program" --help | sed -e 's/^/    /'
      printf '\n# SEE ALSO\n\n'
    } >"$page"
    ;;
  doc)
    name=$1 file=$2 heading=$3
    version=$(sed -n 's/^project(qormerge VERSION \([0-9.]*\).*/\1/p' \
      "$(dirname "$0")/../CMakeLists.txt")
    {
      printf '# NAME\n\n%s - %s\n\n# DESCRIPTION\n\n' "$name" "$whatis"
      # The section's text up to the next heading of its level, its subheadings one level up,
      # and a table (its first column the section, then the key, the default, the meaning) as
      # a list, which a terminal's width holds.
      awk -v heading="$heading" '
        $0 == heading { inside = 1; next }
        inside && /^## / { exit }
        inside && /^\|/ {
          if (++rows <= 2) next
          n = split($0, cell, / *\| */)
          printf "%s %s (default: %s)\n:   %s\n\n", cell[2], cell[3], cell[4], cell[5]
          next
        }
        inside { rows = 0; sub(/^###/, "##"); print }' "$file"
      printf '\n# SEE ALSO\n\n'
    } >"$page"
    if [ "$(wc -l <"$page")" -lt 10 ]; then
      echo "man-page.sh: $file: no section \"$heading\"" >&2
      exit 1
    fi
    ;;
  *)
    echo "man-page.sh: unknown kind $kind" >&2
    exit 2
    ;;
esac
echo "The whole manual: $docdir/README.md and the guides beside it; qormerge(1), qorprint(1)," \
  "qorpreview(1), qorcheck(1), qorimport(1), qorprint.ini(5)." >>"$page"

upper=$(echo "$name" | tr '[:lower:]' '[:upper:]')
pandoc --standalone --from markdown --to man \
  --metadata title="$upper" --metadata section="$section" \
  --metadata header="Qor suite" --metadata footer="qormerge $version" \
  --output "$out.tmp" "$page"
mv "$out.tmp" "$out"
