#!/usr/bin/env bash
# The Debian package, built from the build tree and tried on this machine as a user would:
# its files pass desktop-file-validate, appstreamcli and lintian; it installs with apt-get;
# the installed slabling-cli exports what the build tree's does; the installed program starts
# from its desktop entry's Exec line with a picture; removing it leaves nothing behind.
# Installing needs root (CI runs as root): without it the test is skipped (exit 77).
#   package-test.sh BUILD_DIR BUILD_CLI PICTURE
set -euo pipefail
build=$1 build_cli=$2 picture=$3
[ "$(id -u)" -eq 0 ] || { echo "not root: the package cannot be installed here"; exit 77; }
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  dpkg-query -W slabling >/dev/null 2>&1 && apt-get remove --purge -y -qq slabling >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >/dev/null)
deb=$(ls "$work"/slabling_*.deb)
echo "built $(basename "$deb"): $(stat -c %s "$deb") bytes"

# What it installs passes the validators; lintian finds no errors.
dpkg-deb -x "$deb" "$work/tree"
desktop-file-validate "$work/tree/usr/share/applications/dev.slabling.Slabling.desktop" ||
  fail "desktop-file-validate"
appstreamcli validate --no-net "$work/tree/usr/share/metainfo/dev.slabling.Slabling.metainfo.xml" ||
  fail "appstreamcli validate"
lintian --fail-on error "$deb" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
# The man page lists every command of slabling-cli.
man=$(zcat "$work/tree/usr/share/man/man1/slabling-cli.1.gz")
for command in info repack texture meta thumbnail render export; do
  grep -q "^\.SS $command\$" <<<"$man" || fail "the man page lacks $command"
done

# Installed, its dependencies resolved by apt from what dpkg-shlibdeps found.
[ -z "$(dpkg-query -W slabling 2>/dev/null)" ] || fail "slabling is installed already"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >/dev/null || fail "apt-get install"
installed=$(dpkg -L slabling)
[ -x /usr/bin/slabling ] && [ -x /usr/bin/slabling-cli ] || fail "the programs are not in /usr/bin"
[ "$(/usr/bin/slabling --version | awk '{print $2}')" = "$(/usr/bin/slabling-cli --version | awk '{print $2}')" ] ||
  fail "the two programs tell different versions"

# The installed slabling-cli makes the export the build tree's makes.
/usr/bin/slabling-cli export "$picture" - -o "$work/installed.vrm" --eye-height 1.5
"$build_cli" export "$picture" - -o "$work/built.vrm" --eye-height 1.5
cmp -s "$work/installed.vrm" "$work/built.vrm" || fail "the installed export differs"

# The program starts from its desktop entry's Exec line with the picture given; loading the
# picture makes it remember the picture's folder.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/dev.slabling.Slabling.desktop)
command=${exec_line/\%F/$picture}
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$command & child=\$!; for i in \$(seq 100); do
    xdotool search --onlyvisible --name '^Slabling\$' >/dev/null 2>&1 && grep -qs 'open=' \"$XDG_CONFIG_HOME/Slabling/Slabling.conf\" && break
    sleep 0.1; done; kill \$child" >/dev/null 2>&1 || true
grep -q "open=$(dirname "$picture")" "$XDG_CONFIG_HOME/Slabling/Slabling.conf" 2>/dev/null ||
  fail "the program did not start with the picture from its desktop entry"

# Removed, it leaves none of its files behind.
apt-get remove --purge -y -qq slabling >/dev/null || fail "apt-get remove"
while read -r path; do
  [ -f "$path" ] && fail "$path is left behind"
done <<<"$installed"
echo "installed, used, started from its desktop entry and removed without a trace"
