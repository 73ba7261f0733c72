#!/usr/bin/env bash
# Installs the program for the current user, building it first when needed:
#   ~/.local/lib/Tuvela.app        the install folder: bin/tuvela, lib/speech (the speech toolkit and
#                                  the voice-activity model), info.json, the signed file list
#   ~/.local/bin/tuvela            the launcher, a link into the install folder
#   $XDG_DATA_HOME/applications/ua.tuvela.Tuvela.desktop, icons/hicolor/*/apps/ua.tuvela.Tuvela.*,
#   metainfo/ua.tuvela.Tuvela.metainfo.xml   (XDG_DATA_HOME is ~/.local/share unless set)
# Installing over an installed copy swaps the new folder in as the updater does; a copy that is
# running is asked to quit and starts again from the new folder.
#   scripts/install.sh --remove    takes all of that away again, and the login entry when it starts
#                                  the installed program; the owner's settings, log and notebooks stay.
# TUVELA_BUILD names the build tree (build/ of the repository by default). The file list is signed
# with the release key in the file TUVELA_RELEASE_SECRET names, or else with a key made for this
# install alone and then thrown away.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TUVELA_BUILD:-$here/build}"
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$2" ;; esac; }
prefix="$HOME/.local"
data="$(absolute "${XDG_DATA_HOME:-}" "$HOME/.local/share")"
config="$(absolute "${XDG_CONFIG_HOME:-}" "$HOME/.config")"
app="$prefix/lib/Tuvela.app"
program="$app/bin/tuvela"
id="ua.tuvela.Tuvela"

# This user's processes of the installed program, by the file they run.
running() {
  local p
  for p in /proc/[0-9]*; do
    [ -O "$p" ] && [ "$(readlink "$p/exe" 2>/dev/null)" = "$program" ] && echo "${p#/proc/}"
  done
  return 0
}
# A process's start time, which tells it apart from a later one under the same id.
started() { local s; s=$(cat "/proc/$1/stat" 2>/dev/null) || return 0; s=${s##*) }; set -- $s; echo "${20}"; }

remove() {
  local pids p
  pids="$(running)"
  for p in $pids; do kill -TERM "$p" 2>/dev/null || true; done
  for _ in $(seq 1 100); do
    local alive=0
    for p in $pids; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.2
  done
  for p in $pids; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$app" "$prefix"/lib/.tuvela-*
  [ "$(readlink "$prefix/bin/tuvela" 2>/dev/null)" = "../lib/Tuvela.app/bin/tuvela" ] && rm -f "$prefix/bin/tuvela"
  rm -f "$data/applications/$id.desktop" "$data/metainfo/$id.metainfo.xml" "$data"/icons/hicolor/*/apps/"$id".{png,svg}
  # The login entry the settings window wrote for this program would start nothing now.
  local entry="$config/autostart/tuvela.desktop"
  if [ -f "$entry" ] && grep -qxF "Exec=$program" "$entry"; then rm -f "$entry"; fi
  # The folders the install made, once empty.
  local d
  for d in "$data"/icons/hicolor/*/apps "$data"/icons/hicolor/* "$data/icons/hicolor" "$data/icons" \
           "$data/applications" "$data/metainfo" "$data" "$config/autostart" "$prefix/lib" "$prefix/bin" "$prefix"; do
    [ -d "$d" ] && rmdir --ignore-fail-on-non-empty "$d"
  done
  echo "Tuvela is removed from $app"
}

install() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    bash "$here/scripts/deps.sh"
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" --parallel "$(nproc)" --target tuvela tuvela-release
  local release="$build/src/Updates/tuvela-release"

  # The new folder is made beside the installed one, on the same file system, so that the swap is
  # two renames; it is private until it is swapped in.
  mkdir -p "$prefix/lib"
  local tmp
  tmp="$(mktemp -d "$prefix/lib/.tuvela-XXXXXXXX")"
  trap 'rm -rf "$tmp"' EXIT
  cmake --install "$build" --component bundle --prefix "$tmp/stage" --strip >/dev/null
  mv "$tmp/stage/lib/Tuvela.app" "$tmp/Tuvela.app"
  rm -rf "$tmp/stage"
  local secret="${TUVELA_RELEASE_SECRET:-}"
  if [ -z "$secret" ]; then
    secret="$tmp/key"
    "$release" keygen "$secret" >/dev/null
  fi
  "$release" sign "$tmp/Tuvela.app" "$secret"
  rm -f "$tmp/key"
  local list
  list="$(sha256sum <"$tmp/Tuvela.app/files.json")"

  # A running copy quits and the swap starts it again from the new folder.
  local pid="" since=""
  pid="$(running | head -n 1)"
  if [ -n "$pid" ]; then
    since="$(started "$pid")"
    kill -TERM "$pid" 2>/dev/null || true
  fi
  sh -c "$(cat "$here/src/Updates/swap.sh")" tuvela-update "$pid" "$app" "$tmp/Tuvela.app" "$tmp" "$since" 0.25 80 || true
  trap - EXIT
  if [ "$(sha256sum <"$app/files.json" 2>/dev/null)" != "$list" ]; then
    rm -rf "$tmp"
    echo "install: the new copy could not be moved into $app; the old one is left as it was" >&2
    exit 1
  fi

  TUVELA_DATA_HOME="$data" cmake --install "$build" --component desktop --prefix "$prefix" >/dev/null
  echo "Tuvela $(sed -n 's/.*"version": *"\([^"]*\)".*/\1/p' "$app/info.json") is installed in $app"
  echo "Start it from the desktop's menu or with $prefix/bin/tuvela"
}

case "${1:-}" in
  --remove) remove ;;
  "") install ;;
  *) echo "usage: $0 [--remove]" >&2; exit 2 ;;
esac
