#!/usr/bin/env bash
# The shipped program as a desktop sees it: `cmake --install` into a temporary
# prefix (programs, menu entry, metainfo, icons, manual pages, copyright and
# changelog), the menu entry's command started on a private Xvfb display
# until its window shows (a normal window of the entry's class), and the
# Debian package that cpack builds from the same install (file list,
# dependencies, lintian).
#
#   package-test.sh BUILD_DIR SOURCE_DIR APP_ID
set -euo pipefail
build=$1 source=$2 id=$3

# The private X server is for the one program this test shows.
source "$source/scripts/private-x.sh"
private_x_session ovelin-package

failures=0
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
desktop=$prefix/share/applications/$id.desktop
metainfo=$prefix/share/metainfo/$id.metainfo.xml
key() { sed -n "s/^$1=//p" "$desktop"; }
icon=$(key Icon)
sizes=(16 24 32 48 64 128 256)

# Exactly these files, nothing of the tests or benchmarks.
expected=(bin/ovelin bin/ovelin-cli share/applications/$id.desktop share/metainfo/$id.metainfo.xml
  share/icons/hicolor/scalable/apps/$icon.svg share/doc/ovelin/copyright share/doc/ovelin/changelog.gz
  share/man/man1/ovelin.1.gz share/man/man1/ovelin-cli.1.gz)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x$s/apps/$icon.png"); done
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
(cd "$prefix" && find . -type f -printf '%P\n' | sort) >"$work/installed"
check "the install holds exactly the program, menu entry, metainfo and icons" \
  diff -u "$work/expected" "$work/installed"
check "the program is executable" test -x "$prefix/bin/ovelin"
check "the command line runs and names the version" \
  sh -c '"$1" --version | grep -q "Ovelin V"' sh "$prefix/bin/ovelin-cli"

check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "appstreamcli validate --no-net passes" appstreamcli validate --no-net "$metainfo"
check "the menu entry runs a program of the install" test -x "$prefix/bin/$(key Exec | cut -d' ' -f1)"
check "the menu entry sits in Development and Electronics" \
  grep -Eq '^Categories=(.*;)?Development;(.*;)?Electronics;' "$desktop"
for s in "${sizes[@]}"; do
  check "the ${s}x$s icon is a ${s}x$s PNG" \
    grep -q "PNG image data, $s x $s," <(file -b "$prefix/share/icons/hicolor/${s}x$s/apps/$icon.png")
done
check "the menu entry speaks Chinese as the program does" \
  sh -c 'grep -q "^Name\[zh_CN\]=" "$1" && grep -q "^Comment\[zh_CN\]=" "$1"' sh "$desktop"
for program in ovelin ovelin-cli; do
  check "the manual page of $program names it and its --lang option" \
    sh -c 'zcat "$1" | grep -q "^\.TH \"\?$2" && zcat "$1" | grep -q "lang"' sh "$prefix/share/man/man1/$program.1.gz" \
    "$(echo "$program" | tr a-z A-Z)"
done
check "the changelog is Debian's, for this version" \
  sh -c 'zcat "$1" | head -1 | grep -qx "ovelin ($2) unstable; urgency=medium"' sh \
  "$prefix/share/doc/ovelin/changelog.gz" "$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo")"
check "the copyright file is machine-readable" \
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$prefix/share/doc/ovelin/copyright"
check "the scalable icon is SVG" grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$icon.svg"
check "the metainfo launches the menu entry" grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo"
shot=$(sed -n 's|.*<image>\(.*\)</image>.*|\1|p' "$metainfo")
check "the screenshot is an https URL of the README's picture" \
  test "${shot#https://}" != "$shot" -a "${shot##*/}" = ovelin-window.png -a -f "$source/docs/ovelin-window.png"

# The menu entry's command, as a desktop would start it, shows the window; its
# class is the one the entry names for StartupWMClass.
(cd "$work" && PATH=$prefix/bin:$PATH exec $(key Exec)) >"$work/ovelin.log" 2>&1 &
pids+=($!)
window=$(timeout 30 xdotool search --sync --name '^Ovelin V1\.4$' || true)
check "the installed program shows its window" test -n "$window"
# xdotool matches without regard to case; a dock compares the class exactly.
check "the window's class is the menu entry's StartupWMClass, exactly" \
  grep -q "^WM_CLASS(STRING) = \"[^\"]*\", \"$(key StartupWMClass)\"\$" <(xprop -id "$window" WM_CLASS)
xprop -id "$window" >"$work/xprop" 2>&1 || true
check "the window is a normal window" grep -q '^_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL$' "$work/xprop"
check "the window is kept with no other window" sh -c '! grep -q "^WM_TRANSIENT_FOR" "$1"' sh "$work/xprop"
check "the window is modal to nothing" sh -c '! grep -q "_NET_WM_STATE_MODAL" "$1"' sh "$work/xprop"
# Motif hints, when set at all: flags, functions, decorations; maximize is
# function 0x10 and decoration 0x40 (or "all", bit 0x1, which grants the rest).
maximizable() {
  local hints
  hints=$(sed -n 's/^_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = //p' "$work/xprop" | tr -d ' ')
  [ -z "$hints" ] && return 0
  IFS=, read -r flags functions decorations _ <<<"$hints"
  { [ $((flags & 1)) -eq 0 ] || [ $((functions & 0x11)) -ne 0 ]; } &&
    { [ $((flags & 2)) -eq 0 ] || [ $((decorations & 0x41)) -ne 0 ]; }
}
check "the window can be maximized" maximizable

# The Debian package: the same files under /usr, library dependencies from
# dpkg-shlibdeps plus the font and Qt's platform plugins.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/deb/ovelin_*_"$(dpkg --print-architecture)".deb)
check "cpack builds one ovelin_<version>_<arch>.deb" test ${#debs[@]} -eq 1 -a -f "${debs[0]}"
deb=${debs[0]}
dpkg-deb -I "$deb" >"$work/info"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\/usr\//, "", $6); print $6 }' | sort >"$work/packaged"
check "the package holds the install's files under /usr" diff -u "$work/expected" "$work/packaged"
check "the package is named ovelin" grep -qx ' Package: ovelin' "$work/info"
release=$(sed -n 's|.*<release version="\([^"]*\)".*|\1|p' "$metainfo")
check "the package's version is the release's, $release" grep -qx " Version: $release" "$work/info"
depends=$(sed -n 's/^ Depends: //p' "$work/info" | tr ',' '\n' | sed 's/^ *//; s/ .*//')
for dep in libqt6widgets6 libc6 fonts-wqy-microhei qt6-qpa-plugins; do
  check "the package depends on $dep" grep -qx "$dep" <<<"$depends"
done
check "the package recommends Qt's translations" grep -qx ' Recommends: qt6-translations-l10n' "$work/info"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian" 2>&1 || true
check "lintian finds no error in the package" sh -c '! grep -q "^E: " "$1"' sh "$work/lintian"
grep '^[EW]: ' "$work/lintian" >&2 || true

echo "$failures failed"
[ "$failures" -eq 0 ]
