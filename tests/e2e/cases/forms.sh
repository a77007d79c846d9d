# Record forms, the interface comment and the Files view, driven as a person would: "+ New" and
# the prompt, Remove with its question, the open and save dialogs; what reached the router is read
# back from the simulator's request log. Every record and file added here is removed again.
# shellcheck shell=bash

ALL_CASES+=(forms-records forms-prompt forms-files)
# Each signs in and walks a few dialogs; a loaded machine needs more than the default.
CASE_LIMITS+=([forms-records]=180 [forms-files]=180)

PROMPT=TesPromptClass
PROMPT_EDIT=700 # the first field; the next ones follow
PROMPT_NOTE=699 # the reason a refused form came back
ID_OK=1 ID_CANCEL=2
VIEW_ADD=602 VIEW_REMOVE=603 VIEW_UPLOAD=605 VIEW_DOWNLOAD=606 VIEW_RESTORE=607 VIEW_COMMENT=613
FRAME_CLOSE_ALL=206
SAVE_NAME_FIELD=1148 # the file name box of the common save dialog (cmb13)

# requests_since LINE ACTION: the logged requests of ACTION after line LINE of the request log.
requests_since() {
  tail -n +"$(($1 + 1))" "$WORK/sim/requests.log" 2>/dev/null | grep -F "\"action\":\"$2\"" || true
}

