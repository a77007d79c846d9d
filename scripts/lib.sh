# Shared by scripts/test, scripts/demo and the e2e harness. Source, do not run.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD=${TESSALY_BUILD:-$ROOT/build}
JOBS=${JOBS:-$(nproc)}

PACKAGES=(
  cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libbenchmark-dev
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  wine wine64 fonts-wine fonts-liberation fonts-wqy-microhei xvfb xdotool x11-utils imagemagick
  rapidjson-dev nlohmann-json3-dev libssl-dev openssl curl iproute2 util-linux python3
  nsis zip
  unicode-data
)

log() { printf '\n== %s\n' "$*" >&2; }

ensure_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  log "installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Native build (unit tests under sanitizers, simulator): $BUILD/native
build_native() {
  cmake -S "$ROOT" -B "$BUILD/native" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSALY_SANITIZE=ON \
        -DTESSALY_BENCH=OFF -DTESSALY_WERROR="${TESSALY_WERROR:-OFF}" >/dev/null
  cmake --build "$BUILD/native" -j "$JOBS"
}

# Optimised native build (benchmarks, the demo's simulator): $BUILD/release
build_release() {
  cmake -S "$ROOT" -B "$BUILD/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$BUILD/release" -j "$JOBS" "$@"
}

# libFuzzer targets with clang: $BUILD/fuzz
build_fuzz() {
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSALY_FUZZ=ON >/dev/null
  cmake --build "$BUILD/fuzz" -j "$JOBS"
}

# Windows executable and test program, cross-compiled: $BUILD/mingw
build_mingw() {
  cmake -S "$ROOT" -B "$BUILD/mingw" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" -DTESSALY_WERROR="${TESSALY_WERROR:-OFF}" >/dev/null
  cmake --build "$BUILD/mingw" -j "$JOBS" "$@"
}

# Runs the rest of the calling script inside a private network namespace with
# only loopback up. Installs and builds happen before this call.
enter_netns() {
  if [ "${TESSALY_IN_NETNS:-}" != 1 ]; then
    exec unshare -n env TESSALY_IN_NETNS=1 "$@"
  fi
  ip link set lo up
  # The discovery listener's request goes to the limited broadcast address: let it reach loopback.
  ip route add broadcast 255.255.255.255 dev lo table local 2>/dev/null || true
}

# A Wine prefix of our own under the build tree, one per DPI.
#   wine_prefix 96|144 -> sets WINEPREFIX and friends
wine_env() {
  export WINEPREFIX="$BUILD/wine$1"
  export WINEDEBUG=${WINEDEBUG:--all}
  export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
  export WINEARCH=win64
}

# A CJK font for the prefix, linked behind the fonts the client uses, so that router texts such as
# host names in Chinese or Japanese letters show as letters (an emoji may still show as a box).
CJK_FONT=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
CJK_FACE="WenQuanYi Micro Hei"
wine_prefix_cjk() {
  local fonts="$WINEPREFIX/drive_c/windows/Fonts" face
  [ -f "$CJK_FONT" ] || return 0
  [ -f "$WINEPREFIX/.tessaly-cjk" ] && return 0
  mkdir -p "$fonts"
  cp "$CJK_FONT" "$fonts/"
  # Tahoma Bold: the caption of Wine's own title bars.
  for face in "Segoe UI" "Liberation Sans" "Consolas" "Liberation Mono" "Tahoma" "Tahoma Bold" "MS Shell Dlg" \
    "MS Shell Dlg 2"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" \
      /t REG_MULTI_SZ /d "$(basename "$CJK_FONT"),$CJK_FACE" /f >/dev/null 2>&1 || true
  done
  wineserver -w
  touch "$WINEPREFIX/.tessaly-cjk"
}

wine_prefix() {
  local dpi=${1:-96}
  wine_env "$dpi"
  if [ -f "$WINEPREFIX/.tessaly-ready" ]; then
    wine_prefix_cjk
    return 0
  fi
  log "creating Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w
  # Debian's Wine does not load its bundled fonts from the system folder.
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  local reg="$WINEPREFIX/tessaly.reg"
  local px
  px=$(printf '%08x' "$dpi")
  cat >"$reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"Segoe UI"="Liberation Sans"
"Consolas"="Liberation Mono"

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Decorated"="N"
"Managed"="N"
"UseTakeFocus"="N"

[HKEY_CURRENT_USER\\Control Panel\\Desktop]
"LogPixels"=dword:$px

[HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Hardware Profiles\\Current\\Software\\Fonts]
"LogPixels"=dword:$px

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000
REG
  wine regedit /S "$reg" >/dev/null 2>&1 || true
  wineserver -w
  wine_prefix_cjk
  touch "$WINEPREFIX/.tessaly-ready"
}

# Starts Xvfb on a free display and exports DISPLAY; stopped on exit.
start_xvfb() {
  [ -n "${TESSALY_XVFB_PID:-}" ] && return 0
  local n=90
  while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
  Xvfb ":$n" -screen 0 "${XVFB_SCREEN:-1600x1000x24}" -nolisten tcp >/dev/null 2>&1 &
  TESSALY_XVFB_PID=$!
  export TESSALY_XVFB_PID DISPLAY=":$n"
  local i
  for i in $(seq 1 50); do
    xdpyinfo >/dev/null 2>&1 && break
    sleep 0.1
  done
  trap 'stop_xvfb' EXIT
}

stop_xvfb() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  [ -n "${TESSALY_XVFB_PID:-}" ] && kill "$TESSALY_XVFB_PID" 2>/dev/null || true
  TESSALY_XVFB_PID=
}
