# Helpers shared by tests/e2e/run and scripts/demo: the router simulator, Wine
# prefix copies, the client under Wine and the window driver. Source after
# scripts/lib.sh, inside a private network namespace.
# shellcheck shell=bash

E2E_SIM=${TESSALY_SIM:-$BUILD/native/sim/tessaly-sim}
E2E_EXE=${TESSALY_EXE:-$BUILD/mingw/tessaly.exe}
E2E_DRIVER=${TESSALY_E2E_DRIVER:-$BUILD/mingw/e2e_driver.exe}
E2E_FIXTURE=${TESSALY_E2E_FIXTURE:-$BUILD/mingw/e2e_fixture.exe}
E2E_SYSTEM_BUNDLE=/etc/ssl/certs/ca-certificates.crt
E2E_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# Everything here talks to loopback only: refuse to run where another interface
# could be reached.
require_private_network() {
  local others
  others=$(ip -o link show 2>/dev/null | awk -F': ' '{print $2}' | sed 's/@.*//' | grep -vx lo || true)
  if [ -n "$others" ]; then
    echo "refusing to run outside a private network namespace (interfaces: $others)" >&2
    return 1
  fi
}

# sim_start DIR USER PASSWORD [more simulator flags]
# Starts the simulator with its state, users file, request log and ready file in
# DIR; sets SIM_PID and waits (at most 20 s) until it listens.
sim_start() {
  local dir=$1 user=$2 password=$3
  shift 3
  [ -x "$E2E_SIM" ] || { echo "simulator not built: $E2E_SIM" >&2; return 1; }
  mkdir -p "$dir/state"
  rm -f "$dir/ready"
  (umask 077 && printf '%s:%s\n' "$user" "$password" >"$dir/users")
  "$E2E_SIM" --users-file "$dir/users" --state-dir "$dir/state" \
    --https-port 0 --http-port 0 --telemetry-port "${SIM_TELEMETRY_PORT:-8291}" \
    --announce 127.0.0.1:5678 --announce-interval-ms "${SIM_ANNOUNCE_MS:-1000}" \
    --request-log "$dir/requests.log" --ready-file "$dir/ready" "$@" \
    >"$dir/sim.out" 2>&1 &
  SIM_PID=$!
  SIM_DIR=$dir
  local _
  for _ in $(seq 1 200); do
    if [ -f "$dir/ready" ]; then
      # Read once at start; no need to keep the password on disk.
      rm -f "$dir/users"
      return 0
    fi
    if ! kill -0 "$SIM_PID" 2>/dev/null; then
      echo "simulator exited:" >&2
      cat "$dir/sim.out" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "simulator not ready after 20 s" >&2
  return 1
}

sim_value() { sed -n "s/^$1=//p" "$SIM_DIR/ready" | head -1; }

# The plain-HTTP API of the running simulator (loopback).
sim_url() { printf 'http://127.0.0.1:%s' "$(sim_value http_port)"; }

# sim_fault TEXT: sets faults on the running simulator ("clear" removes them); see sim/README.md.
sim_fault() {
  curl -s --max-time 5 --data "$1" "$(sim_url)/sim/fault" | grep -q '"ok":true' ||
    { echo "the simulator refused the fault '$1'" >&2; return 1; }
}

# sim_rows ARGS...: tests/e2e/sim_rows.py against the running simulator. The system's own
# interpreter first: a version manager's shim costs a second per call.
E2E_PYTHON=${E2E_PYTHON:-$(command -v /usr/bin/python3 || command -v python3)}
sim_rows() { SIM_URL=$(sim_url) "$E2E_PYTHON" "$E2E_DIR/sim_rows.py" "$@"; }

# sim_login USER PASSWORD: a session token of our own for sim_rows, in SIM_TOKEN.
sim_login() {
  SIM_TOKEN=$(SIM_USER=$1 SIM_PASSWORD=$2 sim_rows token) || return 1
  export SIM_TOKEN
}

sim_stop() {
  [ -n "${SIM_PID:-}" ] || return 0
  kill "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
  SIM_PID=
}

# The system bundle plus the simulator's certificate, for a client that should
# trust it. The machine's own store is never changed: the client sees this file
# through a bind mount in its own mount namespace.
make_trust_bundle() {
  local out=$1
  cat "$E2E_SYSTEM_BUNDLE" >"$out" 2>/dev/null || : >"$out"
  printf '\n' >>"$out"
  cat "$(sim_value cert)" >>"$out"
}

# prefix_copy DEST: a fresh copy of the run's prefix (wine_prefix made it; 96 DPI unless E2E_DPI).
prefix_copy() {
  rm -rf "$1"
  cp -a "$BUILD/wine${E2E_DPI:-96}" "$1"
}

