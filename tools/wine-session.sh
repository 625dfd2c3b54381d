# Sourced: a virtual X display and a running Wine session for a build tree.
#   source tools/wine-session.sh BUILD_DIR; wine_session_start; ...; wine_session_stop
# Uses a display of its own unless TESSELLON_USE_DISPLAY=1 and DISPLAY is set.
# The prefix's architecture is the build's (the file its configure step writes).
_ws_build=$(cd "${1:-build/win32}" && pwd)
_ws_arch=win32
[ -f "$_ws_build/winearch" ] && _ws_arch=$(cat "$_ws_build/winearch")
export WINEPREFIX="$_ws_build/wineprefix" WINEARCH=$_ws_arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
_ws_xvfb_pid=""

wine_session_start() {
  local geometry=${TESSELLON_SCREEN:-1024x768x24}
  if [ "${TESSELLON_USE_DISPLAY:-0}" != 1 ] || [ -z "${DISPLAY:-}" ]; then
    # Sessions that start together (both builds' tests) may pick the same free
    # number: the server that loses the race exits, and the next number is tried.
    local n=90 i
    while :; do
      while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do n=$((n + 1)); done
      Xvfb ":$n" -screen 0 "$geometry" -nolisten tcp >/dev/null 2>&1 &
      _ws_xvfb_pid=$!
      for i in $(seq 1 100); do
        kill -0 "$_ws_xvfb_pid" 2>/dev/null || break
        [ -e "/tmp/.X11-unix/X$n" ] && [ "$(tr -d ' ' <"/tmp/.X$n-lock" 2>/dev/null)" = "$_ws_xvfb_pid" ] && break
        sleep 0.1
      done
      kill -0 "$_ws_xvfb_pid" 2>/dev/null && break
      wait "$_ws_xvfb_pid" 2>/dev/null || true
      n=$((n + 1))
    done
    export DISPLAY=":$n"
  fi
  # Start the server and the desktop with no pipe attached: they outlive the
  # first program and would keep a caller's pipe open.
  wineserver -k >/dev/null 2>&1 || true
  wineserver -p >/dev/null 2>&1 </dev/null
  wine cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

wine_session_stop() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$_ws_xvfb_pid" ]; then
    kill "$_ws_xvfb_pid" 2>/dev/null || true
    wait "$_ws_xvfb_pid" 2>/dev/null || true
    _ws_xvfb_pid=""
  fi
}
