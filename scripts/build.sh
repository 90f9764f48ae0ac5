#!/usr/bin/env bash
# Configures and builds one flavour of the tree into build/<flavour>.
#   plain  - the program, tests and benchmarks (RelWithDebInfo)
#   asan   - tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan   - tests with ThreadSanitizer
#   fuzz   - libFuzzer targets over the text code (clang)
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

cmake -S . -B "$dir" -G Ninja "${args[@]}" "$@" >/dev/null
cmake --build "$dir" -j "$jobs"
