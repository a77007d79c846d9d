# shellcheck shell=bash
# Hostile answers through the real client: 47 MB of commas as a routes table (the memory budget,
# not the time-out, refuses it, with the client staying small), and a terminal service that sends
# 200,000 tiny frames (the window keeps answering and closes at once).

ALL_CASES+=(floods)
CASE_LIMITS[floods]=180

# Resident memory the client may reach while it refuses the flood, in KiB.
FLOOD_MEMORY_LIMIT_KB=$((1024 * 1024))

case_floods() {
  start_case_client
  sign_in_http

  local pid routes started took peak
  pid=$(client_pid) || fail "no client process"
  sim_fault "ip:comma-flood" || fail "the simulator refused comma-flood"
  routes=$(view_win "IP Routes")
  started=$SECONDS
  open_from_menu IP Routes || fail "could not open IP Routes"
  drv wait "$routes" 5000 >/dev/null || fail "IP Routes did not open at once"
  wait_status "$routes" "Unable to load router data."
  took=$((SECONDS - started))
  [ "$(list_count "$routes" $VIEW_LIST)" -eq 0 ] || fail "rows shown from the comma flood"
  peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  echo "  comma flood refused after ${took} s; the client's peak resident memory $((peak / 1024)) MiB"
  [ "$peak" -lt $FLOOD_MEMORY_LIMIT_KB ] || fail "the client reached $((peak / 1024)) MiB refusing the flood"
  shot "comma-flood"
  sim_fault clear
  close_all_views

  # 200,000 one-byte frames, then the session goes on from its prompt.
  local terminal pane _
  sim_fault "ws:ws-flood" || fail "the simulator refused ws-flood"
  terminal=$(view_win Terminal)
  click_tree_item "New Terminal" || fail "no New Terminal row"
  drv wait "$terminal" 5000 >/dev/null || fail "no Terminal view"
  DRV_TIMEOUT=5 drv wait "$FRAME" 0 >/dev/null || fail "the frame does not answer during the flood"
  for _ in $(seq 1 100); do
    pane=$(drv text "$terminal" 610)
    [[ $pane == *"> " ]] && break
    sleep 0.2
  done
  [[ $pane == *"> " ]] || fail "the flooded terminal never showed its prompt: '${pane: -80}'"
  shot "ws-flood"
  started=$(date +%s%N)
  drv close "$terminal" || fail "could not close the terminal"
  drv gone "$terminal" 5000 || fail "the flooded terminal stayed open"
  took=$((($(date +%s%N) - started) / 1000000))
  echo "  the flooded terminal closed in $took ms"
  [ "$took" -le 1500 ] || fail "the flooded terminal took $took ms to close"
  sim_fault clear
  close_and_expect_exit "$FRAME"
}
