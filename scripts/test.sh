#!/usr/bin/env bash
# Installs what is missing, builds every flavour and runs every test:
# the plain build, the ASan+UBSan build, the ThreadSanitizer build of the
# threaded parts, and the libFuzzer targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d)}
chmod 700 "$XDG_RUNTIME_DIR"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp

fuzz_seconds=${OVELIN_FUZZ_SECONDS:-20}
summary=()
passed=0
failed=0

run_ctest() {
  local flavour=$1; shift
  local log
  log=$(mktemp)
  set +e
  ctest --test-dir "build/$flavour" --no-tests=error --output-on-failure -j "$(nproc)" "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  set -e
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -n "$line" ]; then
    local total fails
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    fails=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
    passed=$((passed + total - fails))
    failed=$((failed + fails))
  fi
  summary+=("$flavour: ${line:-no result} (exit $rc)")
  # Name the failures in the summary: a long run's log is often read from its tail.
  local name
  while read -r name; do
    summary+=("  $flavour failed: $name")
  done < <(sed -n '/The following tests FAILED:/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | sed -E 's/^[[:space:]]+[0-9]+ - //')
  rm -f "$log"
  return "$rc"
}

status=0

# One named check: counted, and recorded in the summary.
check() {
  local name=$1; shift
  if "$@"; then
    passed=$((passed + 1)); summary+=("$name: passed")
  else
    failed=$((failed + 1)); status=1; summary+=("$name: FAILED")
  fi
}

echo "== format =="
check "clang-format" clang-format --dry-run -Werror $(git ls-files '*.cpp' '*.h')

echo "== plain build =="
scripts/build.sh plain
check "plain test properties" scripts/check-test-properties.py build/plain
run_ctest plain || status=1

echo "== the README's run command =="
check "run command" xvfb-run -a scripts/prove-run.sh

echo "== ASan + UBSan build =="
scripts/build.sh asan
check "asan test properties" scripts/check-test-properties.py build/asan
run_ctest asan || status=1

echo "== ThreadSanitizer build =="
scripts/build.sh tsan
run_ctest tsan -L threads || status=1

echo "== libFuzzer =="
scripts/build.sh fuzz
for fuzzer in build/fuzz/fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  corpus=$(mktemp -d)
  if "$fuzzer" -max_total_time="$fuzz_seconds" -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1; then
    passed=$((passed + 1)); summary+=("$(basename "$fuzzer"): clean for ${fuzz_seconds}s")
  else
    failed=$((failed + 1)); status=1; tail -n 60 "$corpus.log"
    summary+=("$(basename "$fuzzer"): FAILED")
  fi
  rm -rf "$corpus" "$corpus.log"
done

echo
printf '%s\n' "${summary[@]}"
echo "Total: $passed passed, $failed failed"
exit "$status"
