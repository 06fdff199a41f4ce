#!/usr/bin/env bash
# Installs what is missing, builds velnor, installs it for this user under
# ~/.local (no root needed) and starts the setup wizard from there.
# Extra arguments go to `velnor setup` (e.g. scripts/setup.sh codex).
set -euo pipefail
cd "$(dirname "$0")/.."
prefix="$HOME/.local"
bin="$prefix/bin"

scripts/install-deps.sh
echo "Configuring the build in build/release…"
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
echo "Building velnor (the first build takes a few minutes)…"
cmake --build build/release
echo "Installing into $prefix…"
cmake --install build/release --prefix "$prefix"

echo
echo "velnor is installed as $bin/velnor."
case ":${PATH}:" in
  *":$bin:"*) ;;
  *)
    echo "$bin is not on your PATH yet, so the shell does not find \"velnor\" by name."
    if grep -qs '\.local/bin' "$HOME/.profile"; then
      echo "Your ~/.profile adds it at your next login. For this shell now:"
    else
      echo "Add it for every new login shell:"
      echo "  echo 'export PATH=\"\$HOME/.local/bin:\$PATH\"' >> ~/.profile"
      echo "and for this shell now:"
    fi
    echo '  export PATH="$HOME/.local/bin:$PATH"'
    ;;
esac
echo "The manual page (man velnor) and the bash and zsh completions are installed under $prefix/share."
echo
exec "$bin/velnor" setup "$@"
