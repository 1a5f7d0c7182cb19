#!/bin/sh
# The Debian package as an administrator meets it, from the build folder $1
# (default "build"): built with cpack, checked with lintian (no error, no
# warning), hardening-check (every ELF file), desktop-file-validate and
# systemd-analyze verify; installed with apt and tried as root and as an
# unprivileged user (a console scan of the examples, each unit's command line
# as written on a temporary folder, each desktop entry's Exec line under a
# virtual display); and purged, which must leave nothing behind.
# Runs as root (through sudo otherwise) on a Debian system on which quarvex
# is not installed.
set -eu
[ "$(id -u)" -eq 0 ] || exec sudo "$0" "$@"
started=$(date +%s)
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
nobody=65534

fail() { echo "package-checks: $*" >&2; exit 1; }
step() { echo "== $*"; }

# lintian; devscripts: hardening-check; desktop-file-utils:
# desktop-file-validate; systemd: systemd-analyze; libglib2.0-bin: gio, which
# starts a desktop entry as a menu does; xvfb, xauth: the display for it.
tools="lintian devscripts desktop-file-utils systemd libglib2.0-bin xvfb xauth"
missing=""
for p in $tools; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update -qq >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi
if dpkg-query -W -f='${Status}' quarvex 2>/dev/null | grep -q "install ok installed"; then
  fail "quarvex is installed on this machine; remove it first"
fi

work=$(mktemp -d)
chmod 755 "$work"
cleanup() {
  status=$?
  if dpkg-query -W -f='${Status}' quarvex 2>/dev/null | grep -q "install ok"; then
    apt-get purge -y -qq quarvex >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
  seconds=$(($(date +%s) - started))
  echo "package-checks: $((seconds / 60)) min $((seconds % 60)) s, status $status"
}
trap cleanup EXIT

step "build the package"
cmake --build "$build" -j2 --target qvscan qvcheck update >"$work/build.log" 2>&1 ||
  { cat "$work/build.log"; fail "build failed"; }
