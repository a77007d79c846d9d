# shellcheck shell=bash
# Every simulator fault mode through the real client, in one client start: at sign-in (the login
# window's status), while loading a view (its status label and list), during the status poll (the
# frame's status line) and on the terminal websocket. Each row ends with its message or a defined
# result within the client's time-outs, and the client stays alive and answering.

ALL_CASES+=(faults)
CASE_LIMITS[faults]=300

NOT_SIGNIN_TEXT="The server did not return a TessalyOS sign-in response. Check the router address and management port."
UNREACHABLE_TEXT="The router at @HP@ could not be reached. Check the address, port, and management network."
PTY_FAILED_TEXT=$'Cannot connect to live PTY engine (port 8291).\r\nVerify port 8291 is reachable on your router.\r\n'
SESSION_CLOSED_TEXT=$'\r\n[Session closed]\r\n'
VIEW_FAILED_TEXT="Unable to load router data."
# After a transport failure the view says why, in the sign-in's words.
VIEW_TIMED_OUT_TEXT="$VIEW_FAILED_TEXT The router did not answer in time."
VIEW_UNREACHED_TEXT="$VIEW_FAILED_TEXT The router could not be reached."

# Sign-in over HTTPS with a refused password, so a fault that keeps the router's answer shows the
# router's reason (@REASON@). Messages follow "Connection failed." and a blank line; @HP@ is the
# host and port; "~" separates the messages a row accepts. The sign-in time-out is 6 s.
#   FAULT|MESSAGE[~MESSAGE]
SIGNIN_FAULTS=(
  "login:delay=6500|The connection to @HP@ timed out."
  "login:status=500|@REASON@"
  "login:status=401|@REASON@"
  "login:html|$NOT_SIGNIN_TEXT"
  "login:redirect|The router at @HP@ returned an empty response."
  "login:empty|The router at @HP@ returned an empty response."
  # Random bytes that happen to open an object parse as one without "ok".
  "login:garbage=512|$NOT_SIGNIN_TEXT~Authentication failed"
  # Not an HTTP answer (ERROR_WINHTTP_INVALID_SERVER_RESPONSE, shown with its number), unless the
  # reset that follows the bytes comes first.
  "login:raw-garbage|The connection to @HP@ failed (Windows error 12152).~$UNREACHABLE_TEXT"
  "login:truncate|$UNREACHABLE_TEXT"
  # A chunk cut by an orderly close fails the request.
  "login:chunked-cut|$UNREACHABLE_TEXT"
  "login:huge=16000000|@REASON@"
  # Closed without a byte of answer: also no valid response.
  "login:drop|The connection to @HP@ failed (Windows error 12152).~$UNREACHABLE_TEXT"
)

# The start view ("interfaces") reloaded under a fault (8 s time-out), and the status poll under the
# same fault on the telemetry (2.5 s time-out): "rows" = the router's rows load, with a comment
# changed just before the Refresh so that only the fresh answer matches; "failed" = the
# status label reads "Unable to load router data." over an empty list (after a connection cut
# short, also with " The router could not be reached."); "timed-out" = the same with " The router
# did not answer in time."; "moves" = the status line
# takes the next answer; "still" = it keeps its last text; "-" = not tried (a delay far past the
# poll's time-out only slows the row down).
#   FAULT|VIEW|POLL
SESSION_FAULTS=(
  "delay=8500|timed-out|-"
  "delay=3000|rows|still"
  "status=500|rows|moves"
  "status=404|rows|moves"
  "html|failed|still"
  "redirect|failed|still"
  "empty|failed|still"
  "garbage=4096|failed|still"
  "raw-garbage|failed|still"
  "truncate|failed|still"
  "chunked-cut|failed|still"
  "huge=16000000|rows|moves"
  "drop|failed|still"
  "telemetry-slow=3000|rows|still"
)

