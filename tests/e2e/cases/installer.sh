# The release packages (scripts/package): the installer runs silently under Wine for the current
# user and for all users, puts the program, its Start-menu entry and its Add/Remove Programs entry
# where that mode keeps them, the installed program starts to its login window, and the silent
# uninstaller takes all of it away again. The portable zip holds the same program and a read-me.
# shellcheck shell=bash

ALL_CASES+=(installer)
CASE_LIMITS[installer]=240

E2E_PACKAGES=${TESSALY_PACKAGES:-$BUILD/package}
INSTALL_VERSION=3.4.15
UNINSTALL_KEY='Software\Microsoft\Windows\CurrentVersion\Uninstall\TessalyDesktop'

# reg_entry ROOT: the values of the program's Add/Remove Programs entry, one "NAME=VALUE" a line
# (one reg.exe run: each Wine start costs seconds on a loaded machine).
reg_entry() {
  wine reg query "$1\\$UNINSTALL_KEY" 2>/dev/null | tr -d '\r' |
    awk '$2 ~ /^REG_/ { n = $1; $1 = ""; $2 = ""; sub(/^ +/, ""); print n "=" $0; found = 1 } END { exit !found }'
}

# The version strings of a Windows program's version resource (UTF-16 in the file).
version_string() { strings -el "$1" | grep -A1 -x "$2" | sed -n 2p; }

# process_seen PATTERN: a process whose command line matches PATTERN runs, within 30 s.
process_seen() {
  local _
  for _ in $(seq 1 600); do
    pgrep -f "$1" >/dev/null && return 0
    sleep 0.05
  done
  return 1
}

# process_ended PATTERN: no such process, within 30 s. Only after process_seen: a pattern that
# matches nothing (or a process not started yet) would pass for one that has ended.
process_ended() {
  local _
  for _ in $(seq 1 150); do
    pgrep -f "$1" >/dev/null || return 0
    sleep 0.2
  done
  return 1
}

# The NSIS uninstaller runs from a copy of itself in the temporary folder (~nsuN.tmp\Un.exe, Au_.exe
# in older versions) and returns at once.
UNINSTALLER_COPY='~nsu[^ ]*\.tmp.(Un|Au_)\.exe'
INSTALLED_PROGRAM='Tessaly Desktop.tessaly\.exe'

# await_uninstaller MODE PROBLEM: the uninstaller's copy is seen running, then ends (else PROBLEM).
await_uninstaller() {
  process_seen "$UNINSTALLER_COPY" || fail "$1: the uninstaller's copy never ran"
  process_ended "$UNINSTALLER_COPY" || fail "$1: $2"
}

# await_installed_program MODE: the installed program, seen running while its login window showed, ends.
await_installed_program() { process_ended "$INSTALLED_PROGRAM" || fail "$1: the installed program did not end"; }

expect_installed_login() {
  [ -n "${DRV_IN:-}" ] || driver_start
  drv wait "$LOGIN" 30000 >/dev/null || fail "the installed program showed no login window"
  process_seen "$INSTALLED_PROGRAM" || fail "no process matches '$INSTALLED_PROGRAM' while the installed program's window shows"
  [ "$(drv title "$LOGIN")" = "Tessaly Desktop $INSTALL_VERSION" ] || fail "login window title reads '$(drv title "$LOGIN")'"
  sleep 0.5
  shot "installed-login" "$LOGIN"
}