# expect_request LINE ACTION BODY: exactly one ACTION request after LINE, and its body is BODY: the
# same members and values (the log keeps them as JSON) and the same length, so nothing was added,
# dropped or spaced. The line is logged as the exchange ends: allow it a moment.
expect_request() {
  local got problem _
  for _ in $(seq 1 20); do
    got=$(requests_since "$1" "$2")
    [ -n "$got" ] && break
    sleep 0.25
  done
  problem=$("$E2E_PYTHON" -c '
import json, sys
lines = [json.loads(l) for l in sys.argv[1].splitlines() if l]
want = sys.argv[2]
if len(lines) != 1:
    sys.exit("%d requests" % len(lines))
got = lines[0]
if got.get("body") != json.loads(want) or got.get("body_bytes") != len(want.encode()):
    sys.exit("body %s (%s bytes), expected %s" % (json.dumps(got.get("body")), got.get("body_bytes"), want))
' "$got" "$3" 2>&1) || fail "$2: $problem"
}

# expect_no_request LINE ACTION: nothing of ACTION reached the router after LINE.
expect_no_request() {
  sleep 0.5
  [ -z "$(requests_since "$1" "$2")" ] || fail "$2 was sent: $(requests_since "$1" "$2" | head -1)"
}

# open_prompt WIN TITLE: clicks the view's "+ New" (or another button, third argument) and waits
# for the prompt TITLE; prints the prompt's driver name.
open_prompt() {
  click_control "$1" "${3:-$VIEW_ADD}" || fail "no button ${3:-$VIEW_ADD} in $1"
  drv wait "$PROMPT|$2" 10000 >/dev/null || fail "no prompt '$2'"
  printf '%s|%s' "$PROMPT" "$2"
}

# fill_prompt PROMPT VALUE...: types each value into its field, in order.
fill_prompt() {
  local win=$1 id=$PROMPT_EDIT value
  shift
  for value in "$@"; do
    type_into "$win" $id "$value" || fail "no field $id in $win"
    [ "$(drv text "$win" $id)" = "$value" ] || fail "field $id reads '$(drv text "$win" $id)' after typing '$value'"
    id=$((id + 1))
  done
}

# answer_box TITLE TEXT BUTTON: the message box TITLE shows TEXT; BUTTON closes it.
answer_box() {
  local box="#32770|$1" text
  drv wait "$box" 10000 >/dev/null || fail "no '$1' box"
  text=$(drv text "$box" $ID_MSGBOX_TEXT)
  [ "$text" = "$2" ] || fail "the '$1' box reads '$text', expected '$2'"
  click_control "$box" "$3" || fail "no button $3 in the '$1' box"
  drv gone "$box" 5000 || fail "the '$1' box stayed open"
}

# row_index WIN COLUMN TEXT: the index of the first shown row whose cell COLUMN (from 1) is TEXT.
row_index() {
  list_rows "$1" $VIEW_LIST | awk -F'\t' -v c="$2" -v t="$3" '$c == t { print NR - 1; found = 1; exit } END { exit !found }'
}

# select_row WIN COLUMN TEXT: clicks the row whose cell COLUMN is TEXT; prints its index.
select_row() {
  local index
  index=$(row_index "$1" "$2" "$3") || fail "no row '$3' in $1"
  drv ensure-visible "$1" $VIEW_LIST "$index" >/dev/null
  click_list_item "$1" $VIEW_LIST "$index" || fail "could not click row '$3'"
  [ "$(list_selected "$1" $VIEW_LIST)" = "$index" ] || fail "row '$3' is not selected after the click"
  printf '%s' "$index"
}

# wait_row_gone WIN COLUMN TEXT: waits (5 s) until no shown row has TEXT in cell COLUMN.
wait_row_gone() {
  local _
  for _ in $(seq 1 25); do
    row_index "$1" "$2" "$3" >/dev/null || return 0
    sleep 0.2
  done
  fail "row '$3' is still listed in $1"
}

# remove_selected WIN: Remove, then Yes to the question.
remove_selected() {
  click_control "$1" $VIEW_REMOVE || fail "no Remove button in $1"
  answer_box "Remove record" "Remove the selected router record?" $ID_YES
}

# The route and the address are documentation ranges that the simulator does not hold.
ROUTE_DST=198.51.100.0/24 ROUTE_GW=10.20.0.2 ROUTE_METRIC=42
ADDRESS=192.0.2.1/24 ADDRESS_IF=ether3

# Routes and addresses through "+ New" and Remove, a refused add, and Remove under a find text and
# a sort.
case_forms_records() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  sign_in
  open_from_menu IP Routes || fail "could not open IP Routes"
  local win mark form
  win=$(view_win "IP Routes")
  drv wait "$win" 15000 >/dev/null || fail "no IP Routes view"
  row_index "$win" 1 "$ROUTE_DST" >/dev/null && fail "the simulator already holds $ROUTE_DST"

  # A route; the empty interface is sent as an empty text.
  form=$(open_prompt "$win" "Add router record")
  fill_prompt "$form" "$ROUTE_DST" "$ROUTE_GW" "" "$ROUTE_METRIC"
  shot "new-route" "$FRAME"
  cp "$ART/$CASE-$STEP-new-route.png" "$ART/form-new-route.png"
  mark=$(log_lines)
  xdotool key Return
  drv gone "$form" 5000 || fail "the prompt stayed open after Enter"
  expect_request "$mark" ip_route_add "{\"dst\":\"$ROUTE_DST\",\"gateway\":\"$ROUTE_GW\",\"interface\":\"\",\"metric\":\"$ROUTE_METRIC\"}"
  wait_list_row "$win" $VIEW_LIST "$ROUTE_DST" 5 || fail "$ROUTE_DST is not listed after the add"
  check_rows routes "$win"

  # The same route again: the router's reason, and the list stays as it was.
  local before
  before=$(list_rows "$win" $VIEW_LIST)
  form=$(open_prompt "$win" "Add router record")
  fill_prompt "$form" "$ROUTE_DST" "$ROUTE_GW" "" "$ROUTE_METRIC"
  click_control "$form" $ID_OK || fail "no OK button in the prompt"
  # The form opens again with what was typed and the router's reason above it; Cancel ends it.
  # The form that comes back has the same title: it is told apart by its note.
  local note _
  for _ in $(seq 1 50); do
    note=$(drv text "$form" $PROMPT_NOTE 2>/dev/null)
    [ -n "$note" ] && break
    sleep 0.2
  done
  [ "$note" = "this route already exists" ] || fail "the reopened form's note reads '$note'"
  [ "$(drv text "$form" $PROMPT_EDIT)" = "$ROUTE_DST" ] || fail "the reopened form lost the destination"
  shot "refused-add" "$form"
  click_control "$form" $ID_CANCEL || fail "no Cancel button in the prompt"
  drv gone "$form" 5000 || fail "Cancel left the form open"
  [ "$(list_rows "$win" $VIEW_LIST)" = "$before" ] || fail "the list changed after a refused add"

  # An address on the Addresses tab of the same window.
  click_tab_text "$win" $VIEW_TABS Addresses || fail "no Addresses tab"
  form=$(open_prompt "$win" "Add router record")
  fill_prompt "$form" "$ADDRESS" "$ADDRESS_IF"
  mark=$(log_lines)
  xdotool key Return
  expect_request "$mark" ip_addr_add "{\"address\":\"$ADDRESS\",\"interface\":\"$ADDRESS_IF\"}"
  wait_list_row "$win" $VIEW_LIST "$ADDRESS" 5 || fail "$ADDRESS is not listed after the add"
  check_rows addresses "$win"

  # No to the question sends nothing; Yes removes the row the click chose.
  select_row "$win" 1 "$ADDRESS" >/dev/null
  mark=$(log_lines)
  click_control "$win" $VIEW_REMOVE || fail "no Remove button"
  answer_box "Remove record" "Remove the selected router record?" $ID_NO
  expect_no_request "$mark" ip_addr_del
  remove_selected "$win"
  expect_request "$mark" ip_addr_del "{\"address\":\"$ADDRESS\",\"interface\":\"$ADDRESS_IF\"}"
  wait_row_gone "$win" 1 "$ADDRESS"

  # Routes through the branch gateway, sorted by destination, newest last in the router's order:
  # the selected item must name the route it shows, not the one at its place in the load order.
  click_tab_text "$win" $VIEW_TABS Routes || fail "no Routes tab"
  type_into "$win" $VIEW_FIND "$ROUTE_GW"
  click_header_text "$win" $VIEW_LIST "Dst. Address" || fail "no Dst. Address column"
  # Apart by more than the double-click time, or the header takes the second as a double-click.
  sleep 0.7
  click_header_text "$win" $VIEW_LIST "Dst. Address" || fail "no Dst. Address column"
  local shown index _
  shown=$(list_count "$win" $VIEW_LIST)
  [ "$shown" -gt 1 ] || fail "only $shown routes through $ROUTE_GW"
  # The driver's reads can overtake the clicks still queued for the list: wait for the sort.
  for _ in $(seq 1 25); do
    index=$(row_index "$win" 1 "$ROUTE_DST") || fail "no row '$ROUTE_DST' in $win"
    [ "$index" != $((shown - 1)) ] && break
    sleep 0.2
  done
  [ "$index" != $((shown - 1)) ] || fail "the sort left $ROUTE_DST last, where the load order has it"
  index=$(select_row "$win" 1 "$ROUTE_DST")
  shot "remove-filtered-sorted" "$FRAME"
  mark=$(log_lines)
  remove_selected "$win"
  expect_request "$mark" ip_route_del "{\"dst\":\"$ROUTE_DST\",\"gateway\":\"$ROUTE_GW\"}"
  wait_row_gone "$win" 1 "$ROUTE_DST"
  [ "$(list_count "$win" $VIEW_LIST)" = $((shown - 1)) ] || fail "$(list_count "$win" $VIEW_LIST) routes left of $shown"
  type_into "$win" $VIEW_FIND ""
  # A tab change drops the sort: the router's order again, without the route.
  click_tab_text "$win" $VIEW_TABS Addresses || fail "no Addresses tab"
  click_tab_text "$win" $VIEW_TABS Routes || fail "no Routes tab"
  check_rows routes "$win"
  close_and_expect_exit "$FRAME"
}

