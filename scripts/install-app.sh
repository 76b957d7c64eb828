#!/usr/bin/env bash
# Installs Zuvi desktop for the current user (no root needed), or removes it again.
#
#   scripts/install-app.sh install dist/zuvi-desktop-1.2.0-linux-x86_64.tar.gz [--version 1.2.0] [--pubkey zuvi.pub]
#   scripts/install-app.sh uninstall [--purge]
#
# install unpacks the package (scripts/package.sh makes it) into the layout the app's updater
# updates: $XDG_DATA_HOME/zuvi-desktop/zuvi-<version>/ beside the link `current` naming the
# version in use. It adds the desktop entry (launcher, handler of zuvi:// and tovu:// links)
# starting current/zuvi-desktop, and the icon in the hicolor theme. The version comes from the
# package's name unless --version gives it; --pubkey checks the package's .minisig beside it
# first. Installing another version switches `current` to it and keeps the others.
#
# uninstall stops a running Zuvi, then removes what install created (every version, the entry,
# the icon, the link handlers) and what the app adds to the desktop when it runs (the entry it
# keeps current, the `zuvi` command link). --purge also removes the app's data: settings,
# sign-in, caches and the Zuvi home folder.
set -euo pipefail

fail() {
  echo "install-app.sh: $*" >&2
  exit 2
}

[[ -n "${HOME:-}" ]] || fail "HOME is not set"
data_home="${XDG_DATA_HOME:-$HOME/.local/share}"
config_home="${XDG_CONFIG_HOME:-$HOME/.config}"
cache_home="${XDG_CACHE_HOME:-$HOME/.cache}"
state_home="${XDG_STATE_HOME:-$HOME/.local/state}"
root="$data_home/zuvi-desktop"
manifest="$root/install-manifest"
entry_id="zuvi-desktop.desktop"
entry="$data_home/applications/$entry_id"
icon="$data_home/icons/hicolor/scalable/apps/zuvi-desktop.svg"
schemes=(zuvi tovu)

# Folders are created one level at a time so that each one made here is written down and
# uninstall removes it again once it is empty, and nothing that was there before.
make_dir() {
  local dir="$1"
  [[ -d "$dir" ]] && return 0
  make_dir "$(dirname "$dir")"
  mkdir "$dir"
  note "dir $dir"
}
note() { printf '%s\n' "$1" >>"$created"; }

# The entry's Exec value for a path, quoted and escaped as desktop entries require (the same
# text the app writes at start-up, so it leaves the entry alone).
exec_argument() {
  python3 - "$1" <<'EOF'
import sys
path = sys.argv[1]
reserved = " \t\n\"'\\><~|&;$*?#()`"
out = ""
for c in path:
    if c == "%": out += "%%"
    elif c == "\\": out += "\\\\\\\\"
    elif c in "\"`$": out += "\\\\" + c
    else: out += c
print(f'"{out}"' if not path or any(c in reserved for c in path) else out)
EOF
}

# A failed install takes back its unpacked files and the folders it made for them.
undo_install() {
  rm -rf "$staging"
  remove_empty_dirs <"$created"
  rm -f "$created"
}

# The folders named by "dir" lines, deepest first, each only when empty.
remove_empty_dirs() {
  sed -n 's/^dir //p' | awk '{ print length, $0 }' | sort -rn | cut -d' ' -f2- |
    while IFS= read -r dir; do rmdir "$dir" 2>/dev/null || true; done
}

install_package() {
  local package="" version="" pubkey=""
  while (($#)); do
    case "$1" in
      --version | --pubkey)
        (($# >= 2)) || fail "$1 needs a value"
        declare "${1#--}=$2"
        shift 2
        ;;
      -*) fail "unknown option $1" ;;
      *)
        [[ -z "$package" ]] || fail "one package at a time"
        package="$1"
        shift
        ;;
    esac
  done
  [[ -n "$package" ]] || fail "install needs the package (scripts/package.sh writes it under dist/)"
  local tool
  for tool in xdg-mime python3 tar; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
  [[ -f "$package" && -r "$package" ]] || fail "the package $package cannot be read"
  if [[ -z "$version" ]]; then
    version="$(basename "$package" | sed -n 's/^zuvi-desktop-\(.*\)-linux-[^-]*\.tar\.gz$/\1/p')"
    [[ -n "$version" ]] || fail "the version is not in the package's name: give it with --version"
  fi
  [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+(-[0-9A-Za-z.-]+)?$ ]] || fail "\"$version\" is not a release version"
  if [[ -n "$pubkey" ]]; then
    minisign -V -q -p "$pubkey" -m "$package" -x "$package.minisig" >/dev/null ||
      fail "the package's signature ($package.minisig) does not verify with $pubkey"
  fi

  local folder="zuvi-$version"
  if [[ -d "$root/$folder" && "$(readlink "$root/current" 2>/dev/null)" == "$folder" ]]; then
    echo "[install] Zuvi $version is already installed in $root"
    return 0
  fi
  # What this install creates, added to what earlier installs did.
  created="$(mktemp)"
  [[ -f "$manifest" ]] && cp "$manifest" "$created"
  make_dir "$root"

  # Unpacked beside the others under a temporary name, so a failure leaves no half version.
  staging="$root/.$folder.$$.staging"
  rm -rf "$staging"
  mkdir "$staging"
  trap undo_install EXIT
  tar -xzf "$package" -C "$staging" --no-same-owner || fail "the package could not be unpacked"
  [[ -f "$staging/zuvi-desktop" && -x "$staging/zuvi-desktop" ]] || fail "the package holds no zuvi-desktop"
  rm -rf "${root:?}/$folder"
  mv "$staging" "$root/$folder"
  ln -sfn "$folder" "$root/.current.$$"
  mv -T "$root/.current.$$" "$root/current"

  make_dir "$(dirname "$entry")"
  [[ -e "$entry" ]] || note "file $entry"
  cat >"$entry.part" <<EOF
[Desktop Entry]
Type=Application
Name=Zuvi
Comment=Zuvi desktop shell
Exec=$(exec_argument "$root/current/zuvi-desktop") %u
Icon=zuvi-desktop
Terminal=false
Categories=Utility;Development;
StartupWMClass=zuvi-desktop
MimeType=$(printf 'x-scheme-handler/%s;' "${schemes[@]}")
EOF
  mv "$entry.part" "$entry"

  if [[ -f "$root/current/zuvi-desktop.svg" ]]; then
    make_dir "$(dirname "$icon")"
    [[ -e "$icon" ]] || note "file $icon"
    install -m 0644 "$root/current/zuvi-desktop.svg" "$icon"
  fi

  make_dir "$config_home"
  [[ -e "$config_home/mimeapps.list" ]] || note "file $config_home/mimeapps.list"
  for scheme in "${schemes[@]}"; do
    XDG_CONFIG_HOME="$config_home" xdg-mime default "$entry_id" "x-scheme-handler/$scheme"
  done

  sort -u "$created" >"$manifest"
  rm -f "$created"
  trap - EXIT
  echo "[install] Zuvi $version installed in $root; start it from the menu or with $root/current/zuvi-desktop"
}

