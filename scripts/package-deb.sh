#!/usr/bin/env bash
# Builds the Debian package of the programs (qormerge, qorprint, qorpreview, qorcheck,
# qorimport), their man pages, the docs and the demo installation into build/package/, with
# Debian's own tools: cmake --install into a staging tree, dpkg-shlibdeps for the libraries it
# depends on, dpkg-deb to build it, lintian to check it (no errors allowed).
# Usage: bash scripts/package-deb.sh     (prints the package's path last)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
out=$top/build/package
build=$out/build
# The layout Debian's tools expect: debian/control beside debian/PACKAGE, the staging tree.
package=qormerge
source=$out/source
stage=$source/debian/$package

for tool in cmake ninja pandoc dpkg-shlibdeps dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "package-deb.sh: $tool is missing; run scripts/install-deps.sh" >&2; exit 2; }
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DQOR_BUILD_TESTS=OFF >/dev/null
ninja -C "$build" qormerge qorprint qorpreview qorcheck qorimport qor_man_pages >/dev/null
rm -rf "$source"
DESTDIR=$stage cmake --install "$build" --strip >/dev/null

version=$("$build/qormerge" --version | awk '{print $NF}')
arch=$(dpkg --print-architecture)
doc=$stage/usr/share/doc/$package

# Debian's policy: man pages and the changelog compressed, a copyright file, no build paths.
gzip -9n "$stage"/usr/share/man/man*/*
cat >"$doc/copyright" <<COPYRIGHT
qormerge: mail merge for the Qor business suite, and the tools around it.

Copyright (C) 2026 the Qor developers.

The programs, their documentation and the demo installation are distributed as
they are, with no warranty.
COPYRIGHT
{
  echo "$package ($version) stable; urgency=medium"
  echo
  echo "  * Release $version: see /usr/share/doc/$package/README.md."
  echo
  echo " -- Qor developers <dev@qor.invalid>  $(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}")"
} | gzip -9n >"$doc/changelog.gz"

# qormerge is linked statically on purpose (it starts in half the time, once a mailing):
# lintian is told so, with the reason.
mkdir -p "$stage/usr/share/lintian/overrides"
cat >"$stage/usr/share/lintian/overrides/$package" <<OVERRIDES
# qormerge is started once for every mailing and waits for nothing else: linked statically it
# starts in about half the time, with no shared library to find and bind.
$package: statically-linked-binary [usr/bin/qormerge]
OVERRIDES

# The libraries the other programs link: dpkg-shlibdeps reads them from the binaries, as a
# package built by dpkg-buildpackage would have them.
mkdir -p "$stage/DEBIAN"
printf 'Source: %s\n\nPackage: %s\nArchitecture: any\n' "$package" "$package" \
  >"$source/debian/control"
dynamic=()
for program in "$stage"/usr/bin/*; do
  readelf -d "$program" | grep -q NEEDED && dynamic+=("debian/$package/usr/bin/${program##*/}")
done
depends=$(cd "$source" && dpkg-shlibdeps -O "${dynamic[@]}" | sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "package-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $package
Version: $version
Architecture: $arch
Maintainer: Qor developers <dev@qor.invalid>
Installed-Size: $size
Depends: $depends
Section: misc
Priority: optional
Homepage: https://qor.invalid/
Description: mail merge of circular letters and address labels for the Qor suite
 qormerge merges a data source of records with a template into circular
 letters or sheets of address labels, as the print spool of the suite's
 print program.
 .
 The package holds the tools around it: qorprint prints the spool through
 CUPS, mails the letters and archives them; qorpreview writes the spool as
 PDF and text; qorcheck checks an installation before a run; qorimport
 converts spreadsheet CSV into data sources and templates into text, and
 back. Man pages, the manual and a demo installation come with it.
CONTROL
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)

deb=$out/${package}_${version}_${arch}.deb
rm -f "$out"/*.deb
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
# Errors fail the package; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$deb"
