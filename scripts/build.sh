#!/usr/bin/env bash
# Builds the frontend and then the shell, which embeds the frontend's dist folder.
#   scripts/build.sh release   -> build/release (the app)
#   scripts/build.sh test      -> build/test    (Debug, ASan + UBSan, every test)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
kind="${1:-release}"
jobs="${ZUVI_BUILD_JOBS:-$(nproc)}"

if [[ -f "$here/frontend/package.json" ]]; then
  (cd "$here/frontend" && npm run --silent build)
fi

case "$kind" in
  release) flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZUVI_SANITIZE=OFF) ;;
  test) flags=(-DCMAKE_BUILD_TYPE=Debug -DZUVI_SANITIZE=ON) ;;
  *) echo "usage: $0 [release|test]" >&2; exit 2 ;;
esac
cmake -S "$here" -B "$here/build/$kind" "${flags[@]}" >/dev/null
cmake --build "$here/build/$kind" -j "$jobs"