# The processes started from the installation.
running_pids() {
  local pid exe
  for pid in /proc/[0-9]*; do
    exe="$(readlink "$pid/exe" 2>/dev/null)" || continue
    [[ "$exe" == "$root"/* ]] && echo "${pid#/proc/}"
  done
  return 0
}

stop_running_app() {
  [[ -n "$(running_pids)" ]] || return 0
  echo "[uninstall] stopping the running Zuvi"
  # The running instance quits as from its tray, stopping its services.
  "$root/current/zuvi-desktop" --zuvi-desktop-quit >/dev/null 2>&1 || true
  for _ in $(seq 100); do
    [[ -n "$(running_pids)" ]] || return 0
    sleep 0.1
  done
  local pids
  pids="$(running_pids)"
  [[ -z "$pids" ]] || kill -TERM $pids 2>/dev/null || true
  for _ in $(seq 50); do
    [[ -n "$(running_pids)" ]] || return 0
    sleep 0.1
  done
  fail "Zuvi is still running: quit it and uninstall again"
}

# Drops our entry from the link handlers in mimeapps.list; other entries stay as they are.
forget_scheme_handlers() {
  local list="$config_home/mimeapps.list"
  [[ -f "$list" ]] || return 0
  python3 - "$list" "$entry_id" "${schemes[@]}" <<'EOF'
import sys
path, entry, schemes = sys.argv[1], sys.argv[2], sys.argv[3:]
types = {f"x-scheme-handler/{scheme}" for scheme in schemes}
kept = []
for line in open(path, encoding="utf-8").read().splitlines():
    key, sep, value = line.partition("=")
    if sep and key.strip() in types:
        ids = [part for part in value.split(";") if part and part != entry]
        if not ids:
            continue
        line = f"{key}={';'.join(ids)};"
    kept.append(line)
# Section headers left without entries go too.
out = []
for i, line in enumerate(kept):
    if line.startswith("[") and (i + 1 == len(kept) or kept[i + 1].startswith("[") or not kept[i + 1].strip()):
        continue
    out.append(line)
text = "".join(f"{line}\n" for line in out)
open(path, "w", encoding="utf-8").write(text if text.strip() else "")
EOF
}

uninstall() {
  local purge=0
  while (($#)); do
    case "$1" in
      --purge) purge=1 ;;
      *) fail "unknown option $1" ;;
    esac
    shift
  done
  [[ -d "$root" ]] || { echo "[uninstall] Zuvi is not installed in $root"; return 0; }
  stop_running_app

  forget_scheme_handlers
  # The entry carries our name; the command link is ours when it leads into the Zuvi home.
  rm -f "$entry"
  local zuvi_home="${ZUVI_HOME:-$HOME/.tovu}"
  local bin_home="${XDG_BIN_HOME:-$HOME/.local/bin}"
  if [[ -L "$bin_home/zuvi" && "$(readlink "$bin_home/zuvi")" == "$zuvi_home/bin/zuvi" ]]; then rm -f "$bin_home/zuvi"; fi
  rm -f "$icon"
  if ((purge)); then
    # The app's own data: the web view's storage and caches, settings, and the Zuvi home.
    rm -rf "$data_home/com.tovu.desktop" "$config_home/com.tovu.desktop" "$cache_home/com.tovu.desktop" \
      "$state_home/com.tovu.desktop" "$cache_home/zuvi-desktop" "$data_home/zuvi-desktop-data" "$zuvi_home"
  fi

  local made=()
  [[ -f "$manifest" ]] && mapfile -t made <"$manifest"
  rm -rf "${root:?}"
  # Files that install made and that are now empty (mimeapps.list without our handlers), then
  # the folders it made, deepest first, each only once empty.
  local item
  for item in "${made[@]}"; do
    [[ "$item" == file\ * && -f "${item#file }" && ! -s "${item#file }" ]] && rm -f "${item#file }"
  done
  printf '%s\n' "${made[@]}" | remove_empty_dirs
  echo "[uninstall] Zuvi removed from $root$( ((purge)) && echo ", with its data")"
}

case "${1:-}" in
  install)
    shift
    install_package "$@"
    ;;
  uninstall)
    shift
    uninstall "$@"
    ;;
  *) fail "usage: $0 install <package.tar.gz> [--version V] [--pubkey FILE] | uninstall [--purge]" ;;
esac
