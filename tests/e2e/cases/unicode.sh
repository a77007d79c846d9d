# shellcheck shell=bash
# Router text shown exactly and operator text sent exactly. Against a simulator of its own, started
# with one interface whose name is not UTF-8 and a user with Greek letters, so the shared
# simulator's data stays as the other cases expect. What xdotool cannot type (it has no key for 東
# or Ε) goes through the driver's "type", as an input method would send it.
ALL_CASES+=(unicode)
CASE_LIMITS+=([unicode]=480)

UNICODE_USER='Ελένη'
UNICODE_COMMENT='Straße 東京 ✓'
UNICODE_INVALID_NAME=$'lab-caf\uFFFD'
UNICODE_UPLOAD='Grüße 東京.txt'
UNICODE_DOWNLOAD='Überblick – Q3.pdf'
UNICODE_IDENTITY='東京-gw'

unicode_log() { cat "$SIM_DIR/requests.log" 2>/dev/null; }
unicode_log_lines() { unicode_log | wc -l; }

# unicode_request MARK ACTION PYTHON-CHECK: waits (5 s) for one ACTION request logged after line
# MARK; PYTHON-CHECK is an expression over its parsed line "r" that must hold.
unicode_request() {
  local got _ problem
  for _ in $(seq 1 20); do
    got=$(unicode_log | tail -n +"$(($1 + 1))" | grep -F "\"action\":\"$2\"" || true)
    [ -n "$got" ] && break
    sleep 0.25
  done
  problem=$("$E2E_PYTHON" -c '
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines() if l]
if len(lines) != 1:
    sys.exit("%d requests" % len(lines))
r = lines[0]
if not eval(sys.argv[2]):
    sys.exit(json.dumps(r, ensure_ascii=False))
' "$got" "$3" 2>&1) || fail "$2: $problem"
}

# unicode_type WIN ID TEXT: clicks the field, empties it and types TEXT as an input method would.
# Once in a long while an injected key does not reach the window (seen once in CI: the last of five
# letters); the field is then typed again, and the run says so.
unicode_type() {
  local got _ try
  for try in 1 2; do
    click_control "$1" "$2" || fail "no field $2 in $1"
    xdotool key --delay 40 Home shift+End BackSpace
    drv type "$3" || fail "the driver could not type '$3'"
    for _ in $(seq 1 15); do
      got=$(drv text "$1" "$2")
      [ "$got" = "$3" ] && return 0
      sleep 0.2
    done
    [ "$try" = 1 ] && echo "  unicode: field $2 of $1 read '$got' after typing '$3'; typing it again"
  done
  fail "field $2 of $1 reads '$got' after typing '$3'"
}

# unicode_sign_in PREFIX-TEMPLATE: a client in a copy of the template prefix, signed in as
# UNICODE_USER over HTTPS.
unicode_sign_in() {
  local prefix=$WORK/prefix-$CASE-$(basename "$1")
  rm -rf "$prefix"
  cp -a "$1" "$prefix" || fail "could not copy $1"
  client_start "$prefix" "$ART/$CASE-$(basename "$1").wine.log" "$WORK/unicode-bundle.crt" || fail "client did not start"
  driver_start
  drv wait "$LOGIN" 30000 >/dev/null || fail "the login window did not appear"
  sleep 0.5
  # The simulator announces itself under a name that is not ASCII.
  wait_list_row "$LOGIN" $ID_NEIGHBORS "$UNICODE_IDENTITY" 15 || fail "no neighbour '$UNICODE_IDENTITY' in the login window"
  shot "login-neighbour" "$LOGIN"
  type_into "$LOGIN" $ID_ADDRESS "localhost:$HTTPS_PORT" || fail "no address field"
  unicode_type "$LOGIN" $ID_USER "$UNICODE_USER"
  type_into "$LOGIN" $ID_PASSWORD "$E2E_PASS" || fail "no password field"
  xdotool key Return
  expect_frame "$UNICODE_USER@localhost - Tessaly Desktop"
}

# unicode_comment WIN NAME TEXT: sets NAME's comment through the prompt as a person would.
unicode_comment() {
  local win=$1 form
  select_row "$win" 2 "$2" >/dev/null
  form=$(open_prompt "$win" "Interface comment" $VIEW_COMMENT)
  unicode_type "$form" $PROMPT_EDIT "$3"
  xdotool key Return
  drv gone "$form" 5000 || fail "the comment prompt stayed open"
}

