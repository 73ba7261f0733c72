pid="$1"; app="$2"; new="$3"; tmp="$4"; started="$5"; pause="$6"; passes="$7"
since() { s=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0; s=${s##*) }; set -- $s; echo "${20}"; }
n=0; while [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null && [ "$(since)" = "$started" ]; do n=$((n+1)); [ "$n" -gt "$passes" ] && kill -9 "$pid" 2>/dev/null; sleep "$pause"; done
start() { [ -z "$pid" ] || ( "$app/bin/tuvela" >/dev/null 2>&1 & ); }
if [ -e "$app" ] && ! mv "$app" "$tmp/old.app"; then start; exit 1; fi
if ! mv "$new" "$app"; then rm -rf "$app"; [ -e "$tmp/old.app" ] && mv "$tmp/old.app" "$app"; fi
[ -d "$app" ] || exit 1
start; rm -rf "$tmp"
