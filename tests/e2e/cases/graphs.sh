# shellcheck shell=bash
# Live graphs against the simulator's telemetry: a double-click on ether1 in Interfaces opens
# "Traffic: ether1", drawn from the status poll; after ten polls both curves show, in a light
# and a dark theme at 96 DPI and in a 144-DPI prefix.

ALL_CASES+=(graphs)
CASE_LIMITS[graphs]=240

GRAPH_RX=2563eb GRAPH_TX=ea580c

# curve_pixels FILE COLOUR: how many pixels of FILE have exactly COLOUR (six hex digits).
curve_pixels() {
  convert "$1" -fill black +opaque "#$2" -fill white -opaque "#$2" -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
}

# graph_session THEME-SHOT...: signs in with live values allowed, opens the graph of ether1 from
# the maximized Interfaces view and checks both curves after ten polls, shot in each theme given
# as "NAME|FILE" (the first is the theme already set).
graph_session() {
  sign_in_http

  local interfaces row graph
  interfaces=$(view_win Interfaces)
  wait_list_row "$interfaces" $VIEW_LIST ether1 15 || fail "no ether1 row in Interfaces"
  row=$(list_rows "$interfaces" $VIEW_LIST | grep -n -P '(^|\t)ether1(\t|$)' | head -1 | cut -d: -f1)
  [ -n "$row" ] || fail "no ether1 row in Interfaces"
  double_click_list_item "$interfaces" $VIEW_LIST $((row - 1)) || fail "could not double-click ether1"
  graph="$FRAME>$VIEW_CLASS|Traffic: ether1"
  drv wait "$graph" 5000 >/dev/null || fail "no 'Traffic: ether1' window after a double-click"
  sleep 25  # ten polls

  local theme name file png rx tx first=1
  for theme in "$@"; do
    IFS='|' read -r name file <<<"$theme"
    if [ $first = 0 ]; then
      settings_menu Theme "$name" || fail "could not choose the theme $name"
      sleep 1
    fi
    first=0
    shot "$file" "$graph"
    png=$(ls "$ART/$CASE-$STEP-$file.png")
    rx=$(curve_pixels "$png" $GRAPH_RX)
    tx=$(curve_pixels "$png" $GRAPH_TX)
    echo "  $file: Rx curve $rx pixels, Tx curve $tx pixels"
    [ "${rx:-0}" -ge 40 ] && [ "${tx:-0}" -ge 40 ] || fail "$file: the curves are missing (Rx $rx, Tx $tx pixels)"
  done
}

case_graphs() {
  start_case_client
  graph_session "Quillet Light|light-96" "Quillet Dark|dark-96"
  drv close "$FRAME" >/dev/null
  client_wait_exit 15 || fail "the client did not end after its frame closed"
  wine_stop

  # The same at 144 DPI, in a prefix of that scale.
  local prefix=$WORK/prefix-$CASE-144
  (wine_prefix 144 >/dev/null 2>&1) || fail "no 144-DPI prefix"
  rm -rf "$prefix"
  cp -a "$BUILD/wine144" "$prefix" || fail "could not copy the 144-DPI prefix"
  client_start "$prefix" "$ART/$CASE-144.wine.log" || fail "client did not start at 144 DPI"
  driver_start
  drv wait "$LOGIN" 30000 >/dev/null || fail "the login window did not appear at 144 DPI"
  sleep 0.5
  graph_session "Quillet Dark|dark-144" "Quillet Light|light-144"
}
