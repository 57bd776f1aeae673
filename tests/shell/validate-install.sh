#!/usr/bin/env bash
# Installs the build into a scratch prefix and checks what a desktop and a
# reader take from it: the desktop entry, the AppStream metainfo and the man
# pages. A missing validator is a failure in CI and a skip (77) elsewhere.
set -euo pipefail
cmake_command=$1
build=$2

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake_command" --install "$build" --prefix "$prefix" >/dev/null

failed=0
fail() {
  echo "FAIL: $*" >&2
  failed=1
}

desktop=$prefix/share/applications/duzere.desktop
metainfo=$prefix/share/metainfo/io.github.duzere.duzere.metainfo.xml
for file in "$desktop" "$metainfo" "$prefix/share/duzere/help/index.html" "$prefix/share/man/man1/duzere.1" \
            "$prefix/share/man/man1/duzere-cli.1" "$prefix/share/doc/duzere/LICENSE"; do
  [ -f "$file" ] || fail "not installed: ${file#"$prefix"/}"
done
[ "$failed" -eq 0 ] || exit 1

# The installed help carries the version, not its placeholder.
help_index=$prefix/share/duzere/help/index.html
grep -q '@PROJECT_VERSION@' "$help_index" && fail "the installed help shows @PROJECT_VERSION@"
grep -q 'duzere [0-9][0-9.]* (' "$help_index" || fail "the installed help does not show the version"

# "Open with" from a file manager needs the file arguments and the types.
grep -qx 'Exec=duzere %F' "$desktop" || fail "the desktop entry does not take files (%F)"
grep -qx 'MimeType=image/jpeg;image/png;image/bmp;image/tiff;image/gif;image/heic;image/heif;image/avif;image/webp;' "$desktop" ||
  fail "the desktop entry does not name the nine image types"

# The man pages format without a warning, and duzere-cli's names every option
# of its --help.
for page in duzere duzere-cli; do
  warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page.1" 2>&1)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
text=$(groff -man -Tascii -P-c -P-b -P-u "$prefix/share/man/man1/duzere-cli.1" 2>/dev/null)
for option in $("$prefix/bin/duzere-cli" --help | grep -oE '(^| |, )--?[a-z][a-z-]*' |
                  sed 's/^[ ,]*//' | sort -u); do
  grep -qe "$option" <<<"$text" || fail "duzere-cli.1 does not document $option"
done

skipped=()
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
else
  skipped+=(desktop-file-validate)
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli validate"
else
  skipped+=(appstreamcli)
fi

[ "$failed" -eq 0 ] || exit 1
if [ ${#skipped[@]} -gt 0 ]; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: not installed: ${skipped[*]} (scripts/install-deps.sh installs them)" >&2
    exit 1
  fi
  echo "SKIPPED: not installed: ${skipped[*]}"
  exit 77
fi
echo "The installed desktop entry, metainfo and man pages are valid."
