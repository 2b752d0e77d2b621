#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and checks the tree a desktop would see: every
# program, each one's launcher entry, icons and AppStream metainfo, all pointing at each
# other, valid to desktop-file-validate and appstreamcli, icons at the size their folder says;
# and the class file's MIME type, which the class book's entry opens.
# usage: install_check.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: install_check.sh BUILD_DIR}

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli file xmllint update-mime-database; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool is missing (scripts/common.sh installs it)" >&2
        exit 1
    }
done

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null || {
    echo "FAIL: cmake --install $build did not complete" >&2
    exit 1
}

share=$prefix/share
for app in scorvane quillmark tallyfen; do
    id=org.tallyfen.$app
    desktop=$share/applications/$id.desktop
    metainfo=$share/metainfo/$id.metainfo.xml

    file -b "$prefix/bin/$app" 2>/dev/null | grep -q '^ELF .* executable' ||
        fail "$app: bin/$app is not an installed executable"

    if [ -f "$desktop" ]; then
        out=$(desktop-file-validate "$desktop" 2>&1) || fail "$app: desktop-file-validate failed"
        [ -z "$out" ] || fail "$app: desktop-file-validate reports: $out"
        # The launcher must start the installed program and show the installed icon.
        grep -Eqx "Exec=$app( %f)?" "$desktop" || fail "$app: Exec= does not run $app"
        grep -qx "Icon=$id" "$desktop" || fail "$app: Icon= is not $id"
        grep -q '^Name\[zh_TW\]=' "$desktop" || fail "$app: no Traditional Chinese name"
        grep -qx 'Categories=Education;' "$desktop" || fail "$app: not in the Education menu"
    else
        fail "$app: no share/applications/$id.desktop"
    fi

    if [ -f "$metainfo" ]; then
        appstreamcli validate --no-net --strict --pedantic "$metainfo" ||
            fail "$app: appstreamcli validate failed"
        grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
            fail "$app: metainfo does not launch $id.desktop"
    else
        fail "$app: no share/metainfo/$id.metainfo.xml"
    fi

    svg=$share/icons/hicolor/scalable/apps/$id.svg
    file -b "$svg" 2>/dev/null | grep -q 'SVG' || fail "$app: no scalable SVG icon"
    for size in 16 32 48 64 128 256; do
        png=$share/icons/hicolor/${size}x${size}/apps/$id.png
        kind=$(file -b "$png" 2>/dev/null) || kind=missing
        case "$kind" in
        "PNG image data, $size x $size, "*) ;;
        *) fail "$app: ${size}x${size} icon is '$kind'" ;;
        esac
    done
done

# The class file's type: a shared-mime-info package, matched by name and by content, that the
# class book's entry opens.
mime=$share/mime/packages/org.tallyfen.tallyfen.xml
if [ -f "$mime" ]; then
    xmllint --noout "$mime" || fail "tallyfen: the MIME package is not well-formed XML"
    grep -q '<mime-type type="application/x-tallyfen">' "$mime" ||
        fail "tallyfen: the MIME package does not define application/x-tallyfen"
    grep -q '<glob pattern="\*.tallyfen"/>' "$mime" || fail "tallyfen: no *.tallyfen glob"
    grep -qx 'MimeType=application/x-tallyfen;' "$share/applications/org.tallyfen.tallyfen.desktop" ||
        fail "tallyfen: the desktop entry does not open application/x-tallyfen"
    # The database a file manager reads, built from the package as shared-mime-info does.
    update-mime-database "$share/mime" >/dev/null 2>&1 ||
        fail "tallyfen: update-mime-database refuses the MIME package"
    grep -q '^[0-9]*:application/x-tallyfen:\*\.tallyfen$' "$share/mime/globs2" 2>/dev/null ||
        fail "tallyfen: *.tallyfen is not in the built MIME globs"
else
    fail "tallyfen: no share/mime/packages/org.tallyfen.tallyfen.xml"
fi

# The tree as a whole: metainfo, desktop entries and icons found together.
appstreamcli validate-tree --no-net --strict --pedantic "$prefix" ||
    fail "appstreamcli validate-tree failed"

if [ "$failures" -ne 0 ]; then
    echo "install_check: $failures failure(s)" >&2
    exit 1
fi
echo "install_check: installed tree is complete and valid"