# Where the client keeps its settings inside a prefix.
settings_file() {
  printf '%s/drive_c/users/%s/AppData/Roaming/Tessaly/quillet.ini' "$1" "$(id -un)"
}

# write_settings PREFIX HOST USER: the address and user the login window proposes.
write_settings() {
  local file
  file=$(settings_file "$1")
  mkdir -p "$(dirname "$file")"
  printf '[Session]\r\nLastHost=%s\r\nLastUser=%s\r\n' "$2" "$3" >"$file"
}

# client_start PREFIX LOG [BUNDLE]: runs tessaly.exe in PREFIX (exported as
# WINEPREFIX for the driver calls that follow); sets CLIENT_PID. With BUNDLE the
# client runs in a private mount namespace where that file stands in for the
# system certificate bundle (Wine builds its root store from it).
client_start() {
  local prefix=$1 log=$2 bundle=${3:-}
  [ -f "$E2E_EXE" ] || { echo "client not built: $E2E_EXE" >&2; return 1; }
  export WINEPREFIX=$prefix
  if [ -n "$bundle" ]; then
    # shellcheck disable=SC2016
    unshare -m sh -c 'mount --bind "$1" "$2" && shift 2 && exec "$@"' sh \
      "$bundle" "$E2E_SYSTEM_BUNDLE" wine "$E2E_EXE" >"$log" 2>&1 &
  else
    wine "$E2E_EXE" >"$log" 2>&1 &
  fi
  CLIENT_PID=$!
}

