# shellcheck shell=bash
# The terminal as a person uses it: a live session over the router's terminal service (signed in
# with unencrypted services allowed), and the command console of an HTTPS session.
ALL_CASES+=(terminal terminal-console)

ID_TERMINAL_OUTPUT=610 ID_TERMINAL_RUN=612
TERMINAL_PROMPT='[admin@tessaly-office] > '

# terminal_text: the output pane of the open "Terminal" view.
terminal_text() { drv text "$(view_win Terminal)" $ID_TERMINAL_OUTPUT; }

# wait_terminal TEXT: waits (10 s) until the output pane contains TEXT (line breaks as CR LF).
wait_terminal() {
  local _
  for _ in $(seq 1 50); do
    [[ "$(terminal_text)" == *"$1"* ]] && return 0
    sleep 0.2
  done
  fail "the terminal never showed '$1'; it reads: $(terminal_text | tr '\r\n' '|')"
}

case_terminal() {
  sim_fault clear || fail "could not clear the simulator's faults"
  start_case_client
  sign_in_http
  local win before
  win=$(view_win Terminal)
  before=$(log_lines)
  click_tree_item "New Terminal" || fail "no New Terminal row"
  drv wait "$win" 15000 >/dev/null || fail "no Terminal view; open: $(open_views | cut -f2 | tr '\n' '|')"
  wait_terminal "$TERMINAL_PROMPT"
  # Typing goes straight to the router: the row click leaves the keyboard in the output pane.
  drv state "$win" $ID_TERMINAL_OUTPUT | grep -q 'focused=1' ||
    fail "the output pane does not have the keyboard (the tree: $(drv state "$FRAME" $FRAME_TREE))"

  xdotool type --delay 40 "/system identity print"
  xdotool key Return
  wait_terminal "name: tessaly-office"
  xdotool type --delay 40 "/ip address print"
  xdotool key Return
  wait_terminal "203.0.113.10"
  shot "live" "$FRAME"

  xdotool type --delay 40 "exit"
  xdotool key Return
  wait_terminal $'logout\r\n\r\n[Session closed]\r'
  local ended
  ended=$(terminal_text)
  xdotool type --delay 40 "more"
  xdotool key Return
  sleep 0.5
  [ "$(terminal_text)" = "$ended" ] || fail "typing after the session closed changed the pane"
  shot "closed" "$FRAME"
  tail -n +"$((before + 1))" "$WORK/sim/requests.log" | grep '"action":"ws"' | grep -q '"status":101' ||
    fail "the simulator logged no accepted terminal session"
  close_and_expect_exit "$FRAME"
}

case_terminal_console() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  sign_in
  local win before
  win=$(view_win Terminal)
  before=$(log_lines)
  open_from_menu System "Console (Terminal)" || fail "could not choose Console (Terminal)"
  drv wait "$win" 15000 >/dev/null || fail "no Terminal view; open: $(open_views | cut -f2 | tr '\n' '|')"
  # (The shell drops the final line feed of what it reads.)
  [ "$(terminal_text)" = $'Router command console. Enter /help for supported commands.\r' ] ||
    fail "the console starts with: $(terminal_text | tr '\r\n' '|')"
  # The command line has the keyboard; Run sends what it holds.
  xdotool type --delay 40 "/help"
  click_control "$win" $ID_TERMINAL_RUN || fail "no Run button"
  wait_terminal $'> /help\r\nCommands:\r\n'
  tail -n +"$((before + 1))" "$WORK/sim/requests.log" | grep '"action":"terminal"' | grep -qF '"body":{"cmd":"/help"}' ||
    fail "the simulator did not get /help as the command"
  # Enter runs the next one.
  xdotool type --delay 40 "/system identity print"
  xdotool key Return
  wait_terminal $'> /system identity print\r\n  name: tessaly-office\r\n'
  shot "console" "$FRAME"
  close_and_expect_exit "$FRAME"
}
