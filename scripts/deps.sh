#!/usr/bin/env bash
# Installs everything the build, the program and the tests need (Debian bookworm).
# Does nothing when all of it is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-websockets-dev qcoro-qt6-dev
  nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsodium-dev libicu-dev
  tar  # the updater unpacks releases with /usr/bin/tar
  qtkeychain-qt6-dev libavcodec-dev libavformat-dev libavutil-dev  # app data: API keys in the Secret Service, AAC phrase recordings
  # the private test desktop (scripts/desktop.sh) and its stand-in programs
  xvfb openbox dbus dbus-x11 at-spi2-core gnome-keyring libsecret-tools pulseaudio pulseaudio-utils
  xdotool x11-utils mousepad galculator
  procps  # ProcessKit: System::end lists a process's children with /usr/bin/pgrep
  libxcb1-dev # the overlays ask X whether a compositor runs (MacKit)
  sqlite3 libsqlite3-dev python3 openssh-client  # chat finder: Codex databases (tests build them), host script, ssh
  # the desktop layer (src/MacKit/linux): EWMH, capture, XTest input, raw-event owner watch, clipboard
  libx11-dev libxext-dev libxtst-dev libxi-dev libxfixes-dev libxcomposite-dev libxrandr-dev libxinerama-dev
  xdg-utils  # opening files and links with their default handler (Hands)
  xdotool x11-utils mousepad galculator procps
  # the accessibility reader (src/MacKit/linux) and its password-field test
  libatspi2.0-dev zenity
  libespeak-ng-dev espeak-ng-data qt6-multimedia-dev  # speaking (SpeechInput): the system voice and playback
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