# The interface comment, and Close All while a "+ New" prompt waits.
case_forms_prompt() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  sign_in
  forms_interface_comment
  forms_close_all_under_prompt
  close_and_expect_exit "$FRAME"
}

# The comment of an interface through its prompt, prefilled with what the list shows; a second
# round trip puts the old comment back. In the Interfaces view shown after sign-in.
forms_interface_comment() {
  local win name=ether4 old new='e2e "quoted" \ comment' form mark index
  win=$(view_win Interfaces)
  drv wait "$win" 5000 >/dev/null || fail "no Interfaces view"
  index=$(select_row "$win" 2 "$name")
  old=$(list_rows "$win" $VIEW_LIST "$index" 1 | cut -f10)
  [ -n "$old" ] || fail "$name has no comment to prefill the prompt with"
  for step in "$new" "$old"; do
    form=$(open_prompt "$win" "Interface comment" $VIEW_COMMENT)
    local shown
    shown=$(drv text "$form" $PROMPT_EDIT)
    [ "$shown" = "$(list_rows "$win" $VIEW_LIST "$index" 1 | cut -f10)" ] || fail "the comment prompt shows '$shown'"
    fill_prompt "$form" "$step"
    mark=$(log_lines)
    xdotool key Return
    expect_request "$mark" if_comment "$("$E2E_PYTHON" -c 'import json, sys; print(json.dumps({"name": sys.argv[1], "comment": sys.argv[2]}, separators=(",", ":")))' "$name" "$step")"
    local _ got
    for _ in $(seq 1 25); do
      got=$(list_rows "$win" $VIEW_LIST "$(row_index "$win" 2 "$name")" 1 | cut -f10)
      [ "$got" = "$step" ] && break
      sleep 0.2
    done
    [ "$got" = "$step" ] || fail "the comment of $name reads '$got' after setting '$step'"
    index=$(select_row "$win" 2 "$name")
  done
}

