# shellcheck shell=bash
# A router that answers every action late, used as a person would: views open at once and say
# they are loading, the tree, the menus and the find boxes keep working meanwhile, a view closed
# mid-load goes quietly, the others fill; and closing the frame with loads still out ends the
# client at once.

ALL_CASES+=(slow)
CASE_LIMITS[slow]=180

SLOW_MS=3000

# expect_answering WHAT: the frame answers the driver at once (its window thread is free).
expect_answering() {
  local started
  started=$(date +%s%N)
  DRV_TIMEOUT=5 drv wait "$FRAME" 0 >/dev/null || fail "$1: the frame does not answer"
  local took=$((($(date +%s%N) - started) / 1000000))
  [ "$took" -le 1000 ] || fail "$1: the frame took $took ms to answer"
}

case_slow() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  sign_in
  local routes users files _
  routes=$(view_win "IP Routes")
  users=$(view_win Users)
  files=$(view_win Files)
  close_all_views
  sim_fault "*:delay=$SLOW_MS" || fail "the simulator refused the delay"

  open_from_menu IP Routes || fail "could not open IP Routes"
  drv wait "$routes" 5000 >/dev/null || fail "IP Routes did not open at once"
  [ "$(drv text "$routes" $VIEW_STATUS)" = "Loading..." ] || fail "IP Routes reads '$(drv text "$routes" $VIEW_STATUS)' while it loads"
  shot "loading"
  expect_answering "IP Routes loading"
  open_from_menu System Users || fail "could not open Users"
  drv wait "$users" 5000 >/dev/null || fail "Users did not open at once"
  click_tree_item Files || fail "no Files row"
  drv wait "$files" 5000 >/dev/null || fail "Files did not open at once"
  expect_answering "three views loading"
  # Typing in a find box while the rows are still on their way.
  raise_view "$routes" || fail "no IP Routes window to raise"
  type_into "$routes" $VIEW_FIND "ether"
  [ "$(drv text "$routes" $VIEW_FIND)" = ether ] || fail "the find box did not take the text while loading"
  drv close "$users" || fail "could not close Users"
  drv gone "$users" 5000 || fail "Users stayed open while it loaded"
  expect_answering "a view closed mid-load"

  # The two left fill when their answers come; the find text applies to the new rows.
  sim_fault clear
  raise_view "$routes" || fail "no IP Routes window to raise"
  type_into "$routes" $VIEW_FIND ""
  check_rows routes "$routes"
  check_rows files "$files"
  [ "$(open_views | wc -l)" -eq 2 ] || fail "open views: $(open_views | cut -f2 | tr '\n' '|')"
  shot "filled"

  # Closing the frame while three loads wait on the router: the client ends at once, exit code 0.
  sim_fault "*:delay=20000" || fail "the simulator refused the delay"
  raise_view "$routes" || fail "no IP Routes window to raise"
  click_control "$routes" $VIEW_REFRESH
  raise_view "$files" || fail "no Files window to raise"
  click_control "$files" $VIEW_REFRESH
  open_from_menu IP ARP || fail "could not open ARP"
  drv wait "$(view_win ARP)" 5000 >/dev/null || fail "ARP did not open at once"
  [ "$(drv text "$(view_win ARP)" $VIEW_STATUS)" = "Loading..." ] || fail "ARP does not say it is loading"
  local started took rc
  started=$(date +%s%N)
  drv close "$FRAME" || fail "nothing to close: $FRAME"
  client_wait_exit 15
  rc=$?
  took=$((($(date +%s%N) - started) / 1000000))
  sim_fault clear
  [ $rc -eq 0 ] || fail "client exit code $rc after closing the frame with loads out"
  echo "  the client ended $took ms after its frame was closed with three loads out"
  [ "$took" -le 2000 ] || fail "the client took $took ms to end with loads out"
}
