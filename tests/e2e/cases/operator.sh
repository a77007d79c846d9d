# shellcheck shell=bash
# What an operator keeps between sign-ins: IP Routes exported through the list's context menu and
# read back cell by cell against the simulator, a second sign-in chosen from the address pop-up,
# and a column widened by hand that comes back after a restart.

ALL_CASES+=(operator)
CASE_LIMITS[operator]=240

# csv_as_list FILE: the exported file in the driver's "list" form (a header line, then one
# tab-separated line per row), after checking the byte-order mark and the CR LF line ends.
csv_as_list() {
  "$E2E_PYTHON" - "$1" <<'PY'
import csv, io, sys
data = open(sys.argv[1], "rb").read()
if not data.startswith(b"\xef\xbb\xbf"):
    sys.exit("no byte-order mark")
if b"\n" in data.replace(b"\r\n", b"") or not data.endswith(b"\r\n"):
    sys.exit("a line ends without CR LF")
text = data[3:].decode("utf-8")
for row in csv.reader(io.StringIO(text, newline="")):
    print("\t".join(row))
PY
}

# header_x WIN COLUMN: the x of the centre of a header item.
header_x() { drv header-point "$1" $VIEW_LIST "$2" | cut -d' ' -f1; }

case_operator() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  sign_in
  local prefix=$WINEPREFIX routes
  routes=$(view_win "IP Routes")
  open_from_menu IP Routes || fail "could not open IP Routes"
  drv wait "$routes" 15000 >/dev/null || fail "no IP Routes view"
  check_rows routes "$routes"

  # Export CSV from the context menu (the context-menu key), into a file this run can read.
  click_list_item "$routes" $VIEW_LIST 0 || fail "no route to click"
  xdotool key Menu
  drv wait "$POPUP_MENU" 5000 >/dev/null || fail "no context menu on the list"
  local items
  items=$(menu_items | tr '\n' '|')
  [ "$items" = $'Copy Row\tCtrl+C|Copy All\tCtrl+Shift+C|-|Export CSV...|-|Refresh\tF5|' ] ||
    fail "context menu: $items"
  shot "context-menu"
  click_menu_item "Export CSV..." || fail "no Export CSV... item"
  drv wait '#32770|Export CSV' 10000 >/dev/null || fail "no save dialog"
  local proposed
  proposed=$(drv text '#32770|Export CSV' 1148 || drv text '#32770|Export CSV' 1152)
  [ "$proposed" = "localhost-IP Routes-$(date +%F).csv" ] || fail "the save dialog proposes '$proposed'"
  shot "export-dialog" '#32770|Export CSV'
  local out="$WORK/routes.csv"
  rm -f "$out"
  type_into '#32770|Export CSV' 1148 "Z:${out//\//\\}" 2>/dev/null || type_into '#32770|Export CSV' 1152 "Z:${out//\//\\}"
  xdotool key Return
  drv gone '#32770|Export CSV' 10000 || fail "the save dialog stayed open"
  local _
  for _ in $(seq 1 25); do [ -s "$out" ] && break; sleep 0.2; done
  [ -s "$out" ] || fail "no file written at $out"
  local problems
  problems=$(csv_as_list "$out" | sim_rows check routes 2>&1) || fail "the exported routes: $(tr '\n' ';' <<<"$problems")"
  [ "$(csv_as_list "$out" | wc -l)" -eq "$(($(list_count "$routes" $VIEW_LIST) + 1))" ] || fail "the file's rows differ in number from the list's"
  cp "$out" "$ART/$CASE-routes.csv"

  # Widen the first column by dragging its right edge; the header's second item moves with it.
  local before x y w h edge
  before=$(header_x "$routes" 1)
  read -r x y <<<"$(drv header-point "$routes" $VIEW_LIST 0)"
  read -r lx _ _ _ <<<"$(drv rect "$routes" $VIEW_LIST)"
  edge=$((2 * x - lx - 2))
  xdotool mousemove $((edge - 1)) "$y" mousedown 1 && sleep 0.2
  xdotool mousemove $((edge + 30)) "$y" && sleep 0.2
  xdotool mousemove $((edge + 60)) "$y" mouseup 1 && sleep 0.4
  local widened
  widened=$(header_x "$routes" 1)
  [ $((widened - before)) -ge 40 ] || fail "the drag did not widen the first column ($before -> $widened)"
  shot "widened" "$FRAME"

  # A second sign-in through Switch Router, chosen from the pop-up of recent routers.
  settings_menu "Disconnect / Switch Router" || fail "could not choose Disconnect / Switch Router"
  drv wait "$LOGIN" 30000 >/dev/null || fail "no login window after Disconnect / Switch Router"
  drv gone "$FRAME" 5000 || fail "the frame stayed open"
  grep -q '^routes=' <(tr -d '\r' <"$(settings_file "$prefix")") || fail "no remembered IP Routes columns in the settings"
  type_into "$LOGIN" $ID_ADDRESS "l"
  drv wait TesRecentPopup 5000 >/dev/null || fail "no pop-up of recent routers while typing"
  shot "recent-popup"
  xdotool key Down Return
  sleep 0.3
  [ "$(drv text "$LOGIN" $ID_ADDRESS)" = "localhost:$HTTPS_PORT" ] || fail "the pop-up filled '$(drv text "$LOGIN" $ID_ADDRESS)'"
  [ "$(drv text "$LOGIN" $ID_USER)" = "$E2E_USER" ] || fail "the pop-up filled the user '$(drv text "$LOGIN" $ID_USER)'"
  type_into "$LOGIN" $ID_PASSWORD "$E2E_PASS" || fail "no password field"
  xdotool key Return
  expect_frame "$E2E_USER@localhost - Tessaly Desktop"

  # After a restart the widened column is back.
  close_and_expect_exit "$FRAME"
  client_start "$prefix" "$ART/$CASE-restart.wine.log" "$WORK/bundle.crt" || fail "client did not start again"
  drv wait "$LOGIN" 30000 >/dev/null || fail "the login window did not appear after the restart"
  sleep 0.5
  [ "$(drv text "$LOGIN" $ID_ADDRESS)" = "localhost:$HTTPS_PORT" ] || fail "after the restart the address reads '$(drv text "$LOGIN" $ID_ADDRESS)'"
  type_into "$LOGIN" $ID_PASSWORD "$E2E_PASS" || fail "no password field"
  xdotool key Return
  expect_frame "$E2E_USER@localhost - Tessaly Desktop"
  open_from_menu IP Routes || fail "could not open IP Routes after the restart"
  drv wait "$routes" 15000 >/dev/null || fail "no IP Routes view after the restart"
  sleep 0.5
  # Widths are kept in whole 96-DPI pixels: above 96 DPI one of those is more than a pixel.
  local back slack=$(( ${E2E_DPI:-96} > 96 ? 1 : 0 ))
  back=$(header_x "$routes" 1)
  [ "$back" -ge $((widened - slack)) ] && [ "$back" -le $((widened + slack)) ] ||
    fail "after the restart the second header item is at $back, not $widened"
  shot "columns-after-restart" "$FRAME"
  close_and_expect_exit "$FRAME"
}