# unicode_comment_shows WIN NAME TEXT: the row NAME shows TEXT as its comment (5 s).
unicode_comment_shows() {
  local got _
  for _ in $(seq 1 25); do
    got=$(list_rows "$1" $VIEW_LIST | awk -F'\t' -v n="$2" '$2 == n { print $10; exit }')
    [ "$got" = "$3" ] && return 0
    sleep 0.2
  done
  fail "the comment of $2 reads '$got', expected '$3'"
}

case_unicode() {
  local dir=$WORK/sim-unicode
  # This case's own simulator goes with it, also when it fails.
  trap 'kill "$watchdog" 2>/dev/null; wine_stop; sim_stop; cp "$SIM_DIR/requests.log" "$ART/unicode-requests.log" 2>/dev/null' EXIT
  # Both simulators announce from 127.0.0.1, and the client keeps one neighbour per address: this
  # one announces five times as often, so its name is the one the row shows most of the time
  # (at the same rate the two could stay in step and the row show the other one at every look).
  SIM_ANNOUNCE_MS=200 SIM_TELEMETRY_PORT=0 sim_start "$dir" "$UNICODE_USER" "$E2E_PASS" --invalid-utf8 \
    --identity "$UNICODE_IDENTITY" --mac 02:54:73:0b:00:01 ||
    fail "the simulator did not start"
  HTTPS_PORT=$(sim_value https_port)
  sim_login "$UNICODE_USER" "$E2E_PASS" || fail "no token from the simulator"
  make_trust_bundle "$WORK/unicode-bundle.crt"
  unicode_sign_in "$BUILD/wine96"

  # Every cell, read back in UTF-16, is the simulator's JSON decoded; the bytes that are not UTF-8
  # show as U+FFFD.
  local win rows mark
  win=$(view_win Interfaces)
  check_rows interfaces "$win"
  rows=$(list_rows "$win" $VIEW_LIST)
  local want
  for want in 'Büro' 'Gäste 📶' 'Café printer / NAS' 'tunnel to 東京-gw' "$UNICODE_INVALID_NAME"; do
    grep -qF -- "$want" <<<"$rows" || fail "the interfaces list lacks '$want'"
  done
  shot "interfaces-96dpi"

  # Find: "café" shows the "Café" row.
  local full=$WORK/unicode-interfaces.list
  drv list "$win" $VIEW_LIST >"$full"
  unicode_type "$win" $VIEW_FIND "café"
  wait_list "$win" filtered "café" "$full"
  [ "$(list_count "$win" $VIEW_LIST)" = 1 ] || fail "find 'café' shows $(list_count "$win" $VIEW_LIST) rows"
  list_rows "$win" $VIEW_LIST | grep -qF 'Café printer / NAS' || fail "find 'café' does not show the Café row"
  shot "find-cafe" "$FRAME"
  type_into "$win" $VIEW_FIND ""
  wait_list "$win" filtered "" "$full"

  # A typed comment reaches the router as UTF-8 and shows after the reload.
  mark=$(unicode_log_lines)
  unicode_comment "$win" ether5 "$UNICODE_COMMENT"
  unicode_request "$mark" if_comment \
    "r['body'] == {'name': 'ether5', 'comment': '$UNICODE_COMMENT'} and r['body_bytes'] == len('{\"name\":\"ether5\",\"comment\":\"$UNICODE_COMMENT\"}'.encode())"
  unicode_comment_shows "$win" ether5 "$UNICODE_COMMENT"
  click_control "$win" $VIEW_REFRESH || fail "no Refresh button"
  unicode_comment_shows "$win" ether5 "$UNICODE_COMMENT"

  # From the cell that is not UTF-8, the comment names the interface with the router's own byte:
  # the simulator finds it (it would refuse the replaced name) and the new comment shows.
  mark=$(unicode_log_lines)
  unicode_comment "$win" "$UNICODE_INVALID_NAME" "latin-1 ok"
  unicode_request "$mark" if_comment \
    "r['body_bytes'] == len(b'{\"name\":\"lab-caf\\xe9\",\"comment\":\"latin-1 ok\"}')"
  drv wait "#32770|Router operation" 0 >/dev/null && fail "the router refused the comment: $(drv text "#32770|Router operation" $ID_MSGBOX_TEXT)"
  unicode_comment_shows "$win" "$UNICODE_INVALID_NAME" "latin-1 ok"
  shot "comments" "$FRAME"

  # Files: an upload and a download under non-ASCII names.
  local files=$WORK/unicode-files
  mkdir -p "$files/up" "$files/down"
  printf 'Grüße aus dem Büro\r\n' >"$files/up/$UNICODE_UPLOAD"
  click_tree_item Files || fail "no Files row"
  win=$(view_win Files)
  drv wait "$win" 15000 >/dev/null || fail "no Files view"
  check_rows files "$win"
  mark=$(unicode_log_lines)
  click_control "$win" $VIEW_UPLOAD || fail "no Upload button"
  drv wait "#32770|Open" 15000 >/dev/null || fail "no 'Open' dialog"
  sleep 0.5
  xdotool key --delay 40 ctrl+a BackSpace
  drv type "$(winpath "$files/up/$UNICODE_UPLOAD")" || fail "the driver could not type the path"
  xdotool key Return
  drv gone "#32770|Open" 10000 || fail "the 'Open' dialog stayed open"
  unicode_request "$mark" file_upload "r['body']['name'] == '$UNICODE_UPLOAD'"
  wait_list_row "$win" $VIEW_LIST "$UNICODE_UPLOAD" 5 || fail "$UNICODE_UPLOAD is not listed after the upload"
  check_rows files "$win"

  select_row "$win" 1 "$UNICODE_DOWNLOAD" >/dev/null
  click_control "$win" $VIEW_DOWNLOAD || fail "no Download button"
  drv wait "#32770|Save As" 15000 >/dev/null || fail "no 'Save As' dialog"
  local proposed
  proposed=$(drv wait-text "#32770|Save As" $SAVE_NAME_FIELD Q3 5000)
  [ "$proposed" = "$UNICODE_DOWNLOAD" ] || fail "the save dialog proposes '$proposed'"
  shot "save-as" "#32770|Save As"
  xdotool key --delay 40 ctrl+a BackSpace
  drv type "$(winpath "$files/down/$UNICODE_DOWNLOAD")" || fail "the driver could not type the path"
  xdotool key Return
  drv gone "#32770|Save As" 10000 || fail "the 'Save As' dialog stayed open"
  local _
  for _ in $(seq 1 25); do [ -f "$files/down/$UNICODE_DOWNLOAD" ] && break; sleep 0.2; done
  [ "$(cat "$files/down/$UNICODE_DOWNLOAD" 2>/dev/null)" = $'%PDF-1.4\n% quarterly overview' ] ||
    fail "no download at '$files/down/$UNICODE_DOWNLOAD': $(ls "$files/down")"

  # The console: what is typed goes out as UTF-8 (ü as C3 BC), the router's answer shows as sent.
  open_from_menu System "Console (Terminal)" || fail "could not choose Console (Terminal)"
  win=$(view_win Terminal)
  drv wait "$win" 15000 >/dev/null || fail "no Terminal view"
  mark=$(unicode_log_lines)
  drv type "/log print Grüße" || fail "the driver could not type the command"
  xdotool key Return
  unicode_request "$mark" terminal "r['body'] == {'cmd': '/log print Grüße'} and b'\\xc3\\xbc' in r['body']['cmd'].encode()"
  wait_terminal $'> /log print Grüße\r\n'
  # The router lists the uploaded file under the name it got.
  drv type "/file print" || fail "the driver could not type the command"
  xdotool key Return
  wait_terminal "/storage/$UNICODE_UPLOAD"
  wait_terminal "/storage/$UNICODE_DOWNLOAD"
  shot "console" "$FRAME"
  close_and_expect_exit "$FRAME"
  wine_stop

  # The same router text at 144 DPI, with the CJK font of the prefix.
  wine_prefix 144 >/dev/null 2>&1 || fail "no 144-DPI prefix"
  unset WINEPREFIX
  unicode_sign_in "$BUILD/wine144"
  check_rows interfaces "$(view_win Interfaces)"
  sleep 1
  shot "interfaces-144dpi"
  # Tiled as in the README's other pictures: Files, Users and Interfaces.
  click_tree_item Files || fail "no Files row"
  drv wait "$(view_win Files)" 15000 >/dev/null || fail "no Files view"
  open_from_menu System Users || fail "could not open Users"
  drv wait "$(view_win Users)" 15000 >/dev/null || fail "no Users view"
  check_rows users "$(view_win Users)"
  click_control "$FRAME" 201 || fail "no Tile button"
  sleep 1
  shot "tiled-144dpi"
  close_and_expect_exit "$FRAME"
}
