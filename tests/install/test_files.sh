#!/usr/bin/env bash
# Installs the already built tree into a temporary prefix and packages it with cpack, then checks
# what a desktop needs: the executable, a valid menu entry that starts it by its installed path
# (Utility category, our icon), the scalable icon, valid AppStream metainfo that launches that
# entry, the GNOME Shell extension's two copies (metadata for their shell versions, an
# extension.js of the kind each version loads) and their bundles for the extensions site (with the
# MIT licence), the manual page, the licence and the changelog; that the executable looks for its
# Wayland module where the install put it; that an install over an earlier version removes its
# menu entry of the old name, a regular file alone; and that the .deb holds the same files under
# /usr with the runtime dependencies. A package build (ORRIS_DEBIAN_FLAGS, no sanitizers, static
# libraries) also keeps Debian's hardening in the packaged executable and module (PIE, RELRO,
# BIND_NOW, the stack protector, FORTIFY) and passes lintian with no error and no warning.
#   test_files.sh BUILD_DIR
set -uo pipefail

build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A prefix with a blank in it: the menu entry must quote the path. It holds an earlier version's
# menu entry, of the old name, which the install removes (the list of files below says so).
prefix="$work/my prefix"
old_entry="$prefix/share/applications/orris-hollows.desktop"
mkdir -p "$prefix/share/applications"
printf '[Desktop Entry]\nType=Application\nName=Orris Hollows\nExec=orris-hollows\n' >"$old_entry"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install failed: $(cat "$work/install.log")"

