#!/bin/sh
# Builds the .deb from the build folder $1 with the cpack program $2 and
# checks what it holds and where (lintian, hardening-check, installing and
# purging are tools/ci/package-checks.sh's). Exit status 77: no dpkg-deb here (skipped).
set -eu
build=$1
cpack=$2
command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb is missing"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" | awk '{ print $6 $7 $8 }' | sed 's|^\./||' >"$work/files"

fail=0
for expected in \
  usr/lib/quarvex/qvscan usr/lib/quarvex/qvcheck usr/lib/quarvex/update \
  usr/lib/quarvex/qvscan-windows.so usr/lib/quarvex/qvcheck-windows.so usr/lib/quarvex/update-windows.so \
  usr/share/doc/quarvex/examples/eicar.com usr/share/doc/quarvex/examples/hello.com \
  usr/share/doc/quarvex/copyright usr/share/doc/quarvex/changelog.Debian.gz \
  'usr/bin/qvscan->../lib/quarvex/qvscan' 'usr/bin/qvcheck->../lib/quarvex/qvcheck' \
  usr/share/man/man1/qvscan.1.gz usr/share/man/man1/qvcheck.1.gz usr/share/man/man1/quarvex-update.1.gz \
  usr/lib/systemd/system/quarvex-scan@.service usr/lib/systemd/system/quarvex-scan@.timer \
  usr/lib/systemd/system/quarvex-check@.service usr/lib/systemd/system/quarvex-check@.timer \
  usr/lib/systemd/user/quarvex-scan@.service usr/lib/systemd/user/quarvex-scan@.timer \
  usr/lib/systemd/user/quarvex-check@.service usr/lib/systemd/user/quarvex-check@.timer; do
  grep -qx "$expected" "$work/files" || { echo "missing from the package: $expected"; fail=1; }
done
# The updater is started from the program folder, never from the PATH.
if grep -q '^usr/bin/update' "$work/files"; then echo "update must not be in usr/bin"; fail=1; fi
# The program folder holds programs, modules, language files and shipped data;
# documents and examples live under usr/share/doc.
if grep '^usr/lib/quarvex/.' "$work/files" |
  grep -Ev '^usr/lib/quarvex/((qvscan|qvcheck|update)(-windows\.so)?|installed|alert\.wav|[^/]+\.(qvl|crd))$'; then
  echo "not for the program folder (above)"; fail=1
fi

# The Debian revision goes with changelog.Debian.gz; no script calls
# ldconfig, since no library of the library path is shipped.
version=$(dpkg-deb -f "$deb" Version)
[ "$version" = 1.0.0-1 ] || { echo "Version: $version"; fail=1; }
dpkg-deb -e "$deb" "$work/control"
if grep -l ldconfig "$work"/control/*; then echo "a maintainer script calls ldconfig"; fail=1; fi

depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libcurl4 libqt6widgets6; do
  case "$depends" in *"$library"*) ;; *) echo "Depends lacks $library: $depends"; fail=1 ;; esac
done

dpkg-deb -x "$deb" "$work/root"

# Qt comes into Depends through the windows modules: the programs link none.
if command -v objdump >/dev/null 2>&1; then
  for program in qvscan qvcheck update; do
    if objdump -p "$work/root/usr/lib/quarvex/$program" | grep -q 'NEEDED.*libQt6'; then
      echo "$program links Qt"; fail=1
    fi
  done
fi

# The packaged scanner, started through its link, scans the packaged examples.
mkdir "$work/run"
cd "$work/run"
status=0
"$work/root/usr/bin/qvscan" "$work/root/usr/share/doc/quarvex/examples" /TM- /CONSOLE >"$work/out.txt" 2>&1 || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'eicar.com	 infected with EICAR Test File' "$work/out.txt"; then
  echo "packaged qvscan: status $status"; cat "$work/out.txt"; fail=1
fi
exit $fail
