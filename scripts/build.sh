#!/usr/bin/env bash
# Builds the frontend and then the shell, which embeds the frontend's dist folder.
#   scripts/build.sh release [target...] -> build/release (the app; warnings shown, never fatal)
#   scripts/build.sh test    [target...] -> build/test    (Debug, ASan + UBSan, every test;
#                                                         warnings are errors; the health-only
#                                                         stand-ins beside the app)
# Named targets build only those (and what they need) instead of everything.
# ZUVI_SKIP_FRONTEND_BUILD=1 reuses the frontend's dist folder as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
shift || true
jobs="${ZUVI_BUILD_JOBS:-$(nproc)}"

case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVI_SANITIZE=OFF -DZUVI_WARNINGS_AS_ERRORS=OFF) ;;
  # The test build's app needs its services only to start and answer health checks.
  test) flags=(-DCMAKE_BUILD_TYPE=Debug -DZUVI_SANITIZE=ON -DZUVI_WARNINGS_AS_ERRORS=ON -DZUVI_SIDECARS=stub) ;;
  *) echo "usage: $0 [release|test] [target...]" >&2; exit 2 ;;
esac

if [[ -f "$here/frontend/package.json" && "${ZUVI_SKIP_FRONTEND_BUILD:-0}" != 1 ]]; then
  (cd "$here/frontend" && npm run --silent build)
fi

targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake -S "$here" -B "$here/build/$kind" "${flags[@]}" >/dev/null
cmake --build "$here/build/$kind" -j "$jobs" "${targets[@]}"
