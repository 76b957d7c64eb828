#!/usr/bin/env bash
# Installs what this project needs and is missing: Debian packages, then the frontend's npm
# packages from the committed lockfile. Idempotent and quiet when everything is present.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git ca-certificates
  libasio-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libsodium-dev libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  # The desktop proxy settings schema the shell reads through GIO (and its tests write).
  gsettings-desktop-schemas
  xvfb xauth dbus dbus-x11 util-linux iproute2 procps
  # The GTK menu test clicks and presses keys through the X server's test extension.
  libxtst-dev
  nodejs chromium webkit2gtk-driver
  minisign openssl ffmpeg imagemagick librsvg2-bin python3
  # The per-user install registers the link handlers, and its test opens links, through these.
  xdg-utils
  # Chinese is the default language: without a CJK font every Chinese text, in the app and in
  # the pages the browser tests render and screenshot, is drawn as boxes.
  fonts-noto-cjk
  # Timer sessions and their cards start with "⏰": without a colour emoji font it is a box.
  fonts-noto-color-emoji
  # WebKitGTK plays the splash clips (MP4, H.264, AAC) through these GStreamer plugins.
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
)

missing=()
for pkg in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
# The machine's Node.js may bundle its own npm; Debian's npm package is only needed without one.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  echo "[install] apt packages: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# npm packages: reinstall only when the lockfile changed since the last install.
if [[ -f "$here/frontend/package-lock.json" ]]; then
  stamp="$here/frontend/node_modules/.zuvi-lock-stamp"
  if [[ ! -f "$stamp" ]] || ! cmp -s "$here/frontend/package-lock.json" "$stamp"; then
    echo "[install] npm ci (frontend)"
    (cd "$here/frontend" && npm ci --no-audit --no-fund --loglevel=error)
    cp "$here/frontend/package-lock.json" "$stamp"
  fi
fi
