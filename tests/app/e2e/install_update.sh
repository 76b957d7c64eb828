#!/usr/bin/env bash
# Packages the release build as versions A and B with a throw-away key (its endpoint and key
# built in), then runs install_update.mjs against them in a fresh HOME, in its own PID and
# network namespace (the update server and every process of the run stay inside).
#   tests/app/e2e/install_update.sh <WebKitWebDriver> <output folder>
# Needs a display (the test command runs it under Xvfb). Packaging relinks build/release's
# zuvi-desktop with each version; package.sh gives the build its settings back afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")/../../.." && pwd)"
driver="$1"
out="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

a=1.8.0
b=1.9.0
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
minisign -G -W -p "$work/test.pub" -s "$work/test.key" >/dev/null
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
endpoint="http://127.0.0.1:$port/latest.json?version={{current_version}}&target={{target}}&arch={{arch}}"
# A stand-in offered as a real service is refused before anything is built.
stand_ins="$here/build/release/tests/app/e2e-app"
if ZUVI_SKIP_FRONTEND_BUILD=1 "$here/scripts/package.sh" --version "$a" --key "$work/test.key" --services "$stand_ins" \
  --out "$work/refused" --url "http://127.0.0.1:$port/refused.tar.gz" 2>"$work/refused.log"; then
  echo "[install] package.sh packed the stand-ins of $stand_ins as services" >&2
  exit 1
fi
grep -q 'is a stand-in' "$work/refused.log" || { cat "$work/refused.log" >&2; exit 1; }
for version in "$a" "$b"; do
  ZUVI_SKIP_FRONTEND_BUILD=1 "$here/scripts/package.sh" --version "$version" --key "$work/test.key" \
    --pubkey "$work/test.pub" --endpoint "$endpoint" --notes "Zuvi $version" --out "$work/$version" \
    --url "http://127.0.0.1:$port/packages/zuvi-desktop-$version-linux-$(uname -m).tar.gz" | grep '^\[package\]'
done
printf '{"a": "%s", "b": "%s", "port": %s}\n' "$a" "$b" "$port" >"$work/install.json"

test=(node "$here/tests/app/e2e/install_update.mjs" --repo "$here" --packages "$work" --driver "$driver" --out "$out")
# Root (CI) makes the namespaces directly; another user through a user namespace where the
# kernel allows one. Without either the run still has its own HOME and ports, only not its
# own process and network space.
if [[ $(id -u) -eq 0 ]]; then
  namespace=(unshare -pfn --mount-proc)
elif unshare -Urpfn --mount-proc true 2>/dev/null; then
  namespace=(unshare -Urpfn --mount-proc)
else
  echo "[install] no PID and network namespace for this user: running in a private HOME only"
  exec "${test[@]}"
fi
exec "${namespace[@]}" /bin/sh -c 'ip link set lo up || exit 1; "$@"' sh "${test[@]}"