# With a "+ New" prompt waiting, the frame takes no clicks; a Close All posted to it anyway closes
# the views, and the prompt's OK then sends nothing. The client keeps running and opens views.
forms_close_all_under_prompt() {
  open_from_menu IP Routes || fail "could not open IP Routes"
  local win form mark views
  win=$(view_win "IP Routes")
  drv wait "$win" 15000 >/dev/null || fail "no IP Routes view"
  form=$(open_prompt "$win" "Add router record")
  fill_prompt "$form" "$ROUTE_DST" "$ROUTE_GW"
  mark=$(log_lines)
  views=$(open_views | wc -l)
  click_control "$FRAME" $FRAME_CLOSE_ALL
  [ "$(open_views | wc -l)" = "$views" ] || fail "Close All was clicked through the prompt"
  drv wait "$form" 0 >/dev/null || fail "the prompt closed with the click on Close All"
  send_command "$FRAME" $FRAME_CLOSE_ALL
  local _
  for _ in $(seq 1 25); do
    [ -z "$(open_views)" ] && break
    sleep 0.2
  done
  [ -z "$(open_views)" ] || fail "the posted Close All left: $(open_views | cut -f2 | tr '\n' '|')"
  drv wait "$form" 0 >/dev/null || fail "the prompt went with the views"
  click_control "$form" $ID_OK || fail "no OK button in the prompt"
  drv gone "$form" 5000 || fail "the prompt stayed open after OK"
  expect_no_request "$mark" ip_route_add
  kill -0 "$CLIENT_PID" 2>/dev/null || fail "the client ended"
  open_from_menu IP Routes || fail "the frame did not open IP Routes after Close All"
  drv wait "$win" 15000 >/dev/null || fail "no IP Routes view after Close All"
  check_rows routes "$win"
}

# winpath PATH: the Windows name of a Linux path (Wine's drive Z: is /).
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# file_dialog TITLE PATH: in the open or save dialog TITLE, types the full path and presses Enter.
file_dialog() {
  local box="#32770|$1"
  drv wait "$box" 15000 >/dev/null || fail "no '$1' dialog"
  sleep 0.5
  xdotool key --delay 40 ctrl+a BackSpace
  xdotool type --delay 20 -- "$(winpath "$2")"
  xdotool key Return
  drv gone "$box" 10000 || fail "the '$1' dialog stayed open"
}

# sim_api ACTION BODY: one call to the simulator with our own token (what another operator would do).
sim_api() {
  curl -s --max-time 10 -H "Authorization: Bearer $SIM_TOKEN" -H 'Content-Type: application/json' \
    --data "$2" "$(sim_url)/cgi-bin/tes-quillet-api?action=$1"
}

UPLOAD_NAME=e2e-upload.bin
EVIL_NAME='..\..\evil.bat'
BACKUP=/storage/backups/tessaly-office-weekly.backup

