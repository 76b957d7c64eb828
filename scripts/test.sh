#!/usr/bin/env bash
# Installs what is missing, builds everything with sanitizers, and runs every test:
# C++ unit and slow tests, GTK tests under Xvfb, Vitest, and Playwright against headless Chromium.
# Exits non-zero when anything fails.
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"
start=$(date +%s)
failed=()
logs="$here/build/test-logs"
mkdir -p "$logs"
rm -f "$logs"/*.log

"$here/scripts/install-deps.sh" || exit 1
"$here/scripts/build.sh" test || exit 1
jobs="${ZUVI_TEST_JOBS:-$(nproc)}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

echo "== C++ unit and slow tests"
ctest --test-dir build/test -L 'unit|slow' -j "$jobs" --output-on-failure --timeout 300 2>&1 | tee "$logs/ctest-unit.log"
((PIPESTATUS[0] == 0)) || failed+=("ctest unit/slow")

if ctest --test-dir build/test -N -L gtk | grep -q 'Total Tests: [1-9]'; then
  echo "== C++ GTK tests (Xvfb)"
  # WebKitGTK and GTK keep process-lifetime allocations; leak checks there say nothing about us.
  ASAN_OPTIONS="detect_leaks=0" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir build/test -L gtk -j 2 --output-on-failure --timeout 300 2>&1 | tee "$logs/ctest-gtk.log"
  ((PIPESTATUS[0] == 0)) || failed+=("ctest gtk")
fi

if [[ -f frontend/package.json ]]; then
  echo "== Frontend typecheck and Vitest"
  (cd frontend && npm run --silent typecheck) || failed+=("typecheck")
  (cd frontend && npm run --silent test) 2>&1 | tee "$logs/vitest-unit.log"
  ((PIPESTATUS[0] == 0)) || failed+=("vitest")
  echo "== Playwright (headless Chromium)"
  (cd frontend && npm run --silent e2e) 2>&1 | tee "$logs/vitest-e2e.log"
  ((PIPESTATUS[0] == 0)) || failed+=("playwright")
fi

echo "== test command took $(( $(date +%s) - start )) s"
python3 "$here/scripts/summarize-tests.py" "$logs" || true
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