# client_pid [EXE]: the client's process for memory figures: of the processes in this run's own
# network namespace whose command line names EXE (the client's exe by default), the one with the
# most resident memory. Wine's loader and the shells that start the client name the exe too, and
# the clients of other runs on the machine live in other namespaces.
client_pid() {
  local exe=${1:-$(basename "$E2E_EXE")} own dir rss best="" most=-1
  own=$(readlink /proc/self/ns/net) || return 1
  for dir in /proc/[0-9]*; do
    [ "$(readlink "$dir/ns/net" 2>/dev/null)" = "$own" ] || continue
    tr '\0' ' ' <"$dir/cmdline" 2>/dev/null | grep -qiF -- "$exe" || continue
    rss=$(awk '/^VmRSS:/ { print $2 }' "$dir/status" 2>/dev/null)
    if [ -n "$rss" ] && [ "$rss" -gt "$most" ]; then
      most=$rss best=${dir#/proc/}
    fi
  done
  [ -n "$best" ] && printf '%s\n' "$best"
}

# memory_figures PID: the process's peak and current resident memory.
memory_figures() { awk '/^VmHWM|^VmRSS/ { printf "%s %s MiB  ", $1, int($2 / 1024) }' "/proc/$1/status"; }

# client_wait_exit SECONDS: waits for the client process; its exit code, or 124.
client_wait_exit() {
  local _
  for _ in $(seq 1 $(($1 * 10))); do
    if ! kill -0 "$CLIENT_PID" 2>/dev/null; then
      wait "$CLIENT_PID"
      return
    fi
    sleep 0.1
  done
  return 124
}

wine_stop() {
  [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || return 0
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
}

# driver_start: one window driver (tests/win/tools/e2e_driver.cpp) in the
# current WINEPREFIX that answers every later drv call; a Wine process per call
# would cost seconds each.
driver_start() {
  local dir
  dir=$(mktemp -d)
  mkfifo "$dir/in" "$dir/out"
  wine "$E2E_DRIVER" serve <"$dir/in" >"$dir/out" 2>/dev/null &
  exec {DRV_IN}>"$dir/in" {DRV_OUT}<"$dir/out"
  rm -rf "$dir"
}

# drv COMMAND WIN [...]: output of one driver command; its result as status. The driver may wait
# as long as the client's window is busy; DRV_TIMEOUT (seconds, 120) bounds that.
drv() {
  if [ -z "${DRV_IN:-}" ]; then
    timeout 90 wine "$E2E_DRIVER" "$@" 2>/dev/null
    return
  fi
  # The length is in bytes: in a UTF-8 locale "read -N" would count characters and wait out its
  # time limit for bytes that never come.
  local LC_ALL=C
  local IFS=$'\t' rc len out=
  printf '%s\n' "$*" >&"$DRV_IN" || return 1
  IFS=" " read -r -t "${DRV_TIMEOUT:-120}" rc len <&"$DRV_OUT" || { echo "the window driver did not answer" >&2; return 1; }
  if [ "$len" -gt 0 ]; then
    IFS= read -r -d '' -N "$len" -t 10 out <&"$DRV_OUT"
  fi
  printf '%s' "$out"
  return "$rc"
}

click_control() {
  local point
  point=$(drv point "$1" "$2") || { echo "no control $2 in $1" >&2; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $point click 1
  sleep 0.3
}

# raise_view WIN: brings a view in front of the others by a click on the middle of its caption (a
# view opened later may cover its controls).
raise_view() {
  local rect
  rect=$(drv rect "$1") || return 1
  # shellcheck disable=SC2086
  set -- $rect
  xdotool mousemove $(($1 + $3 / 2)) $(($2 + 8)) click 1
  sleep 0.3
}

# sign_in_with ADDRESS USER PASSWORD: fills the login window (ids of src/login/login_ids.h) and presses Enter.
sign_in_with() {
  type_into TesLoginClass 101 "$1" && type_into TesLoginClass 102 "$2" && type_into TesLoginClass 103 "$3" || return 1
  xdotool key Return
}

# ---- frame and views ----
# Window and control names of the frame and its views (src/frame/frame_internal_win32.h,
# src/views/view_ids.h). A view is "$FRAME>$VIEW_CLASS|TITLE": see view_win.
FRAME=TesFrameClass
VIEW_CLASS=TesMdiChild
FRAME_TREE=109
VIEW_LIST=601 VIEW_REFRESH=604 VIEW_FIND=608 VIEW_STATUS=609 VIEW_TABS=611
POPUP_MENU='#32768'

# view_win TITLE: the driver's name of the open view titled TITLE.
view_win() { printf '%s>%s|%s' "$FRAME" "$VIEW_CLASS" "$1"; }

# open_views: one line per view window ("CLASS<TAB>TITLE<TAB>id=... show=... active=... client=WxH").
open_views() { drv children "$FRAME" "$VIEW_CLASS"; }

# click_point DRIVER-COMMAND ARGS...: clicks the screen point a *-point command reports.
click_point() {
  local point
  point=$(drv "$@") || { echo "no point: $*" >&2; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $point click 1
  sleep 0.3
}

double_click_point() {
  local point
  point=$(drv "$@") || { echo "no point: $*" >&2; return 1; }
  # shellcheck disable=SC2086
  xdotool mousemove $point click --repeat 2 --delay 80 1
  sleep 0.3
}

# click_tree_item TEXT [WIN ID]: clicks the shown tree item TEXT (the frame's navigation tree by default).
click_tree_item() { click_point tree-point "${2:-$FRAME}" "${3:-$FRAME_TREE}" "$1"; }
double_click_tree_item() { double_click_point tree-point "${2:-$FRAME}" "${3:-$FRAME_TREE}" "$1"; }

# click_menu_item TEXT: waits for a pop-up menu, clicks its item TEXT and waits for the menu to close.
click_menu_item() {
  drv wait "$POPUP_MENU" 5000 >/dev/null || { echo "no pop-up menu" >&2; return 1; }
  click_point menu-point "$1" || { echo "menu items: $(drv menu-items | tr '\n' '|')" >&2; return 1; }
  drv gone "$POPUP_MENU" 5000 || { echo "the pop-up menu stayed open" >&2; return 1; }
}

# menu_items: the shown pop-up menu's items, one per line ("-" separator, "*" checked, "!" disabled).
menu_items() { drv menu-items; }

# click_list_header WIN ID COLUMN, click_list_item WIN ID INDEX, click_tab WIN ID INDEX.
click_list_header() { click_point header-point "$1" "$2" "$3"; }
click_list_item() { click_point item-point "$1" "$2" "$3"; }
double_click_list_item() { double_click_point item-point "$1" "$2" "$3"; }
click_tab() { click_point tab-point "$1" "$2" "$3"; }

# tab_index WIN ID TEXT: the index of the tab labelled TEXT.
tab_index() {
  local items
  items=$(drv items "$1" "$2") || return 1
  awk -v t="$3" '$0 == t { print NR - 1; found = 1; exit } END { exit !found }' <<<"$items"
}

# click_tab_text WIN ID TEXT: clicks the tab labelled TEXT and waits until it is the selected one
# (the view has loaded the tab's rows by then: the load runs inside the selection change).
click_tab_text() {
  local index _
  index=$(tab_index "$1" "$2" "$3") || { echo "no tab '$3' in $1" >&2; return 1; }
  click_tab "$1" "$2" "$index" || return 1
  for _ in $(seq 1 50); do
    [ "$(drv selected "$1" "$2")" = "$index" ] && return 0
    sleep 0.2
  done
  echo "tab '$3' did not become selected" >&2
  return 1
}

# selected_tab WIN ID: the label of the selected tab.
selected_tab() {
  local index
  index=$(drv selected "$1" "$2") || return 1
  drv items "$1" "$2" | sed -n "$((index + 1))p"
}

# click_header_text WIN ID TITLE: clicks the list's column header TITLE.
click_header_text() {
  local index
  index=$(list_header "$1" "$2" | tr '\t' '\n' | awk -v t="$3" '$0 == t { print NR - 1; found = 1; exit } END { exit !found }') ||
    { echo "no column '$3' in $1" >&2; return 1; }
  click_list_header "$1" "$2" "$index"
}

# list_header WIN ID: the column titles in display order, tab-separated.
list_header() { drv list "$1" "$2" 0 0; }

# list_rows WIN ID [FIRST [COUNT]]: one line per item, cells in display order, tab-separated.
list_rows() {
  local out
  out=$(drv list "$@") || return 1
  tail -n +2 <<<"$out"
}

list_count() { drv count "$1" "$2"; }
list_selected() { drv selected "$1" "$2"; }

# wait_list_row WIN ID TEXT SECONDS: succeeds once a row of the list contains TEXT.
wait_list_row() {
  local _
  for _ in $(seq 1 $(($4 * 5))); do
    list_rows "$1" "$2" 2>/dev/null | grep -qF -- "$3" && return 0
    sleep 0.2
  done
  return 1
}

# open_from_menu ROW ITEM: clicks the navigation row ROW ("IP", "System", "Tools") and ITEM of its pop-up menu.
open_from_menu() { click_tree_item "$1  >" && click_menu_item "$2"; }

# settings_menu ITEM [SUBITEM]: chooses ITEM of the frame's Settings menu (SUBITEM of its sub-menu).
settings_menu() {
  click_control "$FRAME" 205 || return 1
  if [ -z "${2:-}" ]; then
    click_menu_item "$1"
    return
  fi
  drv wait "$POPUP_MENU" 5000 >/dev/null || { echo "no Settings menu" >&2; return 1; }
  click_point menu-point "$1" || return 1
  click_menu_item "$2"
}

# ini_value PREFIX KEY: the value of KEY in the client's settings file.
ini_value() { tr -d '\r' <"$(settings_file "$1")" | sed -n "s/^$2=//p" | head -1; }

# send_command WIN ID [CODE]: posts WM_COMMAND to the window, as a menu or accelerator would.
send_command() { drv command "$@"; }

# type_into WIN ID TEXT: clicks the field, empties it and types TEXT.
type_into() {
  click_control "$1" "$2" || return 1
  xdotool key --delay 40 Home shift+End BackSpace
  xdotool type --delay 25 -- "$3"
  sleep 0.2
}

# pixel FILE X Y: the colour at X,Y of an image, as six lower-case hex digits.
pixel() { convert "$1" -crop "1x1+$2+$3" -format '%[hex:p{0,0}]' info: 2>/dev/null | tr 'A-F' 'a-f' | cut -c1-6; }

# screenshot FILE [WIN]: the screen, cut to the window WIN when given.
screenshot() {
  local file=$1 rect
  if [ -n "${2:-}" ] && rect=$(drv rect "$2"); then
    # shellcheck disable=SC2086
    set -- $rect
    local x=$(($1 < 0 ? 0 : $1)) y=$(($2 < 0 ? 0 : $2))
    import -window root -crop "$3x$4+$x+$y" +repage "$file" 2>/dev/null
  else
    import -window root "$file" 2>/dev/null
  fi
}

# ---- header status line and telemetry ----
# frame_status_text: the text of the frame's status line, the STATIC child at its bottom. It has
# no control id; it is the one that reads "   Connected to ..." before the first telemetry answer
# and "  USER@HOST (...)" after.
frame_status_text() {
  drv children "$FRAME" | awk -F'\t' 'tolower($1) == "static" && ($2 ~ /^   Connected to / || $2 ~ /^  [^ ]+@/) { print $2; found = 1; exit } END { exit !found }'
}

# telemetry_doc: the simulator's telemetry document (plain HTTP on loopback).
telemetry_doc() { curl -s --max-time 5 "http://127.0.0.1:$(sim_value telemetry_port)/api/telemetry"; }

# json_field NAME: member NAME of the JSON object on standard input.
json_field() { "$E2E_PYTHON" -c 'import json, sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1"; }

# telemetry_names: the interface names the telemetry document lists, one per line.
telemetry_names() {
  telemetry_doc | "$E2E_PYTHON" -c 'import json, sys; print("\n".join(i["name"] for i in json.load(sys.stdin)["interfaces"]))'
}
