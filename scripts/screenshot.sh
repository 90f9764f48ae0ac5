#!/usr/bin/env bash
# Takes docs/ovelin-window.png from the program itself on a private Xvfb
# display: a Modbus RTU slave on a socat pseudo-terminal pair, the read of
# holding register 0 typed, its CRC appended, the pty typed into the port box,
# sent, and the slave's reply in the view.
#
#   scripts/screenshot.sh [path/to/ovelin] [out.png]
#   (defaults: build/plain/src/ui/ovelin, docs/ovelin-window.png)
# Needs xvfb, xdotool, imagemagick, socat and python3-pymodbus
# (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
ovelin=${1:-build/plain/src/ui/ovelin}
out=${2:-docs/ovelin-window.png}
[ -x "$ovelin" ] || { echo "no program at $ovelin (scripts/build.sh plain --target ovelin)" >&2; exit 1; }

source scripts/private-x.sh
private_x_session ovelin-shot

socat pty,raw,echo=0,link="$work/ttyA" pty,raw,echo=0,link="$work/ttyB" &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/ttyB" ] && break; sleep 0.1; done
/usr/bin/python3 scripts/modbus-slave.py "$work/ttyB" >/dev/null 2>&1 &
pids+=($!)

"$ovelin" >/dev/null 2>&1 &
pids+=($!)
window=$(xdotool search --sync --name '^Ovelin V')
xdotool windowfocus --sync "$window"
sleep 2  # the slave opens its end about 0.2 s after it starts

# The focus starts in the message box, which takes the read with its CRC as
# CRC校验 would append it; Shift+Tab goes back over 停止位, 数据位, 校验 and
# 波特率 to the port box.
xdotool type --delay 40 '01 03 00 00 00 01 84 0A'
xdotool key --delay 100 shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab ctrl+a
xdotool type --delay 20 "$work/ttyA"
xdotool key --delay 100 Home Return  # the port box passes Return to 发送
sleep 1.5

mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "wrote $out"