# The app's own modules go where the build's configuration put the libraries (lib/ under
# /usr/local, lib/<triplet>/ under /usr on Debian), an absolute libdir taken under its prefix.
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:[A-Z]*=//p' "$build/CMakeCache.txt")
if [[ "$libdir" == /* ]]; then
    configured_prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:[A-Z]*=//p' "$build/CMakeCache.txt")
    libdir=${libdir#"${configured_prefix%/}"/}
fi
module_file="$libdir/orris-hollows/modules/orris-hollows-wayland.so"
expected_files=(
    bin/orris-hollows
    "$module_file"
    share/applications/app.orris_hollows.OrrisHollows.desktop
    share/icons/hicolor/scalable/apps/orris-hollows.svg
    share/metainfo/app.orris_hollows.OrrisHollows.metainfo.xml
    share/gnome-shell/extensions/orris-hollows-legacy@orris-hollows.app/extension.js
    share/gnome-shell/extensions/orris-hollows-legacy@orris-hollows.app/metadata.json
    share/gnome-shell/extensions/orris-hollows@orris-hollows.app/extension.js
    share/gnome-shell/extensions/orris-hollows@orris-hollows.app/metadata.json
    share/man/man1/orris-hollows.1.gz
    share/doc/orris-hollows/copyright
    share/doc/orris-hollows/changelog.gz
)
installed=$(cd "$prefix" && find . -type f | sed 's|^\./||' | sort)
[ "$installed" = "$(printf '%s\n' "${expected_files[@]}" | sort)" ] ||
    fail "installed files differ from the expected ones:"$'\n'"$installed"
[ -x "$prefix/bin/orris-hollows" ] || fail "the installed executable is not executable"
# The system's libraries are found where the system keeps them, never through a path of ours.
for file in bin/orris-hollows "$module_file"; do
    ! readelf -d "$prefix/$file" | grep -qE '\((RUNPATH|RPATH)\)' ||
        fail "the installed $file keeps a library path: $(readelf -d "$prefix/$file" | grep PATH)"
done
# The Wayland client library is the module's alone: an X11 session never loads it.
! readelf -d "$prefix/bin/orris-hollows" | grep -q 'libwayland' ||
    fail "the installed executable links the Wayland client library itself"
# The executable looks for the module at the path it holds (a UTF-16 literal), from its own
# folder: that path names the installed module. A build with ORRIS_SHARED_LIBS holds it in the
# platform library of the build tree.
holders=("$prefix/bin/orris-hollows")
grep -q '^ORRIS_SHARED_LIBS:BOOL=ON' "$build/CMakeCache.txt" &&
    holders+=("$(readlink -f "$build/src/liborris_platform.so")")
lookups=$(strings -a -el "${holders[@]}" | grep '/orris-hollows-wayland\.so$' | sort -u)
[ "$(wc -l <<<"$lookups")" = 1 ] && [ -n "$lookups" ] ||
    fail "the executable holds no single path of the Wayland module: '$lookups'"
looked_at=$(realpath -m "$prefix/bin$lookups")
[ "$looked_at" = "$(realpath "$prefix/$module_file")" ] ||
    fail "the installed executable looks for its Wayland module at $looked_at, not at $prefix/$module_file"
gzip -t "$prefix/share/man/man1/orris-hollows.1.gz" && gzip -t "$prefix/share/doc/orris-hollows/changelog.gz" ||
    fail "the manual page or the changelog is no gzip file"
grep -qx 'License: MIT' "$prefix/share/doc/orris-hollows/copyright" || fail "the copyright file names no MIT licence"

# validate_entry FILE: desktop-file-validate finds no error and no warning (it prints each).
validate_entry() {
    local said
    said=$(desktop-file-validate "$1" 2>&1) && [ -z "$said" ] || fail "desktop-file-validate on $1: $said"
}
entry="$prefix/share/applications/app.orris_hollows.OrrisHollows.desktop"
validate_entry "$entry"
grep -qx 'Categories=Utility;' "$entry" || fail "the menu entry's categories are not Utility: $(grep Categories "$entry")"
grep -qx 'Icon=orris-hollows' "$entry" || fail "the menu entry does not name the icon"
grep -qxF "Exec=\"$prefix/bin/orris-hollows\"" "$entry" ||
    fail "the menu entry does not start the installed executable: $(grep '^Exec' "$entry")"
# A symlink of the old name is someone else's: another install leaves it, and what it points to.
printf 'theirs\n' >"$work/theirs.desktop"
ln -s "$work/theirs.desktop" "$old_entry"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    fail "cmake --install over the symlink failed: $(cat "$work/install.log")"
[ -L "$old_entry" ] && [ "$(cat "$work/theirs.desktop")" = theirs ] ||
    fail "the install removed a symlink of the old entry's name, or its target"
rm "$old_entry"

icon="$prefix/share/icons/hicolor/scalable/apps/orris-hollows.svg"
python3 -c 'import sys, xml.etree.ElementTree as e; r = e.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' \
    "$icon" || fail "the icon is not an SVG document"

metainfo="$prefix/share/metainfo/app.orris_hollows.OrrisHollows.metainfo.xml"
if command -v appstreamcli >/dev/null 2>&1; then
    # No error and no warning on any release the tests cover. Infos are not failures: AppStream
    # 0.16 (Debian 12) does not know the <developer> tag that 1.0 asks for in place of the
    # deprecated <developer_name>.
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
else
    echo "note: appstreamcli is not installed; the metainfo is not validated"
fi
grep -q '<launchable type="desktop-id">app.orris_hollows.OrrisHollows.desktop</launchable>' "$metainfo" ||
    fail "the metainfo does not launch the menu entry"

# The GNOME Shell extension: each copy's metadata names its own folder and the shell versions it
# is for; 43 and 44 get a script that reaches the shell through `imports` and makes the extension
# in init(), 45 and later an ES module whose default export is the extension.
extensions="$prefix/share/gnome-shell/extensions"
check_extension() {
    local uuid=$1 versions=$2 folder="$extensions/$1"
    python3 -c '
import json, sys
metadata = json.load(open(sys.argv[1]))
sys.exit(metadata.get("uuid") != sys.argv[2] or metadata.get("shell-version") != sys.argv[3].split()
         or not metadata.get("name") or not metadata.get("description"))' \
        "$folder/metadata.json" "$uuid" "$versions" || fail "$uuid: unexpected metadata: $(cat "$folder/metadata.json")"
}
check_extension orris-hollows-legacy@orris-hollows.app "43 44"
check_extension orris-hollows@orris-hollows.app "45 46 47 48 49 50 51"
legacy="$extensions/orris-hollows-legacy@orris-hollows.app/extension.js"
module="$extensions/orris-hollows@orris-hollows.app/extension.js"
grep -q '^function init()' "$legacy" && grep -q 'imports.gi' "$legacy" && ! grep -qE '^(import|export) ' "$legacy" ||
    fail "the extension for GNOME Shell 43 and 44 is not a script with init()"
grep -q '^export default class' "$module" && ! grep -q 'imports\.' "$module" ||
    fail "the extension for GNOME Shell 45 and later is not a module with a default export"
python3 "$(dirname "$0")/parse_module.py" "$module"
case $? in
    0) ;;
    77) echo "note: libgjs is not installed; the extension module is not parsed" ;;
    *) fail "GJS does not parse the extension module for GNOME Shell 45 and later" ;;
esac
# The bundles for the extensions site (made where GNOME Shell's gnome-extensions is installed):
# each holds its copy's two files as the install has them, and the project's MIT licence.
if command -v gnome-extensions >/dev/null 2>&1; then
    license="$(dirname "$0")/../../LICENSE"
    head -n 1 "$license" | grep -qx 'MIT License' || fail "LICENSE is not the MIT licence"
    for uuid in orris-hollows-legacy@orris-hollows.app orris-hollows@orris-hollows.app; do
        python3 -c '
import sys, zipfile
bundle, folder, license = sys.argv[1:]
sources = {"LICENSE": license, "extension.js": folder + "/extension.js", "metadata.json": folder + "/metadata.json"}
with zipfile.ZipFile(bundle) as z:
    same = sorted(z.namelist()) == sorted(sources) and all(
        z.read(name) == open(path, "rb").read() for name, path in sources.items())
sys.exit(not same)' "$build/gnome-shell/$uuid.shell-extension.zip" "$extensions/$uuid" "$license" ||
            fail "the bundle of $uuid is missing, lacks the licence or differs from the installed copy"
    done
else
    echo "note: gnome-extensions is not installed; the extension bundles are not made"
fi

# The package: the same files under /usr, and the entry starts /usr/bin/orris-hollows.
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/package") >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(cat "$work/cpack.log")"
deb=$(find "$work/package" -maxdepth 1 -name 'orris-hollows_*.deb' | head -n 1)
[ -n "$deb" ] || fail "cpack made no orris-hollows .deb: $(ls "$work/package")"
packaged=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | sort)
[ "$packaged" = "$installed" ] || fail "the package holds other files than the install:"$'\n'"$packaged"

# Depends is dpkg-shlibdeps's: the package of each library the executable links (Debian 13 and
# later name some with a "t64" suffix), Qt's with the version it was built against, and none
# that it does not link.
depends=$(dpkg-deb -f "$deb" Depends)
libraries=(libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 libc6)
# The Wayland module links the Wayland client library in every build. A build with
# ORRIS_SHARED_LIBS links xcb through the project's own libraries in the build tree, which
# dpkg-shlibdeps passes over: those are checked in the default build's package.
libraries+=(libwayland-client0)
grep -q '^ORRIS_SHARED_LIBS:BOOL=ON' "$build/CMakeCache.txt" || libraries+=(libxcb1 libxcb-keysyms1 libxcb-shape0)
for package in "${libraries[@]}"; do
    [[ ", $depends," =~ ,\ $package(t64)?(\ \(\>=\ [^\)]+\))?, ]] ||
        fail "the package does not depend on $package: $depends"
done
[[ ", $depends," =~ ,\ libqt6core6(t64)?\ \(\>=\ 6\.[0-9]+ ]] || fail "the package names no version of Qt: $depends"
[[ "$depends" != *libqt6concurrent6* ]] || fail "the package depends on Qt Concurrent, which it does not link: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
for package in libcanberra0 qt6-translations-l10n; do
    [[ "$recommends" == *"$package"* ]] || fail "the package does not recommend $package: $recommends"
done

mkdir "$work/unpacked"
dpkg-deb -x "$deb" "$work/unpacked"
packaged_entry="$work/unpacked/usr/share/applications/app.orris_hollows.OrrisHollows.desktop"
grep -qx 'Exec=/usr/bin/orris-hollows' "$packaged_entry" ||
    fail "the packaged entry does not start /usr/bin/orris-hollows: $(grep '^Exec' "$packaged_entry")"
validate_entry "$packaged_entry"
[[ "$(dpkg-deb -f "$deb" Maintainer)" =~ \<[^@\>]+@[^@\>]+\>$ ]] || fail "the Maintainer field has no address"
dpkg-deb -f "$deb" Description | awk 'length > 79 {bad = 1} END {exit bad}' ||
    fail "the package description has lines of 80 columns or more"

# A build made as a package is (Debian's flags, no sanitizers, static libraries) keeps Debian's
# hardening in what it ships and passes lintian.
package_build=1
for setting in 'ORRIS_DEBIAN_FLAGS:BOOL=ON' 'ORRIS_SANITIZE:BOOL=OFF' 'ORRIS_SHARED_LIBS:BOOL=OFF'; do
    grep -qx "$setting" "$build/CMakeCache.txt" || package_build=0
done

# hardening_losses FILE: what the packaged executable or module lacks of Debian's hardening, which
# lintian reports at most as information. PIE: an executable of type DYN with an interpreter, and
# no text relocations in either file; RELRO: a GNU_RELRO segment; BIND_NOW: the BIND_NOW flag or
# NOW among the FLAGS_1; the stack protector: __stack_chk_fail imported; FORTIFY: a file that
# imports a function glibc has a checked variant of imports at least one checked variant (a file
# that calls none of them is the same with FORTIFY or without).
hardening_losses() {
    local file=$1 losses=() header program dynamic imports
    header=$(readelf -hW "$file")
    program=$(readelf -lW "$file")
    dynamic=$(readelf -dW "$file")
    imports=$(readelf --dyn-syms -W "$file" | awk '$7 == "UND" {sub(/@.*/, "", $8); print $8}' | sort -u)
    grep -q 'Type: *DYN' <<<"$header" || losses+=(PIE)
    if [[ "$file" == */bin/* ]]; then
        grep -q '^ *INTERP ' <<<"$program" || losses+=("PIE (no interpreter)")
    fi
    ! grep -q '(TEXTREL)' <<<"$dynamic" || losses+=("PIE (text relocations)")
    grep -q '^ *GNU_RELRO ' <<<"$program" || losses+=(RELRO)
    grep -qE '\(FLAGS\) .*BIND_NOW|\(FLAGS_1\) .*[ :]NOW( |$)' <<<"$dynamic" || losses+=(BIND_NOW)
    grep -qx '__stack_chk_fail' <<<"$imports" || losses+=("stack protector")
    # Never 'list | grep -q' here: grep -q leaves at the first match, the list's later writes then
    # fail (SIGPIPE), and under pipefail that reads as no match at all.
    if grep -qxF -f <(printf '%s\n' "$checked") <<<"$imports" &&
        ! grep -qE '^__.+_chk$' <<<"$(grep -v '^__stack_chk_fail$' <<<"$imports")"; then
        losses+=(FORTIFY)
    fi
    local joined
    printf -v joined '%s, ' "${losses[@]}"
    echo "${joined%, }"
}
if [ "$package_build" = 1 ]; then
    # The functions of the C library the executable links that have a checked variant.
    libc=$(ldd "$work/unpacked/usr/bin/orris-hollows" | awk '$1 == "libc.so.6" {print $3}')
    [ -f "$libc" ] ||
        fail "the C library the executable links was not found: $(ldd "$work/unpacked/usr/bin/orris-hollows")"
    checked=$(readelf --dyn-syms -W "$libc" | awk '{print $8}' | sed -n 's/^__\(.*\)_chk@.*/\1/p' | sort -u)
    unhardened=
    for file in bin/orris-hollows "$module_file"; do
        losses=$(hardening_losses "$work/unpacked/usr/$file")
        [ -z "$losses" ] || unhardened+=$'\n'"  $file: $losses"
    done
    [ -z "$unhardened" ] || fail "the packaged files lack Debian's hardening:$unhardened"
fi

if [ "$package_build" = 0 ]; then
    echo "note: not a package build (ORRIS_DEBIAN_FLAGS, no sanitizers, static libraries):" \
        "lintian and the hardening are not checked"
elif ! command -v lintian >/dev/null 2>&1; then
    fail "lintian is not installed (script/deps test installs it)"
else
    lintian --version
    lintian -EvIL +pedantic --fail-on error,warning "$deb" || fail "lintian finds errors or warnings in the package"
fi

echo "PASS"
