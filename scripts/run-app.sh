#!/usr/bin/env bash
# Installs what is missing, builds, and starts Zuvi desktop. Without a display it runs under Xvfb.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/install-deps.sh"
# The app alone (the executable and the services placed beside it), not the test suites.
"$here/scripts/build.sh" release zuvi-desktop
app="$here/build/release/src/app/zuvi-desktop"
if [[ ! -x "$app" ]]; then
  echo "zuvi-desktop was not built" >&2
  exit 1
fi
# What serves the app: the demo stand-ins (the default), or the real services put beside it.
services="$(sed -n 's/^ZUVI_SIDECARS:[A-Z]*=//p' "$here/build/release/CMakeCache.txt")"
case "$services" in
  demo) echo "[run-app] demo services beside zuvi-desktop: signed in to a demo account; a prompt plays a scripted turn" ;;
  none) [[ -x "${app%/*}/zuvi-engine" && -x "${app%/*}/zuvi-daemon" ]] ||
    echo "[run-app] no zuvi-engine and zuvi-daemon beside $app: the app stays at its sign-in (see README)" >&2 ;;
esac
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" dbus-run-session -- "$app" "$@"
fi
exec "$app" "$@"
