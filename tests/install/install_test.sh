#!/usr/bin/env bash
# The install rules and the Debian package made from them.
#
#   install_test.sh prefix  BUILD_DIR WORK_DIR VERSION   cmake --install into a scratch
#                                                        prefix; velnor runs by name from its bin
#   install_test.sh package BUILD_DIR WORK_DIR VERSION   cpack a .deb, unpack it into a
#                                                        scratch root, run velnor from there
set -euo pipefail
mode=$1 build=$2 work=$3 version=$4
version_line="Velnor Connect $version"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Every installed file below ROOT/PREFIX, then `velnor version` found through PATH.
check_tree() {
  local root=$1 zsh_dir=$2
  for f in bin/velnor share/man/man1/velnor.1 share/bash-completion/completions/velnor "share/zsh/$zsh_dir/_velnor"; do
    [ -f "$root/$f" ] || fail "$f is not installed under $root"
  done
  local got
  got=$(env -i HOME="$work" PATH="$root/bin:/usr/bin:/bin" sh -c 'command -v velnor')
  [ "$got" = "$root/bin/velnor" ] || fail "the shell finds velnor at '$got', not in $root/bin"
  got=$(env -i HOME="$work" PATH="$root/bin:/usr/bin:/bin" velnor version) || fail "velnor version failed"
  [ "$got" = "$version_line" ] || fail "velnor version printed '$got', not '$version_line'"
}

rm -rf "$work"
mkdir -p "$work"
case $mode in
  prefix)
    cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"
    check_tree "$work/prefix" site-functions
    ;;
  package)
    (cd "$work" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log") \
      || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    debs=("$work"/out/velnor_*.deb)
    [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single velnor_*.deb in $work/out"
    deb=${debs[0]}
    [ "$(dpkg-deb -f "$deb" Package)" = velnor ] || fail "package name"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version"
    [[ "$(dpkg-deb -f "$deb" Depends)" == *"libcurl4 | libcurl4t64"* ]] || fail "libcurl is not a dependency"
    dpkg-deb -x "$deb" "$work/root"
    check_tree "$work/root/usr" vendor-completions
    # apt could install it here: every dependency is satisfied on this machine.
    if command -v apt-get >/dev/null; then
      apt-get install --simulate --no-download "$deb" >"$work/apt.log" 2>&1 \
        || { cat "$work/apt.log" >&2; fail "apt cannot install $deb"; }
    fi
    ;;
  *) fail "unknown mode $mode" ;;
esac
echo "ok: $mode"
