#!/usr/bin/env bash
# Tallyport developer commands: run | test | tour | bench | fuzz | prove | package
set -euo pipefail
cd "$(dirname "$0")"
ROOT=$(pwd)

PACKAGES=(
  cmake ninja-build ccache pkg-config g++ clang-14 libclang-rt-14-dev clang-format
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-translations-l10n libgl-dev libxkbcommon-dev
  qt6-connectivity-dev qt6-multimedia-dev qtkeychain-qt6-dev qcoro-qt6-dev
  nlohmann-json3-dev libsqlite3-dev libzxing-dev libcpp-httplib-dev libbenchmark-dev
  fonts-noto-cjk fonts-material-design-icons-iconfont
  xvfb xauth
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "==> installing: ${missing[*]}"
    local sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/tallyport-ccache}"
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE=5G
# Paths below the checkout's parent are hashed relative to it, so a second
# work tree of the same repository reuses the cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$ROOT")}"

JOBS=$(nproc)

build() { # preset [targets...]
  local preset=$1; shift
  cmake --preset "$preset" >/dev/null
  if (($#)); then
    cmake --build --preset "$preset" -j "$JOBS" --target "$@"
  else
    cmake --build --preset "$preset" -j "$JOBS"
  fi
}

# A display for the window: the real one, or a virtual one we start here.
ensure_display() {
  if [[ -z "${DISPLAY:-}" ]]; then
    export DISPLAY=:${TALLYPORT_XVFB_DISPLAY:-97}
    if [[ ! -S /tmp/.X11-unix/X${DISPLAY#:} ]]; then
      Xvfb "$DISPLAY" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
      XVFB_PID=$!
      sleep 1
    fi
    echo "==> no display: the window opens on a virtual one (Xvfb on $DISPLAY)"
  fi
}

DEVSERVER_PORT=${TALLYPORT_DEVSERVER_PORT:-8765}
start_devserver() { # build_dir data_dir [extra options]
  local bin=$1/bin/erp-devserver data=$2
  shift 2
  if [[ -x $bin ]]; then
    "$bin" --port "$DEVSERVER_PORT" --data "$data" "$@" > >(tee "$data/devserver.log") 2>&1 &
    DEVSERVER_PID=$!
    # Wait for its "listening on" line so the terminal's first request finds it.
    for _ in $(seq 50); do
      grep -q '^listening on' "$data/devserver.log" 2>/dev/null && break
      sleep 0.1
    done
    point_terminal_at "http://127.0.0.1:$DEVSERVER_PORT/api"
  fi
}

# One top-level preference line of the terminal (the [General] group).
set_terminal_pref() { # key value
  local conf="${XDG_CONFIG_HOME:-$HOME/.config}/Tallyport/Tallyport.conf"
  mkdir -p "$(dirname "$conf")"
  touch "$conf"
  if grep -q "^$1=" "$conf"; then
    sed -i "s#^$1=.*#$1=$2#" "$conf"
  elif grep -q '^\[General\]' "$conf"; then
    sed -i "/^\[General\]/a $1=$2" "$conf"
  else
    printf '[General]\n%s=%s\n' "$1" "$2" | cat - "$conf" >"$conf.tmp" && mv "$conf.tmp" "$conf"
  fi
}

# The service address, and the virtual printers for demos (their jobs land
# in the app-data folder's printer-jobs/).
point_terminal_at() {
  set_terminal_pref erp_api_base_url "$1"
  set_terminal_pref dev_virtual_printer true
  echo "==> terminal points at $1, virtual printers on (${XDG_CONFIG_HOME:-$HOME/.config}/Tallyport/Tallyport.conf)"
}

cleanup() {
  [[ -n "${DEVSERVER_PID:-}" ]] && kill "$DEVSERVER_PID" 2>/dev/null || true
  [[ -n "${XVFB_PID:-}" ]] && kill "$XVFB_PID" 2>/dev/null || true
}
trap cleanup EXIT

cmd=${1:-help}
case "$cmd" in
run)
  install_packages
  build release Tallyport App erp-devserver
  mkdir -p build/devdata
  start_devserver build/release "$ROOT/build/devdata"
  ensure_display
  build/release/bin/Tallyport
  ;;
test)
  install_packages
  start=$(date +%s)
  build asan
  echo "==> built in $(($(date +%s) - start)) s"
  ctest --preset asan -j "$JOBS"
  ;;
tour)
  install_packages
  build release tallyport-tour App erp-devserver
  # A home of its own: a fresh service, no session left from `run`, and
  # secrets in its own file rather than the developer's keyring.
  rm -rf build/tour build/tour-home && mkdir -p build/tour build/tour-home/devdata
  export XDG_CONFIG_HOME="$ROOT/build/tour-home/config" XDG_DATA_HOME="$ROOT/build/tour-home/data"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/tallyport-tour-bus
  DEVSERVER_PORT=${TALLYPORT_TOUR_PORT:-8766}
  start_devserver build/release "$ROOT/build/tour-home/devdata" --demo-password tour-pass-2468
  QT_QPA_PLATFORM=offscreen build/release/bin/tallyport-tour "$ROOT/build/tour" demo tour-pass-2468 \
    "http://127.0.0.1:$DEVSERVER_PORT/api"
  echo "==> screenshots in build/tour/"
  ;;
bench)
  install_packages
  build release
  for b in build/release/bin/bench_*; do [[ -x $b ]] && "$b"; done
  ;;
fuzz)
  # ./dev.sh fuzz [seconds]: every target for that long (60 s by default), each
  # on a copy of its seeds so the committed corpus stays as it is.
  install_packages
  seconds=${2:-60}
  build fuzz fuzz_all
  failed=0
  for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    work=build/fuzz/runs/$name
    rm -rf "$work" && mkdir -p "$work/corpus" "$work/crashes"
    cp -R "$seeds." "$work/corpus/"
    start=$(date +%s)
    rc=0
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      "build/fuzz/bin/fuzz_$name" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/crashes/" "$work/corpus" >"$work/log" 2>&1 || rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    crash=no
    if ((rc)) || compgen -G "$work/crashes/*" >/dev/null; then
      crash="yes (log $work/log, input in $work/crashes/)"
      failed=1
    fi
    printf '%-16s runs %-10s time %4s s  crash %s\n' "$name" "${runs:-?}" "$(($(date +%s) - start))" "$crash"
  done
  exit "$failed"
  ;;
prove)
  # The terminal never loses or doubles work: SIGKILLs at random moments of
  # scanning, submitting and replaying (prove_kill, 100 kills unless told
  # otherwise: ./dev.sh prove --kills N --seed S), then 1,000 operations under
  # every fault and network outage (bench_queue_soak). Fails when either finds
  # work doubled, lost or stuck.
  install_packages
  build release prove_kill prove_worker bench_queue_soak erp-devserver
  status=0
  build/release/bin/prove_kill "${@:2}" || status=1
  build/release/bin/bench_queue_soak || status=1
  exit $status
  ;;
package)
  install_packages
  build release Tallyport App
  (cd build/release && cpack)
  echo "==> $(ls build/release/tallyport_*.deb); install it with: sudo apt install ./build/release/tallyport_*.deb"
  ;;
*)
  echo "usage: ./dev.sh run | test | tour | bench | fuzz | prove | package"
  exit 2
  ;;
esac
