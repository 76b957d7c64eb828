#!/usr/bin/env bash
# Installs what is missing, builds everything with sanitizers, builds the release app (what the
# run command builds and users start), and runs every test: C++ unit and slow tests and GTK tests
# under Xvfb in the sanitizer build, the end-to-end runs against the release app (the shell
# driven through WebDriver; its package installed, updated and uninstalled in a fresh HOME),
# Vitest, and the browser tests in headless Chromium and in WebKitGTK. Exits non-zero when anything fails.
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
# Only the executable, the services placed beside it and the end-to-end run's folder: the
# release build of every test suite would double the build time for nothing the test build
# does not already check. The frontend was just built for the test build.
ZUVI_SKIP_FRONTEND_BUILD=1 "$here/scripts/build.sh" release zuvi-desktop app_e2e_folder || exit 1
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

if ctest --test-dir build/release -N -L e2e | grep -q 'Total Tests: [1-9]'; then
  echo "== End to end: the release zuvi-desktop (Xvfb)"
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir build/release -L e2e --output-on-failure --timeout 300 2>&1 | tee "$logs/ctest-e2e.log"
  ((PIPESTATUS[0] == 0)) || failed+=("end to end")
else
  echo "== End to end: not configured (node or WebKitWebDriver missing)"
  failed+=("end to end")
fi

if [[ -f frontend/package.json ]]; then
  echo "== Frontend typecheck and Vitest"
  (cd frontend && npm run --silent typecheck) || failed+=("typecheck")
  (cd frontend && npm run --silent test) 2>&1 | tee "$logs/vitest-unit.log"
  ((PIPESTATUS[0] == 0)) || failed+=("vitest")
  echo "== Playwright (headless Chromium)"
  (cd frontend && npm run --silent e2e) 2>&1 | tee "$logs/vitest-e2e.log"
  ((PIPESTATUS[0] == 0)) || failed+=("playwright")
  # The transcript, composer, session and home pages again in WebKitGTK, the engine the app
  # embeds (MiniBrowser driven through WebKitWebDriver, under Xvfb).
  echo "== Browser tests in WebKitGTK (Xvfb)"
  (cd frontend && xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config vitest.webkit.config.ts) 2>&1 | tee "$logs/vitest-webkit.log"
  ((PIPESTATUS[0] == 0)) || failed+=("webkitgtk browser tests")
fi

echo "== test command took $(( $(date +%s) - start )) s"
python3 "$here/scripts/summarize-tests.py" "$logs" || true
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