# The terminal (port 8291 websocket; connect and handshake within 8 s) opened under a fault:
# "closed" = the pane holds only the session's end; "refused" = only the connection failure.
#   FAULT|PANE
TERMINAL_FAULTS=(
  "ws:ws-close|closed"
  "ws:ws-oversized|closed"
  "ws:delay=8500|refused"
  "ws:html|refused"
  "ws:raw-garbage|refused"
  "ws:drop|refused"
)
TERMINAL_PANE=610
# The interface whose comment the "rows" outcomes change (its seed comment is empty; the forms case
# relies on other interfaces' comments).
FAULT_COMMENT_INTERFACE=ether5

# set_interface_comment NAME TEXT: changes an interface's comment through the simulator's API.
set_interface_comment() {
  local body
  body=$("$E2E_PYTHON" -c 'import json, sys; print(json.dumps({"name": sys.argv[1], "comment": sys.argv[2]}))' "$1" "$2")
  curl -s --max-time 5 -X POST -H "Authorization: Bearer $SIM_TOKEN" -H 'Content-Type: application/json' \
    --data "$body" "$(sim_url)/cgi-bin/tes-quillet-api?action=if_comment" | grep -q '"ok":true'
}

# expect_client_alive WHAT: the client process runs and its windows answer within 10 s.
expect_client_alive() {
  kill -0 "$CLIENT_PID" 2>/dev/null || fail "$1: the client is gone"
  local started=$SECONDS
  DRV_TIMEOUT=10 drv wait "${2:-$FRAME}" 0 >/dev/null || fail "$1: the window does not answer"
  [ $((SECONDS - started)) -le 10 ] || fail "$1: the window took $((SECONDS - started)) s to answer"
}

# fault_requests LINE ACTION: the client's requests (they carry its token or its login body) for
# ACTION logged after LINE.
fault_requests() {
  tail -n +"$(($1 + 1))" "$WORK/sim/requests.log" | grep -F "\"action\":\"$2\"" | grep -c -e '"Authorization"' -e '"username"'
}

# wait_fault_requests LINE ACTION COUNT SECONDS: until COUNT such requests are logged (the simulator logs
# after its answer, delayed or not).
wait_fault_requests() {
  local _
  for _ in $(seq 1 $(($4 * 5))); do
    [ "$(fault_requests "$1" "$2")" -ge "$3" ] && return 0
    sleep 0.2
  done
  return 1
}

