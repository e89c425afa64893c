#!/bin/sh
# Counts how often the "Loading image" progress window appears while D (the next image pair) steps the To Match image
# through a folder of 50-megapixel JPEGs, with every core but one kept busy by shell loops. A decode of about half a
# second ends around the window's delay (500 ms): a window that shows then is up for a moment only, a flash.
# Each press is followed by PAUSE ms in which the script looks for the window every 10 ms (xdotool); it prints, per
# press, whether the window showed and for how long it was seen, and the count at the end.
#
# usage: scripts/count-progress-flashes.sh [-d DISPLAY] [-b BUILD_DIR] [-n PRESSES] [-p PAUSE] [-l] [FOLDER]
#   BUILD_DIR holds the Release tonequill (default build/release, as ./run.sh builds it). Without a FOLDER the script
#   makes twelve 8660 x 5774 JPEG photographs (quality 92) from a Debian package's JPEG with ImageMagick. The X server
#   (Xvfb) and openbox are started on DISPLAY (default :9) when none answers there. -l leaves the cores idle.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
display=:9
build="$here/../build/release"
presses=40
pause=3000
load=yes
while getopts d:b:n:p:l option; do
    case $option in
    d) display=$OPTARG ;;
    b) build=$OPTARG ;;
    n) presses=$OPTARG ;;
    p) pause=$OPTARG ;;
    l) load= ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
program="$build/tonequill"
[ -x "$program" ] || { echo "no $program: build the Release program first (./run.sh)" >&2; exit 1; }
command -v xdotool > /dev/null || { echo "xdotool is needed" >&2; exit 1; }

work=$(mktemp -d)
started=
cleanup() {
    for pid in $started; do
        kill "$pid" 2> /dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if [ $# -eq 0 ]; then
    source=/usr/share/gocode/src/github.com/disintegration/imaging/testdata/branches.jpg
    [ -f "$source" ] || { echo "missing $source: install golang-github-disintegration-imaging-dev" >&2; exit 1; }
    # ImageMagick 6 by its own name first: a `convert` earlier on PATH may be another program.
    convert=$(command -v convert-im6.q16 || command -v convert)
    mkdir -p "$work/photos"
    for i in 01 02 03 04 05 06 07 08 09 10 11 12; do
        # Each its own: shifted before it is stretched, with noise as a sensor gives.
        "$convert" "$source" -roll "+${i}0+${i}0" -resize '8660x5774!' -attenuate 0.6 +noise Gaussian -quality 92 \
            "$work/photos/$i.jpg"
    done
    set -- "$work/photos"
fi
folder=$(cd "$1" && pwd)
first=$(find "$folder" -maxdepth 1 -name '*.jpg' | sort | head -n 1)
[ -n "$first" ] || { echo "no .jpg file in $folder" >&2; exit 1; }

export DISPLAY="$display"
if ! xdotool getdisplaygeometry > /dev/null 2>&1; then
    Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
    started="$started $!"
    for _ in $(seq 100); do
        xdotool getdisplaygeometry > /dev/null 2>&1 && break
        sleep 0.1
    done
    if command -v openbox > /dev/null; then
        openbox > "$work/openbox.log" 2>&1 &
        started="$started $!"
        sleep 1
    fi
fi

now_ms() { date +%s%3N; }

# A fresh HOME whose settings restore the first photograph as To Match, its tab shown.
home="$work/home"
mkdir -p "$home/.config/Lumenvale"
{
    echo "[General]"
    echo "image_before=$first"
    for tab in bt_image_preview bt_image_before bt_image_after bt_image_lut; do
        [ "$tab" = bt_image_before ] && echo "$tab=true" || echo "$tab=false"
    done
} > "$home/.config/Lumenvale/Tonequill.conf"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    "$program" > "$work/program.log" 2>&1 &
program_pid=$!
started="$started $program_pid"

window=
for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name '^Tonequill$' 2> /dev/null | head -n 1) || true
    [ -n "$window" ] && break
    kill -0 "$program_pid" 2> /dev/null || { cat "$work/program.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$window" ] || { echo "the program's window did not show" >&2; exit 1; }
# The restored image loaded and drawn.
sleep 5
xdotool windowactivate --sync "$window" > /dev/null 2>&1 || xdotool windowfocus --sync "$window"

busy=0
if [ -n "$load" ]; then
    busy=$(($(nproc) - 1))
    for _ in $(seq "$busy"); do
        sh -c 'while :; do :; done' &
        started="$started $!"
    done
fi

echo "$program: $presses presses of D through $folder, $busy of $(nproc) cores busy"
flashes=0
press=0
while [ "$press" -lt "$presses" ]; do
    press=$((press + 1))
    xdotool key --clearmodifiers d
    pressed=$(now_ms)
    first_seen=
    last_seen=
    while [ $(($(now_ms) - pressed)) -lt "$pause" ]; do
        if xdotool search --onlyvisible --name '^Loading image$' > /dev/null 2>&1; then
            [ -n "$first_seen" ] || first_seen=$(now_ms)
            last_seen=$(now_ms)
        fi
        sleep 0.01
    done
    if [ -n "$first_seen" ]; then
        flashes=$((flashes + 1))
        echo "press $press: window from $((first_seen - pressed)) ms, seen for $((last_seen - first_seen)) ms"
    else
        echo "press $press: no window"
    fi
done
echo "progress window shown in $flashes of $presses presses"
