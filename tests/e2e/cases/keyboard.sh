# shellcheck shell=bash
# The whole way by keyboard alone: sign in, open a view from the navigation tree, find, sort by a
# column, and Switch Router back to the login window, which starts in Password.
ALL_CASES+=(keyboard-walk)
CASE_LIMITS+=([keyboard-walk]=180)

# expect_focus WIN ID WHAT: the control ID of WIN has the keyboard (a few tries: keys take a moment).
expect_focus() {
  local _
  for _ in $(seq 1 15); do
    drv state "$1" "$2" | grep -q 'focused=1' && return 0
    sleep 0.2
  done
  fail "the keyboard is not in $3"
}

case_keyboard_walk() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  make_trust_bundle "$WORK/bundle.crt"
  start_case_client "$WORK/bundle.crt"
  expect_focus "$LOGIN" $ID_ADDRESS "the address field at start"
  xdotool type --delay 25 -- "localhost:$HTTPS_PORT"
  xdotool key Tab
  xdotool type --delay 25 -- "$E2E_USER"
  xdotool key Tab
  expect_focus "$LOGIN" $ID_PASSWORD "Password after two Tabs"
  xdotool type --delay 25 -- "$E2E_PASS"
  shot "login-typed" "$LOGIN"
  xdotool key Return
  expect_frame "$E2E_USER@localhost - Tessaly Desktop"
  shot "signed-in" "$FRAME"

  # From the maximized Interfaces view's list: Shift+Tab to its find box, again to the tree.
  local first
  first=$(view_win Interfaces)
  expect_focus "$first" $VIEW_LIST "the first view's list"
  xdotool key shift+Tab
  expect_focus "$first" $VIEW_FIND "the find box"
  xdotool key shift+Tab
  expect_focus "$FRAME" $FRAME_TREE "the navigation tree"
  # "IP" is the tree's ninth row, "Routes" the eighth item of its menu.
  xdotool key --delay 60 Home Down Down Down Down Down Down Down Down Return
  drv wait "$POPUP_MENU" 5000 >/dev/null || fail "Enter on IP opened no menu"
  shot "ip-menu"
  xdotool key --delay 60 Down Down Down Down Down Down Down Down Return
  local win full=$WORK/keyboard-routes.list
  win=$(view_win "IP Routes")
  drv wait "$win" 15000 >/dev/null || fail "no IP Routes view from the menu"
  check_rows routes "$win"
  drv list "$win" $VIEW_LIST >"$full"
  expect_focus "$win" $VIEW_LIST "the new view's list"

  # Find: Ctrl+F, a text, Down to the list with the text kept.
  xdotool key ctrl+f
  expect_focus "$win" $VIEW_FIND "the find box after Ctrl+F"
  xdotool type --delay 25 ETHER
  xdotool key Down
  expect_focus "$win" $VIEW_LIST "the list after Down"
  [ "$(drv text "$win" $VIEW_FIND)" = ETHER ] || fail "the find text reads '$(drv text "$win" $VIEW_FIND)'"
  wait_list "$win" filtered ETHER "$full"
  shot "found" "$FRAME"

  # Escape back to the find box, the text cleared, then sort by Protocol: ascending, then reversed.
  xdotool key Escape
  expect_focus "$win" $VIEW_FIND "the find box after Escape"
  xdotool key --delay 40 End BackSpace BackSpace BackSpace BackSpace BackSpace Return
  expect_focus "$win" $VIEW_LIST "the list after Enter"
  wait_list "$win" filtered "" "$full"
  local place
  place=$(list_header "$win" $VIEW_LIST | tr '\t' '\n' | grep -nx Protocol | cut -d: -f1)
  [ -n "$place" ] && [ "$place" -le 9 ] || fail "no Protocol column within the first nine"
  xdotool key "ctrl+$place"
  wait_list "$win" sorted Protocol asc "$full"
  xdotool key "ctrl+$place"
  wait_list "$win" sorted Protocol desc "$full"
  shot "sorted-descending" "$FRAME"

  # Switch Router: the login window again with address and user kept, the keyboard in Password.
  xdotool key ctrl+shift+r
  drv wait "$LOGIN" 15000 >/dev/null || fail "Switch Router did not bring the login window back"
  expect_focus "$LOGIN" $ID_PASSWORD "Password after Switch Router"
  [ "$(drv text "$LOGIN" $ID_USER)" = "$E2E_USER" ] || fail "the user was not kept"
  shot "switched" "$LOGIN"
  close_and_expect_exit "$LOGIN"
}
