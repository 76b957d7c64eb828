#!/usr/bin/env bash
# Builds the release app and writes its update package under dist/ (or --out):
#   zuvi-desktop-<version>-linux-<arch>.tar.gz          the app folder the installer unpacks
#   zuvi-desktop-<version>-linux-<arch>.tar.gz.minisig  its minisign signature
#   latest.json                                          the update feed the app's check reads
#
#   scripts/package.sh --version 1.2.0 --key zuvi.key --url https://…/zuvi-desktop-1.2.0-linux-x86_64.tar.gz \
#     [--notes TEXT] [--date 2026-01-02T03:04:05Z] [--pubkey zuvi.pub] [--endpoint URL-TEMPLATE] [--out DIR] \
#     [--services DIR]
#
# --key is the caller's minisign secret key (minisign asks for its password when it has one);
# no key is ever kept in the repository. The app checks every package against the public key
# built into it: --pubkey builds that key in, otherwise the build's own key stays and the new
# signature must verify with it. --endpoint builds in another update endpoint template.
# --services names the folder holding the real `zuvi-engine` and `zuvi-daemon` (and, when there,
# the command-line tool `zuvi`), which the package carries beside the app; the app needs them to
# get past its sign-in. The package never carries the stand-ins of tests/fixtures: the build is
# made without any (ZUVI_SIDECARS=none) and a stand-in given as a service is refused.
# The build folder build/release is configured for the package while it is made and given its
# previous settings back afterwards. ZUVI_SKIP_FRONTEND_BUILD=1 reuses the frontend as built.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build/release"

fail() {
  echo "package.sh: $*" >&2
  exit 2
}

version="" key="" url="" notes="" date="" pubkey="" endpoint="" services="" out="$here/dist"
while (($#)); do
  case "$1" in
    --version | --key | --url | --notes | --date | --pubkey | --endpoint | --services | --out)
      (($# >= 2)) || fail "$1 needs a value"
      declare "${1#--}=$2"
      shift 2
      ;;
    *) fail "unknown argument $1 (see the head of this script)" ;;
  esac
done

[[ -n "$version" ]] || fail "--version is required"
[[ "$version" =~ ^(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)\.(0|[1-9][0-9]*)(-[0-9A-Za-z.-]+)?$ ]] ||
  fail "--version must be a release version such as 1.2.0, not \"$version\""
[[ -n "$key" ]] || fail "--key is required: the minisign secret key that signs the package (never unsigned)"
[[ -f "$key" && -r "$key" ]] || fail "the secret key $key cannot be read"
[[ -n "$url" ]] || fail "--url is required: where the package will be downloaded from"
[[ "$url" =~ ^https?:// ]] || fail "--url must be an http or https URL"
[[ -z "$pubkey" || -r "$pubkey" ]] || fail "the public key $pubkey cannot be read"
[[ -z "$endpoint" || "$endpoint" =~ ^https?:// ]] || fail "--endpoint must be an http or https URL template"
if [[ -n "$services" ]]; then
  for service in zuvi-engine zuvi-daemon; do
    [[ -f "$services/$service" && -x "$services/$service" ]] || fail "--services: $services/$service is not an executable file"
  done
  for service in zuvi-engine zuvi-daemon zuvi; do
    [[ -f "$services/$service" ]] || continue
    ! grep -qE 'fake-services|fake-sidecar' "$services/$service" ||
      fail "--services: $services/$service is a stand-in of tests/fixtures, not the real service"
  done
fi
date="${date:-$(date -u +%Y-%m-%dT%H:%M:%SZ)}"
[[ "$date" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})$ ]] ||
  fail "--date must be an RFC 3339 time such as 2026-01-02T03:04:05Z"
command -v minisign >/dev/null || fail "minisign is missing (scripts/install-deps.sh installs it)"

case "$(uname -m)" in
  x86_64 | amd64) arch=x86_64 ;;
  aarch64 | arm64) arch=aarch64 ;;
  i?86) arch=i686 ;;
  armv7*) arch=armv7 ;;
  *) arch="$(uname -m)" ;;
