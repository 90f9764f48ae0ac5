#!/usr/bin/env bash
# Configures and builds one flavour of the tree into build/<flavour>.
#   plain  - the program, tests and benchmarks (RelWithDebInfo)
#   asan   - tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan   - tests with ThreadSanitizer
#   fuzz   - libFuzzer targets over the text code (clang)
# Further arguments go to the build step (for example --target ovelin).
set -euo pipefail
cd "$(dirname "$0")/.."

flavour=${1:-plain}
shift || true
dir=build/$flavour
jobs=$(nproc)

case "$flavour" in
  plain) args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)  args=(-DCMAKE_BUILD_TYPE=Debug -DOVELIN_SANITIZE=address,undefined -DOVELIN_BUILD_BENCH=OFF) ;;
  tsan)  args=(-DCMAKE_BUILD_TYPE=Debug -DOVELIN_SANITIZE=thread -DOVELIN_BUILD_BENCH=OFF) ;;
  fuzz)  args=(-DCMAKE_BUILD_TYPE=Debug -DOVELIN_FUZZ_ONLY=ON -DCMAKE_CXX_COMPILER=clang++-14) ;;
  *) echo "unknown flavour: $flavour" >&2; exit 2 ;;
esac

# ccache, when present, makes rebuilds and other checkouts of the tree cheap.
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "$@"