(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -x "$deb" "$work/root"

step "lintian $(basename "$deb")"
lintian --fail-on error,warning --display-info "$deb" || fail "lintian found errors or warnings"

step "hardening-check"
# Control flow protection marks a program only when every object linked into
# it is marked; where the C library's start files are not (Debian 12), no
# program can be, so that one check waits for a system whose files are.
skip=""
if ! readelf -n "$(cc -print-file-name=Scrt1.o)" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
  skip=--nocfprotection
  echo "(control flow protection not checked: the C library's start files are not marked)"
fi
elf=0
for f in $(find "$work/root" -type f | sort); do
  [ "$(head -c 4 "$f" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
  elf=$((elf + 1))
  hardening-check --quiet $skip "$f" || fail "not hardened: ${f#"$work/root"}"
done
[ "$elf" -ge 6 ] || fail "only $elf ELF files in the package"

step "desktop-file-validate"
for f in "$work"/root/usr/share/applications/*.desktop; do
  desktop-file-validate "$f" || fail "invalid desktop entry: $f"
done

step "apt-get install"
# What is on the system before, to compare with what is left after the purge.
snapshot() {
  find /usr /etc /opt /var/lib/systemd /var/log -xdev \( -type f -o -type l \) \
    ! -path '/var/log/apt/*' ! -path '/var/log/journal/*' 2>/dev/null | sort
}
snapshot >"$work/before"
env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get install failed"; }

step "systemd-analyze verify"
# A template is verified as an instance; the programs it names are installed.
for manager in system user; do
  mkdir -p "$work/units/$manager"
  for unit in /usr/lib/systemd/$manager/quarvex-*@.*; do
    name=$(basename "$unit")
    cp "$unit" "$work/units/$manager/${name%%@*}@srv.${name##*.}"
  done
  flag=""
  if [ "$manager" = user ]; then
    # A user manager needs a runtime folder even for checking.
    flag=--user
    mkdir -m 700 "$work/runtime"
  fi
  (cd "$work/units/$manager" && XDG_RUNTIME_DIR="$work/runtime" systemd-analyze $flag verify ./*) \
    >"$work/verify.log" 2>&1 || { cat "$work/verify.log"; fail "$manager units do not verify"; }
  # Bad lines are only ignored, with a message: any message is a fault.
  if grep -q . "$work/verify.log"; then
    cat "$work/verify.log"; fail "$manager units: systemd-analyze has complaints"
  fi
done

# Folders to scan: the examples (the EICAR test file is found) and a clean
# one, open to the unprivileged user too.
mkdir -p "$work/clean" "$work/found"
cp /usr/share/doc/quarvex/examples/* "$work/found/"
printf 'nothing here\n' >"$work/clean/readme.txt"
cp /usr/share/doc/quarvex/examples/hello.com "$work/clean/"
chmod -R a+rwX "$work/clean" "$work/found"

# run root|user FOLDER COMMAND...: the status of COMMAND in FOLDER, as root
# or as an unprivileged user, with a home folder in $work.
run() {
  who=$1 dir=$2
  shift 2
  if [ "$who" = root ]; then
    (cd "$dir" && env HOME="$work/home-root" XDG_STATE_HOME= "$@")
  else
    # A relative XDG_STATE_HOME does not count.
    (cd "$dir" && setpriv --reuid=$nobody --regid=$nobody --clear-groups \
      env HOME="$work/home-user" XDG_STATE_HOME=state "$@")
  fi
}
mkdir -p "$work/home-root" "$work/home-user"
chown $nobody:$nobody "$work/home-user"

step "the installed suite from a shell"
for who in root user; do
  status=0
  run $who "$work/home-$who" qvscan /usr/share/doc/quarvex/examples /TM- /CONSOLE >"$work/run.txt" 2>&1 ||
    status=$?
  [ "$status" -eq 1 ] && grep -q 'eicar.com	 infected with EICAR Test File' "$work/run.txt" ||
    { cat "$work/run.txt"; fail "qvscan as $who: status $status"; }
  [ -s "$work/home-$who/qvscan.log" ] || fail "qvscan as $who wrote no log in its current folder"
  status=0
  run $who "$work/home-$who" qvscan --version >"$work/run.txt" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { cat "$work/run.txt"; fail "qvscan --version as $who"; }
done

# sandboxed FOLDER LOGDIR COMMAND...: COMMAND as root in LOGDIR, in what of
# the system units' sandbox matters to the job: every file system read-only
# (FOLDER too) but LOGDIR, no capability but reading every file, and the
# bare environment of a system service.
sandboxed() {
  if [ -z "${no_sandbox:-}" ]; then
    unshare -m --propagation private sh -c '
      folder=$1 logdir=$2
      shift 2
      mount -o remount,bind,ro / &&
        mount --bind "$folder" "$folder" && mount -o remount,bind,ro "$folder" &&
        mount --bind "$logdir" "$logdir" && mount -o remount,bind,rw "$logdir" &&
        cd "$logdir" &&
        exec setpriv --no-new-privs --bounding-set=-all,+dac_read_search --inh-caps=-all \
          env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin "$@"' sh "$@"
  else
    dir=$2
    shift 2
    run root "$dir" "$@"
  fi
}
no_sandbox=""
if ! unshare -m --propagation private sh -c 'mount -o remount,bind,ro /' 2>/dev/null; then
  no_sandbox=1
  echo "(no mount namespace here: the system units' command lines run without their sandbox)"
fi

step "each unit's ExecStart as written"
# The command line of a unit with its specifiers filled in for FOLDER:
# %f the folder, %L /var/log, %h the home folder; "$$" is a "$".
command_line() {
  sed -n 's/^ExecStart=//p' "$1" |
    sed -e "s|%f|'$2'|g" -e "s|%L|/var/log|g" -e "s|%h|$3|g" -e 's|\$\$|$|g' -e 's|%%|%|g'
}
for manager in system user; do
  for unit in /usr/lib/systemd/$manager/quarvex-*@.service; do
    name=$(basename "$unit")
    who=root
    [ "$manager" = user ] && who=user
    log=qvscan.log
    case "$name" in quarvex-check*) log=qvcheck.log ;; esac
    for case in clean:0 found:1; do
      kind=${case%:*} expected=${case#*:}
      folder="$work/$kind"
      if [ "$log" = qvcheck.log ]; then
        # The checksums are recorded, then one program changes.
        run $who "$work/home-$who" qvcheck "$folder" /CC /CONSOLE >/dev/null 2>&1 ||
          fail "qvcheck /CC as $who"
        [ "$expected" -eq 1 ] && printf 'changed' >>"$folder/hello.com"
      fi
      # System units run in the log folder that LogsDirectory= makes (the
      # log lands there), in their sandbox; user units in the user's state
      # folder, which they make themselves.
      if [ "$manager" = system ]; then
        logdir=/var/log/$(sed -n 's/^LogsDirectory=//p' "$unit")
        [ "$(sed -n 's|^WorkingDirectory=%L/|/var/log/|p' "$unit")" = "$logdir" ] ||
          fail "$name does not run in its log folder $logdir"
        mkdir -p "$logdir"
      else
        logdir="$work/home-user/.local/state/quarvex"
      fi
      rm -f "$logdir/$log"
      line=$(command_line "$unit" "$folder" "$work/home-$who")
      status=0
      eval "set -- $line"
      if [ "$manager" = system ]; then
        sandboxed "$folder" "$logdir" "$@" >"$work/run.txt" 2>&1 || status=$?
      else
        run user "$work/home-user" "$@" >"$work/run.txt" 2>&1 || status=$?
      fi
      [ "$status" -eq "$expected" ] ||
        { echo "$line"; cat "$work/run.txt"; fail "$name on the $kind folder: status $status, expected $expected"; }
      [ -s "$logdir/$log" ] || fail "$name wrote no $logdir/$log"
    done
    rm -f "$work"/*/crc.dat
  done
done

step "the desktop entries' Exec lines on a virtual display"
# gio starts an entry as a menu does; the program runs in the user's state
# folder, made when missing. Only processes started here are ended.
for entry in /usr/share/applications/qvscan.desktop /usr/share/applications/qvcheck.desktop; do
  program=$(basename "$entry" .desktop)
  state="$work/home-user/state-$program"
  mark="quarvex-ci-$$-$program"
  setpriv --reuid=$nobody --regid=$nobody --clear-groups \
    env HOME="$work/home-user" XDG_STATE_HOME="$state" QV_CI_MARK="$mark" \
    xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
    "gio launch '$entry' '$work/clean'; while [ ! -e '$work/done-$program' ]; do sleep 0.2; done" \
    >"$work/gio.log" 2>&1 &
  launcher=$!
  pid=""
  for _ in $(seq 1 100); do
    for p in $(pgrep -u $nobody -x "$program" || true); do
      tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "QV_CI_MARK=$mark" && pid=$p
    done
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { cat "$work/gio.log"; fail "$program did not start from its desktop entry"; }
  cwd=$(readlink "/proc/$pid/cwd")
  kill "$pid"
  touch "$work/done-$program"
  wait "$launcher" || true
  [ "$cwd" = "$state/quarvex" ] || fail "$program from the menu runs in $cwd, not $state/quarvex"
done

step "apt-get purge"
# What a scheduled scan leaves: an enabled timer's link, its stamp, its logs.
systemctl enable quarvex-scan@srv.timer >/dev/null 2>&1 || true
[ -L /etc/systemd/system/timers.target.wants/quarvex-scan@srv.timer ] || fail "the timer could not be enabled"
mkdir -p /var/lib/systemd/timers
touch /var/lib/systemd/timers/stamp-quarvex-scan@srv.timer
# What root's update of the installed copy leaves in the program folder: the
# list, a fetched component and the private folder of partial downloads.
printf '         4 fetched.dat\r\n' >/usr/lib/quarvex/list.txt
printf 'new!' >/usr/lib/quarvex/fetched.dat
mkdir -p -m 0700 /usr/lib/quarvex/.update-partial
touch /usr/lib/quarvex/.update-partial/.fetched.dat.part-a1b2c3
env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq quarvex >"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log"; fail "apt-get purge failed"; }
left=$(snapshot | comm -13 "$work/before" -)
[ -z "$left" ] || fail "left after purge: $left"
echo "package-checks: all passed"
