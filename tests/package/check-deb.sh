#!/usr/bin/env bash
# Makes the Debian package of a build tree into a temporary folder and checks
# its file list and control fields (nothing is installed).
#   check-deb.sh BUILD_DIR WITH_WINDOW(ON|OFF)
set -euo pipefail
build=$1 window=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
deb=$(ls "$out"/lockquill_*.deb)
files=$(dpkg-deb -c "$deb" | awk '{print $6}')
fail=0
want=(./usr/bin/lockquill-cli ./usr/share/man/man1/lockquill-cli.1
      ./usr/share/bash-completion/completions/lockquill-cli)
if [ "$window" = ON ]; then
  want+=(./usr/bin/lockquill ./usr/share/lockquill/help/index.html ./usr/share/lockquill/help/home.html
         ./usr/share/applications/lockquill.desktop ./usr/share/icons/hicolor/scalable/apps/lockquill.svg)
fi
for f in "${want[@]}"; do
  grep -qxF "$f" <<<"$files" || { echo "missing from the package: $f"; fail=1; }
done
# Nothing of the build or the tests leaks into the package.
if grep -vE '^\./usr/(bin|share)/' <<<"$files" | grep -vxE '\./|\./usr/'; then
  echo "unexpected files above"; fail=1
fi
[ "$(dpkg-deb -f "$deb" Package)" = lockquill ] || { echo "Package is not lockquill"; fail=1; }
[ -n "$(dpkg-deb -f "$deb" Version)" ] || { echo "no Version"; fail=1; }
depends=$(dpkg-deb -f "$deb" Depends)
libs=(libssl3 zlib1g libidn12 libc6)
[ "$window" = ON ] && libs+=(libqt6widgets6)
for lib in "${libs[@]}"; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || { echo "Depends lacks $lib: $depends"; fail=1; }
done
exit $fail