# One row of SIGNIN_FAULTS: Connect, then the status text once the button is back.
signin_fault_row() {
  local fault=$1 accepted=$2 hp=$3 reason=$4 before started status _ message
  sim_fault "clear,$fault" || fail "$fault: the simulator refused it"
  before=$(log_lines)
  started=$SECONDS
  click_control "$LOGIN" $ID_CONNECT || fail "$fault: no Connect button"
  wait_fault_requests "$before" login 1 15 || fail "$fault: no login request reached the simulator"
  for _ in $(seq 1 75); do
    [ "$(drv text "$LOGIN" $ID_CONNECT)" = Connect ] && drv state "$LOGIN" $ID_CONNECT | grep -q 'enabled=1' && break
    sleep 0.2
  done
  [ "$(drv text "$LOGIN" $ID_CONNECT)" = Connect ] || fail "$fault: the button still reads '$(drv text "$LOGIN" $ID_CONNECT)'"
  [ $((SECONDS - started)) -le 12 ] || fail "$fault: the sign-in took $((SECONDS - started)) s"
  status=$(drv text "$LOGIN" $ID_STATUS)
  accepted=${accepted//@HP@/$hp}
  accepted=${accepted//@REASON@/$reason}
  local rest=$accepted
  while :; do
    message=${rest%%~*}
    [ "$status" = "Connection failed."$'\r\n\r\n'"$message" ] && return 0
    [ "$rest" = "$message" ] && break
    rest=${rest#*~}
  done
  shot "signin-${fault//[:=]/-}" "$LOGIN"
  fail "$fault: status reads '$(printf %q "$status")'"
}

# wait_view_failed WIN WHAT: the status label reads the failure text, or the same after a cut connection.
wait_view_failed() {
  local got _
  for _ in $(seq 1 75); do
    got=$(drv text "$1" $VIEW_STATUS)
    [ "$got" = "$VIEW_FAILED_TEXT" ] || [ "$got" = "$VIEW_UNREACHED_TEXT" ] && return 0
    sleep 0.2
  done
  fail "$2: status reads '$got'"
}

# One row of SESSION_FAULTS for the view: the frame's Refresh reloads the active "Interfaces" view.
view_fault_row() {
  local fault=$1 expected=$2 win before started comment
  win=$(view_win Interfaces)
  if [ "$expected" = rows ]; then
    comment="reloaded under $fault"
    set_interface_comment $FAULT_COMMENT_INTERFACE "$comment" || fail "interfaces:$fault: the simulator did not take the comment"
    list_rows "$win" $VIEW_LIST | grep -qF -- "$comment" && fail "interfaces:$fault: the comment shows before the Refresh"
  fi
  sim_fault "clear,interfaces:$fault" || fail "interfaces:$fault: the simulator refused it"
  before=$(log_lines)
  started=$SECONDS
  click_control "$FRAME" 203 || fail "no Refresh button in the frame"
  wait_fault_requests "$before" interfaces 1 15 || fail "interfaces:$fault: no request reached the simulator"
  # The drv calls wait until the window has finished handling the answer.
  if [ "$expected" = failed ] || [ "$expected" = timed-out ]; then
    if [ "$expected" = timed-out ]; then
      wait_status "$win" "$VIEW_TIMED_OUT_TEXT"
    else
      wait_view_failed "$win" "interfaces:$fault"
    fi
    [ "$(list_count "$win" $VIEW_LIST)" -eq 0 ] || fail "interfaces:$fault: rows left after a failed load"
    [ "$fault" = "delay=8500" ] && shot "view-timed-out" "$FRAME"
  else
    drv text "$win" $VIEW_STATUS >/dev/null
    wait_list_row "$win" $VIEW_LIST "$comment" 15 ||
      fail "interfaces:$fault: the list lacks the comment '$comment' set before the Refresh"
    # The simulator itself answers our own check unfaulted.
    sim_fault clear
    check_rows interfaces "$win"
  fi
  [ $((SECONDS - started)) -le 14 ] || fail "interfaces:$fault: the load took $((SECONDS - started)) s"
}

# One row of SESSION_FAULTS for the status poll.
poll_fault_row() {
  local fault=$1 expected=$2 before held now _
  [ "$expected" = - ] && return 0
  sim_fault "clear,telemetry:$fault" || fail "telemetry:$fault: the simulator refused it"
  before=$(log_lines)
  if [ "$expected" = moves ]; then
    held=$(frame_status_text)
    now=$(wait_status_line 10 "$held") || fail "telemetry:$fault: the status line stood at '$now'"
    [ "$(fault_requests "$before" telemetry)" -ge 1 ] || fail "telemetry:$fault: the line moved without a request"
    return 0
  fi
  # The first request may have been read before the fault; the second was not.
  wait_fault_requests "$before" telemetry 2 20 || fail "telemetry:$fault: the poll stopped"
  sleep 0.3
  held=$(frame_status_text)
  [[ $held =~ $STATUS_RE ]] || fail "telemetry:$fault: the status line reads '$held'"
  wait_fault_requests "$before" telemetry 3 20 || fail "telemetry:$fault: the poll stopped after a failed answer"
  sleep 0.3
  now=$(frame_status_text)
  [ "$now" = "$held" ] || fail "telemetry:$fault: the status line changed to '$now'"
}

# pane_text WIN: the terminal pane's whole text, its final line break kept.
pane_text() {
  local text
  text=$(drv text "$1" $TERMINAL_PANE && printf x)
  printf '%s' "${text%x}"
}

# One row of TERMINAL_FAULTS: "New Terminal", its pane once the connection has ended or failed.
terminal_fault_row() {
  local fault=$1 expected=$SESSION_CLOSED_TEXT win pane _
  [ "$2" = refused ] && expected=$PTY_FAILED_TEXT
  win=$(view_win Terminal)
  sim_fault "clear,$fault" || fail "$fault: the simulator refused it"
  click_tree_item "New Terminal" || fail "no New Terminal row"
  drv wait "$win" 15000 >/dev/null || fail "$fault: no Terminal view"
  for _ in $(seq 1 50); do
    pane=$(pane_text "$win" && printf x)
    pane=${pane%x}
    [ "$pane" = "$expected" ] && break
    sleep 0.2
  done
  [ "$pane" = "$expected" ] || fail "$fault: the terminal reads '$(printf %q "$pane")'"
  if [ "$fault" = ws:ws-close ]; then
    shot "terminal-closed" "$FRAME"
    # An ended session takes no more keys: typing leaves the pane as it is.
    click_control "$win" $TERMINAL_PANE
    xdotool type --delay 25 "ls"
    xdotool key Return BackSpace
    sleep 0.5
    pane=$(pane_text "$win" && printf x)
    [ "${pane%x}" = "$expected" ] || fail "$fault: typing changed the ended terminal"
  fi
  [ "$fault" = ws:delay=8500 ] && shot "terminal-failed" "$FRAME"
  close_all_views
}

case_faults() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  local reason
  reason=$(curl -s --max-time 5 -X POST --data '{"username":"admin","password":"not-the-password"}' \
    "$(sim_url)/cgi-bin/tes-quillet-api?action=login" | json_field error) || fail "no refusal text from the simulator"
  make_trust_bundle "$WORK/bundle.crt"
  start_case_client "$WORK/bundle.crt"
  fill_login "localhost:$HTTPS_PORT" "$E2E_USER" "wrong-$E2E_PASS"

  local row
  local -a f
  for row in "${SIGNIN_FAULTS[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    signin_fault_row "${f[0]}" "${f[1]}" "localhost:$HTTPS_PORT" "$reason"
  done
  shot "signin-last-fault" "$LOGIN"
  expect_client_alive "sign-in faults" "$LOGIN"

  # The status is not the answer: a 503 carrying the token signs in (plain HTTP, so the poll and
  # the live terminal run).
  sim_fault "clear,login:status=503"
  sign_in_http
  sim_fault clear
  wait_status_line 10 >/dev/null || fail "no telemetry in the status line"

  for row in "${SESSION_FAULTS[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    view_fault_row "${f[0]}" "${f[1]}"
    poll_fault_row "${f[0]}" "${f[2]}"
  done
  sim_fault clear
  shot "session-faults-done" "$FRAME"
  expect_client_alive "view and poll faults"
  wait_status_line 10 "$(frame_status_text)" >/dev/null || fail "the status line did not recover"
  check_rows interfaces "$(view_win Interfaces)"
  set_interface_comment $FAULT_COMMENT_INTERFACE "" || fail "the simulator did not take back the comment"

  for row in "${TERMINAL_FAULTS[@]}"; do
    IFS='|' read -r -a f <<<"$row"
    terminal_fault_row "${f[0]}" "${f[1]}"
  done
  sim_fault clear
  # A healthy session afterwards: the router's prompt arrives.
  click_tree_item "New Terminal" || fail "no New Terminal row"
  drv wait-text "$(view_win Terminal)" $TERMINAL_PANE "] > " 10000 >/dev/null || fail "no prompt in a healthy terminal"
  expect_client_alive "terminal faults"
  grep -qi -e 'unhandled' -e 'page fault' "$ART/$CASE.wine.log" && fail "the client's log shows a crash"
  close_and_expect_exit "$FRAME"
}
