#!/usr/bin/env bash
# Builds libcurl for Windows (x86_64, mingw-w64) over the system's own TLS,
# Schannel, from Debian's source package of the curl that this machine has, as
# a static library that velnor.exe links. The result is cached: a later run
# with the same curl version only prints where it is.
#
#   scripts/windows-curl.sh     prints the folder (include/, lib/libcurl.a)
#
# The source package comes from the machine's own Debian mirrors, through a
# private copy of their entries with deb-src (the system's apt settings are not
# touched). Only what the program uses is built: HTTP(S) and proxies, no other
# protocol, no compression, no IDN.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${VELNOR_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/velnor-connect}
version=$(dpkg-query -W -f='${source:Version}' libcurl4-openssl-dev 2>/dev/null || true)
if [ -z "$version" ]; then
  echo "libcurl4-openssl-dev is missing: run scripts/install-deps.sh" >&2
  exit 1
fi
out=$cache/curl-windows-x86_64-$version
if [ -f "$out/lib/libcurl.a" ] && [ -f "$out/include/curl/curl.h" ]; then
  echo "$out"
  exit 0
fi

work=$cache/curl-windows-build
rm -rf "$work"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial" "$work/apt/sources.list.d" "$work/src"
# The machine's Debian entries, as source entries.
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  sed -e 's/^Types:.*/Types: deb-src/' "$file" >"$work/apt/sources.list.d/$(basename "$file")"
done
if [ -f /etc/apt/sources.list ]; then
  sed -n -e 's/^deb \(.*\)/deb-src \1/p' /etc/apt/sources.list >"$work/apt/sources.list.d/list.list"
fi
apt_options=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache::Archives=$work/apt/archives"
  -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
echo "Fetching the source of curl $version" >&2
apt-get "${apt_options[@]}" -qq update >&2
(cd "$work/src" && apt-get "${apt_options[@]}" -qq source --download-only "curl=$version" >&2)
dsc=$(ls "$work"/src/curl_*.dsc)
dpkg-source --no-check -x "$dsc" "$work/src/curl" >&2

echo "Building libcurl for Windows" >&2
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S "$work/src/curl" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" -DCMAKE_INSTALL_PREFIX="$out" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF \
  -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DENABLE_UNIX_SOCKETS=OFF \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DCURL_DISABLE_FTP=ON -DCURL_DISABLE_FILE=ON \
  -DCURL_DISABLE_TELNET=ON -DCURL_DISABLE_DICT=ON -DCURL_DISABLE_TFTP=ON -DCURL_DISABLE_RTSP=ON \
  -DCURL_DISABLE_POP3=ON -DCURL_DISABLE_IMAP=ON -DCURL_DISABLE_SMTP=ON -DCURL_DISABLE_GOPHER=ON \
  -DCURL_DISABLE_MQTT=ON -DCURL_DISABLE_SMB=ON -DCURL_DISABLE_NTLM=ON -DENABLE_MANUAL=OFF >&2
cmake --build "$work/build" -j "$jobs" >&2
cmake --install "$work/build" >&2
rm -rf "$work"
echo "$out"
