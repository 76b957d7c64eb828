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

# Each suite is a function that records its own failure, so the suites can run one after another
# or in two lanes.
# The argument is how many tests run at once (all cores unless told).
cpp_unit() {
  echo "== C++ unit and slow tests"
  ctest --test-dir build/test -L 'unit|slow' -j "${1:-$jobs}" --output-on-failure --timeout 300 2>&1 | tee "$logs/ctest-unit.log"
  ((PIPESTATUS[0] == 0)) || failed+=("ctest unit/slow")
}

cpp_gtk() {
  ctest --test-dir build/test -N -L gtk | grep -q 'Total Tests: [1-9]' || return 0
  echo "== C++ GTK tests (Xvfb)"
  # WebKitGTK and GTK keep process-lifetime allocations; leak checks there say nothing about us.
  ASAN_OPTIONS="detect_leaks=0" xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir build/test -L gtk -j 2 --output-on-failure --timeout 300 2>&1 | tee "$logs/ctest-gtk.log"
  ((PIPESTATUS[0] == 0)) || failed+=("ctest gtk")
}

app_end_to_end() {
  if ! ctest --test-dir build/release -N -L e2e | grep -q 'Total Tests: [1-9]'; then
    echo "== End to end: not configured (node or WebKitWebDriver missing)"
    failed+=("end to end")
    return
  fi
  echo "== End to end: the release zuvi-desktop (Xvfb)"
  # Each run has its own PID and network namespace; the sign-in gate's run, mostly a wait on its
  # time limits, goes beside the others, which take turns (their resource lock).
  xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- \
    ctest --test-dir build/release -L e2e -j 2 --output-on-failure --timeout 300 2>&1 | tee "$logs/ctest-e2e.log"
  ((PIPESTATUS[0] == 0)) || failed+=("end to end")
}

# Arguments go to Vitest (a cap on its workers while the browser tests run beside it).
frontend_unit() {
  echo "== Frontend typecheck and Vitest"
  (cd frontend && npm run --silent typecheck) || failed+=("typecheck")
  (cd frontend && npm run --silent test -- "$@") 2>&1 | tee "$logs/vitest-unit.log"
  ((PIPESTATUS[0] == 0)) || failed+=("vitest")
}

playwright() {
  echo "== Playwright (headless Chromium)"
  (cd frontend && npm run --silent e2e) 2>&1 | tee "$logs/vitest-e2e.log"
  ((PIPESTATUS[0] == 0)) || failed+=("playwright")
}

webkit_browser() {
  # The transcript, composer, session and home pages again in WebKitGTK, the engine the app
  # embeds (MiniBrowser driven through WebKitWebDriver, under Xvfb).
  echo "== Browser tests in WebKitGTK (Xvfb)"
  (cd frontend && xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config vitest.webkit.config.ts) 2>&1 | tee "$logs/vitest-webkit.log"
  ((PIPESTATUS[0] == 0)) || failed+=("webkitgtk browser tests")
}

# With eight cores or more, the Chromium browser tests (two files at a time, mostly waiting on
# their pages) run in a lane of their own from the start, beside the other suites: the C++ unit
# tests and Vitest on half the cores, then the suites that drive WebKitGTK under Xvfb. A
# smaller machine runs everything one suite after another.
lanes="${ZUVI_TEST_LANES:-$(( $(nproc) >= 8 ? 2 : 1 ))}"
if [[ ! -f frontend/package.json ]]; then
  cpp_unit
  cpp_gtk
  app_end_to_end
elif ((lanes > 1)); then
  echo "== Playwright (headless Chromium) beside the other suites; its output follows theirs"
  (
    failed=()
    playwright >"$logs/playwright-lane.out" 2>&1
    printf '%s\n' "${failed[@]}" >"$logs/playwright-lane.failed"
  ) &
  lane=$!
  cpp_unit "$(( jobs / 2 ))"
  frontend_unit --maxWorkers="$(( jobs / 2 ))"
  cpp_gtk
  app_end_to_end
  webkit_browser
  wait "$lane"
  cat "$logs/playwright-lane.out"
  while IFS= read -r suite; do [[ -n "$suite" ]] && failed+=("$suite"); done <"$logs/playwright-lane.failed"
  rm -f "$logs/playwright-lane.out" "$logs/playwright-lane.failed"
else
  cpp_unit
  frontend_unit
  cpp_gtk
  app_end_to_end
  playwright
  webkit_browser
fi

echo "== test command took $(( $(date +%s) - start )) s"
python3 "$here/scripts/summarize-tests.py" "$logs" || true
if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
