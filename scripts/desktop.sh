#!/usr/bin/env bash
# Runs a command inside a private X11 desktop made for one test run, and afterwards stops
# everything it started, by process id:
#   Xvfb (1920x1080, or two screens side by side with --screens 2), openbox, trayer, a private D-Bus
#   session with the accessibility bus enabled, an unlocked gnome-keyring for the Secret
#   Service, PulseAudio with a null sink, and fresh HOME and XDG folders.
#   GTK 2 programs are told to load the accessibility bridge, as a desktop session tells them.
# Usage: scripts/desktop.sh [--screens 2] command [args...]
# Inside, TUVELA_DESKTOP=1 is set; tests that need the desktop skip without it.
set -euo pipefail

screens="${TUVELA_SCREENS:-1}"
if [ "${1:-}" = "--screens" ]; then
  screens="$2"
  shift 2
fi
[ $# -gt 0 ] || { echo "usage: $0 [--screens 2] command [args...]" >&2; exit 2; }

if [ -z "${TUVELA_DESKTOP_INNER:-}" ]; then
  # A private session bus for everything below; it ends with the command.
  export TUVELA_DESKTOP_INNER=1 TUVELA_SCREENS="$screens"
  exec dbus-run-session -- bash "${BASH_SOURCE[0]}" "$@"
fi

pids=()
root="$(mktemp -d "${TMPDIR:-/tmp}/tuvela-desktop.XXXXXX")"
cleanup() {
  local status=$?
  for ((i=${#pids[@]}-1; i>=0; i--)); do kill -TERM "${pids[i]}" 2>/dev/null || true; done
  for _ in $(seq 1 20); do
    local alive=0
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && alive=1; done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  rm -rf "$root"
  exit $status
}
trap cleanup EXIT INT TERM

# Fresh folders, so nothing of the machine's own desktop leaks in. Nor its toolkit modules: a GTK 2
# program started before this desktop's accessibility bus (the tray host) would start one with the
# environment the session bus was given, in another desktop's runtime folder.
unset GTK_MODULES
export HOME="$root/home" XDG_CONFIG_HOME="$root/home/.config" XDG_DATA_HOME="$root/home/.local/share"
export XDG_STATE_HOME="$root/home/.local/state" XDG_CACHE_HOME="$root/home/.cache" XDG_RUNTIME_DIR="$root/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
log="$root/log"
mkdir -p "$log"

# X server on a display number it picks itself (free, even with other desktops starting at once);
# it names the number once it listens.
if [ "$screens" = "2" ]; then
  Xvfb -displayfd 3 -nolisten tcp +xinerama -screen 0 1920x1080x24 -screen 1 1280x1024x24 3>"$log/display" >"$log/xvfb" 2>&1 &
else
  Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$log/display" >"$log/xvfb" 2>&1 &
fi
pids+=($!)
# With -displayfd its command line does not name its display: the load test finds it by this.
export TUVELA_X_SERVER="$!"
for _ in $(seq 1 600); do [ -s "$log/display" ] && break; kill -0 "${pids[0]}" 2>/dev/null || break; sleep 0.05; done
[ -s "$log/display" ] || { echo "desktop: Xvfb did not start" >&2; cat "$log/xvfb" >&2; exit 1; }
display=":$(head -n1 "$log/display")"
export DISPLAY="$display"
for _ in $(seq 1 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.05; done
xdpyinfo >/dev/null 2>&1 || { echo "desktop: Xvfb does not answer" >&2; cat "$log/xvfb" >&2; exit 1; }

# Openbox as installed, without its workspace popup (it would cover the windows tests look at).
sed 's#<popupTime>[0-9]*</popupTime>#<popupTime>0</popupTime>#' /etc/xdg/openbox/rc.xml >"$root/openbox.xml"
openbox --config-file "$root/openbox.xml" >"$log/openbox" 2>&1 &
pids+=($!)
# Ready once it has put up its check window on the root.
wm_ready() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
for _ in $(seq 1 200); do wm_ready && break; sleep 0.05; done
wm_ready || { echo "desktop: openbox did not start" >&2; cat "$log/openbox" >&2; exit 1; }

# A tray host at the top right, so tray icons are embedded as on an owner's desktop.
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false \
  --expand true >"$log/trayer" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do xwininfo -root -tree 2>/dev/null | grep -qi trayer && break; sleep 0.05; done

# Services the bus starts on demand see this desktop, not the machine's: told before the first of
# them starts (the accessibility launcher starts the settings service, which keeps what it saw).
dbus-update-activation-environment DISPLAY HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME \
  XDG_RUNTIME_DIR >/dev/null 2>&1 || true

# Accessibility: the bus launcher, enabled, and toolkits told to use it.
/usr/libexec/at-spi-bus-launcher --launch-immediately >"$log/atspi" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null 2>&1 && break
  sleep 0.05
done
dbus-send --session --type=method_call --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
  string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>&1 || true
export NO_AT_BRIDGE=0 GTK_A11Y=atspi QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# GTK 2 has the bridge as a module its toolkit loads where the session names it, as a desktop
# session's start does where the module is installed (GTK 3 and 4 skip these names).
export GTK_MODULES=gail:atk-bridge

# Secret Service: a login keyring made and unlocked with a throwaway password.
eval "$(printf 'tuvela-test' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
# Ours is the one started with this desktop's runtime folder (other desktops run their own).
for p in $(pgrep -u "$(id -u)" -x gnome-keyring-d || true); do
  if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"; then
    pids+=("$p")
  fi
done

# Sound: PulseAudio with a null sink as the default output and its monitor as the input.
export PULSE_RUNTIME_PATH="$XDG_RUNTIME_DIR/pulse"
pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n \
  --load="module-native-protocol-unix" --load="module-null-sink sink_name=null" \
  --load="module-always-sink" >"$log/pulse" 2>&1 &
pids+=($!)
for _ in $(seq 1 600); do pactl info >/dev/null 2>&1 && break; sleep 0.05; done
pactl set-default-sink null >/dev/null 2>&1 || true
pactl set-default-source null.monitor >/dev/null 2>&1 || true

# A stand-in program that was ended hard must not ask the next one to restore its session.
gsettings set org.xfce.mousepad.preferences.file session-restore never >/dev/null 2>&1 || true

export TUVELA_DESKTOP=1 TUVELA_DESKTOP_LOG="$log"
set +e
"$@"
status=$?
set -e
exit $status