# The Files view: a file chosen in the open dialog goes up and comes back byte for byte through
# the save dialog; a name the router gives as a path lands as a plain name in the chosen folder;
# a backup is restored after the question; Remove takes the uploaded file away again.
case_forms_files() {
  sim_login "$E2E_USER" "$E2E_PASS" || fail "no token from the simulator"
  local files=$WORK/files
  mkdir -p "$files/up" "$files/down/a/b"
  # Every byte value, and a few more.
  "$E2E_PYTHON" -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 7 + b"\r\n\x1a end")' >"$files/up/$UPLOAD_NAME"
  sign_in
  click_tree_item Files || fail "no Files row"
  local win mark index
  win=$(view_win Files)
  drv wait "$win" 15000 >/dev/null || fail "no Files view"
  row_index "$win" 1 "$UPLOAD_NAME" >/dev/null && fail "the simulator already holds $UPLOAD_NAME"

  mark=$(log_lines)
  click_control "$win" $VIEW_UPLOAD || fail "no Upload button"
  file_dialog Open "$files/up/$UPLOAD_NAME"
  expect_request "$mark" file_upload "{\"name\":\"$UPLOAD_NAME\",\"content_b64\":\"$(base64 -w0 "$files/up/$UPLOAD_NAME")\"}"
  wait_list_row "$win" $VIEW_LIST "$UPLOAD_NAME" 5 || fail "$UPLOAD_NAME is not listed after the upload"
  check_rows files "$win"
  index=$(select_row "$win" 1 "$UPLOAD_NAME")
  shot "files-view" "$FRAME"
  cp "$ART/$CASE-$STEP-files-view.png" "$ART/files-view.png"

  # Back through the save dialog, which proposes the router's name.
  click_control "$win" $VIEW_DOWNLOAD || fail "no Download button"
  drv wait "#32770|Save As" 15000 >/dev/null || fail "no 'Save As' dialog"
  file_dialog "Save As" "$files/down/a/b/copy.bin"
  local _
  for _ in $(seq 1 25); do [ -f "$files/down/a/b/copy.bin" ] && break; sleep 0.2; done
  cmp "$files/up/$UPLOAD_NAME" "$files/down/a/b/copy.bin" || fail "the downloaded copy differs from the uploaded file"

  # The router names a file "..\..\evil.bat": the dialog proposes evil.bat in the folder it shows
  # (the one chosen last), and Enter writes it there and nowhere else.
  sim_api file_upload "{\"name\":\"${EVIL_NAME//\\/\\\\}\",\"content_b64\":\"QGVjaG8gb2ZmDQo=\"}" | grep -q '"ok":true' ||
    fail "the simulator did not take a file named $EVIL_NAME"
  click_control "$win" $VIEW_REFRESH || fail "no Refresh button"
  wait_list_row "$win" $VIEW_LIST "$EVIL_NAME" 5 || fail "$EVIL_NAME is not listed"
  select_row "$win" 1 "$EVIL_NAME" >/dev/null
  touch "$files/before-evil"
  click_control "$win" $VIEW_DOWNLOAD || fail "no Download button"
  drv wait "#32770|Save As" 15000 >/dev/null || fail "no 'Save As' dialog for $EVIL_NAME"
  local proposed
  proposed=$(drv wait-text "#32770|Save As" $SAVE_NAME_FIELD evil 5000)
  [ "$proposed" = evil.bat ] || fail "the save dialog proposes '$proposed'"
  shot "save-evil" "#32770|Save As"
  xdotool key Return
  drv gone "#32770|Save As" 10000 || fail "the 'Save As' dialog stayed open"
  for _ in $(seq 1 25); do [ -f "$files/down/a/b/evil.bat" ] && break; sleep 0.2; done
  [ "$(cat "$files/down/a/b/evil.bat" 2>/dev/null)" = $'@echo off\r' ] || fail "evil.bat is not in the chosen folder"
  local stray
  # Only what this download wrote: the Wine prefix copies may hold older files of that name.
  stray=$(find "$WORK" -iname '*evil*' -newer "$files/before-evil" ! -path "$files/down/a/b/evil.bat")
  [ -z "$stray" ] || fail "written outside the chosen folder: $stray"
  [ "$(ls "$files/down/a/b" | tr '\n' ' ')" = "copy.bin evil.bat " ] || fail "the folder holds: $(ls "$files/down/a/b")"

  # Restore asks first and sends reboot as a JSON boolean.
  select_row "$win" 1 "${BACKUP##*/}" >/dev/null
  mark=$(log_lines)
  click_control "$win" $VIEW_RESTORE || fail "no Restore button"
  answer_box "Restore backup" "Restore backup $BACKUP and reboot router?" $ID_YES
  drv wait "#32770|Restore" 10000 >/dev/null || fail "no 'Restore' box"
  local text
  text=$(drv text "#32770|Restore" $ID_MSGBOX_TEXT)
  [[ $text == "Backup restored "*" router rebooting." ]] || fail "the 'Restore' box reads '$text'"
  click_control "#32770|Restore" $ID_OK
  expect_request "$mark" file_restore "{\"path\":\"$BACKUP\",\"reboot\":true}"

  # Cleaning up through the view: Remove with its question.
  select_row "$win" 1 "$UPLOAD_NAME" >/dev/null
  mark=$(log_lines)
  remove_selected "$win"
  expect_request "$mark" file_delete "{\"path\":\"/storage/$UPLOAD_NAME\"}"
  wait_row_gone "$win" 1 "$UPLOAD_NAME"
  select_row "$win" 1 "$EVIL_NAME" >/dev/null
  remove_selected "$win"
  wait_row_gone "$win" 1 "$EVIL_NAME"
  close_and_expect_exit "$FRAME"
}