esac
name="zuvi-desktop-$version-linux-$arch.tar.gz"

# The settings this script changes, as build/release has them now, to give back afterwards.
settings=(ZUVI_APP_VERSION ZUVI_BUILD_APP_VERSION ZUVI_UPDATER_PUBKEY ZUVI_UPDATER_ENDPOINT ZUVI_SIDECARS)
restore=()
for setting in "${settings[@]}"; do
  value="$(sed -n "s/^$setting:[A-Z]*=//p" "$build/CMakeCache.txt" 2>/dev/null || true)"
  if [[ -n "$value" ]]; then restore+=("-D$setting=$value"); else restore+=("-U$setting"); fi
done
work="$(mktemp -d)"
cleanup() {
  [[ -f "$build/CMakeCache.txt" ]] && cmake -S "$here" -B "$build" "${restore[@]}" >/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

configure=(-DZUVI_APP_VERSION="$version" -DZUVI_BUILD_APP_VERSION="$version" -DZUVI_SIDECARS=none)
[[ -n "$pubkey" ]] && configure+=(-DZUVI_UPDATER_PUBKEY="$(base64 -w0 <"$pubkey")")
[[ -n "$endpoint" ]] && configure+=(-DZUVI_UPDATER_ENDPOINT="$endpoint")
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}" >/dev/null
"$here/scripts/build.sh" release zuvi-desktop

# The app folder: the executable without its debug sections, the real services given with
# --services and the icon. Nothing else: the frontend is compiled into the executable.
app_dir="$build/src/app"
stage="$work/app"
mkdir -p "$stage"
strip --strip-debug -o "$stage/zuvi-desktop" "$app_dir/zuvi-desktop"
if [[ -n "$services" ]]; then
  for service in zuvi-engine zuvi-daemon zuvi; do
    [[ -f "$services/$service" ]] || continue
    strip --strip-debug -o "$stage/$service" "$services/$service" 2>/dev/null || cp "$services/$service" "$stage/$service"
    chmod 0755 "$stage/$service"
  done
else
  echo "[package] no --services: the package holds no engine or daemon; put the real ones beside zuvi-desktop" >&2
fi
install -m 0644 "$here/frontend/public/favicon.svg" "$stage/zuvi-desktop.svg"

mkdir -p "$out"
archive="$out/$name"
# Entries in one order and without the builder's names or times, so the same app packs the same.
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="$date" -C "$stage" -czf "$archive.part" .
mv -f "$archive.part" "$archive"
rm -f "$archive.minisig"
minisign -S -s "$key" -m "$archive" -x "$archive.minisig" -t "version:$version file:$name" >/dev/null

# The app accepts the package only when its built-in key verifies the signature: check it now
# rather than publish an update every installation would refuse.
built_key="$(sed -n 's/^ZUVI_UPDATER_PUBKEY:[A-Z]*=//p' "$build/CMakeCache.txt")"
base64 -d <<<"$built_key" >"$work/app.pub" || fail "the build's public key is not valid Base64"
if ! minisign -V -q -p "$work/app.pub" -m "$archive" -x "$archive.minisig" >/dev/null 2>&1; then
  rm -f "$archive" "$archive.minisig"
  fail "the signature does not verify with the public key built into the app: pass that key's --pubkey"
fi

VERSION="$version" NOTES="$notes" DATE="$date" URL="$url" PLATFORM="linux-$arch" SIGNATURE="$(base64 -w0 <"$archive.minisig")" \
  python3 - >"$out/latest.json" <<'EOF'
import json, os
feed = {
    "version": os.environ["VERSION"],
    "notes": os.environ["NOTES"] or None,
    "pub_date": os.environ["DATE"],
    "platforms": {os.environ["PLATFORM"]: {"url": os.environ["URL"], "signature": os.environ["SIGNATURE"]}},
}
print(json.dumps(feed, ensure_ascii=False, indent=2))
EOF

echo "[package] $archive ($(stat -c %s "$archive") bytes)"
echo "[package] $archive.minisig"
echo "[package] $out/latest.json"
