# Sourced by the scripts that build (scripts/test.sh, scripts/fuzz.sh): compiler
# work goes through ccache when it is installed (scripts/install-deps.sh --test
# installs it), so a later build of the same sources with the same flags, in this
# clone or in another one such as CI's fresh clone, takes the objects from the
# cache. Paths are hashed relative to the clone and the build folder is left out
# of the hash, so the clone's own place does not matter.
#
# Sets `compiler_cache`: the CMake options that put ccache in front of the
# compilers, or nothing.
compiler_cache=()
if command -v ccache >/dev/null 2>&1; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  compiler_cache=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