# install_mode MODE ROOT WINDIR MENU [SWITCH]: installs silently, checks what MODE leaves behind,
# starts the program (from the Start menu for the current user; for all users it first tries to
# uninstall it while it runs), uninstalls silently and checks that nothing is left.
# WINDIR is the program's folder as Windows names it; MENU a folder of the prefix.
install_mode() {
  local mode=$1 root=$2 windir=$3 menu=$4 switch=${5:-} rc
  local dir=$WINEPREFIX/drive_c/${windir#C:\\}
  dir=${dir//\\//}
  local exe="$dir/tessaly.exe" lnk="$menu/Tessaly Desktop.lnk"
  # shellcheck disable=SC2086
  wine "$INSTALLER" /S $switch >"$ART/$CASE-$mode-setup.log" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "$mode: the installer exited with $rc"
  [ -f "$exe" ] || fail "$mode: no $exe; installed: $(find "$WINEPREFIX/drive_c" -name tessaly.exe | tr '\n' ' ')"
  cmp -s "$exe" "$WORK/portable/tessaly.exe" || fail "$mode: the installed program differs from the portable one"
  [ -f "$dir/uninstall.exe" ] || fail "$mode: no uninstaller in $dir"
  [ -f "$lnk" ] || fail "$mode: no Start-menu entry $lnk"
  local entry field
  entry=$(reg_entry "$root") || fail "$mode: no entry $root\\$UNINSTALL_KEY"
  for field in "DisplayName=Tessaly Desktop" "DisplayVersion=$INSTALL_VERSION" "Publisher=Tessaly" \
    "QuietUninstallString=\"$windir\\uninstall.exe\" /S" "InstallLocation=$windir"; do
    grep -qxF -- "$field" <<<"$entry" || fail "$mode: the entry lacks $field: $(tr '\n' ';' <<<"$entry")"
  done
  echo "  installer: $mode: $windir\\tessaly.exe, entry under $root"

  if [ "$mode" = current-user ]; then
    # Started the way the Start menu starts it.
    wine start /wait /unix "$lnk" >"$ART/$CASE.wine.log" 2>&1 &
    CLIENT_PID=$!
    expect_installed_login
    close_and_expect_exit "$LOGIN"
    # "start /wait" need not hold on to a program started through a shortcut.
    await_installed_program "$mode"
  else
    # Uninstalling while the program runs: the silent uninstaller waits a few seconds for it,
    # then gives up and removes nothing.
    wine "$exe" >"$ART/$CASE.wine.log" 2>&1 &
    CLIENT_PID=$!
    expect_installed_login
    wine "$dir/uninstall.exe" /S >"$ART/$CASE-$mode-running.log" 2>&1 || fail "$mode: the uninstaller failed to start"
    await_uninstaller "$mode" "the uninstaller did not give up while the program ran"
    [ -f "$exe" ] && [ -f "$dir/uninstall.exe" ] && [ -f "$lnk" ] && reg_entry "$root" >/dev/null ||
      fail "$mode: the uninstaller removed parts of a running program: $(ls "$dir" | tr '\n' ' ')"
    echo "  installer: $mode: a running program is left whole"
    close_and_expect_exit "$LOGIN"
    await_installed_program "$mode"
  fi

  wine "$dir/uninstall.exe" /S >"$ART/$CASE-$mode-uninstall.log" 2>&1 || fail "$mode: the uninstaller failed"
  await_uninstaller "$mode" "the uninstaller is still running"
  [ ! -e "$dir" ] || fail "$mode: the uninstaller left $(ls "$dir" | tr '\n' ' ')"
  [ ! -e "$lnk" ] || fail "$mode: the Start-menu entry is still there"
  local gone=0 _
  for _ in 1 2 3 4 5; do
    reg_entry "$root" >/dev/null || { gone=1; break; }
    sleep 0.5
  done
  [ $gone = 1 ] || fail "$mode: the Add/Remove Programs entry is still there"
  echo "  installer: $mode: uninstalled"
}

# packages_of_exe DIR: packages of the client under test made the way the dist target makes them,
# for runs without scripts/package.
packages_of_exe() {
  local dir=$1 stage=$WORK/stage
  mkdir -p "$dir" "$stage"
  makensis -V1 -NOCD -DVERSION=$INSTALL_VERSION -DEXE="$E2E_EXE" -DICON="$E2E_DIR/../../src/res/tessaly.ico" \
    -DOUTFILE="$dir/tessaly-desktop-$INSTALL_VERSION-setup.exe" "$E2E_DIR/../../packaging/tessaly.nsi" || return 1
  cp "$E2E_EXE" "$stage/tessaly.exe"
  sed "s/@PROJECT_VERSION@/$INSTALL_VERSION/g; s/\$/\r/" "$E2E_DIR/../../packaging/portable-readme.txt" >"$stage/README.txt"
  zip -q -X -j "$dir/tessaly-desktop-$INSTALL_VERSION-portable.zip" "$stage/tessaly.exe" "$stage/README.txt"
}

case_installer() {
  if [ ! -f "$E2E_PACKAGES/tessaly-desktop-$INSTALL_VERSION-setup.exe" ]; then
    echo "  installer: no packages in $E2E_PACKAGES (scripts/package); making them from $E2E_EXE"
    E2E_PACKAGES=$WORK/package
    packages_of_exe "$E2E_PACKAGES" || fail "could not make the packages"
  fi
  INSTALLER=$E2E_PACKAGES/tessaly-desktop-$INSTALL_VERSION-setup.exe
  local zip=$E2E_PACKAGES/tessaly-desktop-$INSTALL_VERSION-portable.zip
  [ -f "$zip" ] || fail "no portable zip in $E2E_PACKAGES"
  local listed
  listed=$("$E2E_PYTHON" -m zipfile -l "$zip" | awk 'NR > 1 { print $1 }' | sort | tr '\n' ' ')
  [ "$listed" = "README.txt tessaly.exe " ] || fail "the portable zip holds: $listed"
  "$E2E_PYTHON" -m zipfile -e "$zip" "$WORK/portable" || fail "could not unpack the portable zip"
  grep -q "^Tessaly Desktop $INSTALL_VERSION (portable)"$'\r'"$" "$WORK/portable/README.txt" ||
    fail "the read-me does not start with the version line (CRLF): $(head -1 "$WORK/portable/README.txt")"
  local file field
  for file in "$INSTALLER" "$WORK/portable/tessaly.exe"; do
    for field in ProductVersion FileVersion; do
      [ "$(version_string "$file" $field)" = "$INSTALL_VERSION" ] ||
        fail "$(basename "$file"): $field reads '$(version_string "$file" $field)'"
    done
  done

  local prefix=$WORK/prefix-$CASE
  prefix_copy "$prefix" || fail "could not copy the Wine prefix"
  export WINEPREFIX=$prefix
  local user
  user=$(id -un)
  install_mode current-user HKCU "C:\\users\\$user\\AppData\\Local\\Programs\\Tessaly Desktop" \
    "$prefix/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs"
  install_mode all-users HKLM "C:\\Program Files\\Tessaly Desktop" \
    "$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs" /AllUsers
}
