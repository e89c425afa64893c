#!/bin/sh
# Start-up to the window mapped, beside ImageMagick `display` and `eog`: the time from the start until the
# program's window is visible on the X display, the resident memory (VmRSS, VmHWM) at that moment and the
# peak (VmHWM) two seconds later, once the first frame is drawn. Sizes in MB (10^6 bytes).
# Each program starts with a fresh HOME and is pinned to CPUs 6 and 7.
#
# usage: scripts/measure-startup.sh [-d DISPLAY] [-b BUILD_DIR] [-r RUNS] [-p TO_MATCH,REFERENCE] [IMAGE...]
#   BUILD_DIR holds the Release tonequill (default build/bench); without an IMAGE the script makes a 24 MP
#   test photograph from a Debian package's JPEG. Tonequill is also started once per run without an image.
#   With -p, tonequill also starts with TO_MATCH and REFERENCE restored from its settings (the To Match tab
#   shown), once alone and once with each IMAGE as the Preview on the command line (the Preview tab shown).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
display=:13
build="$here/../build/bench"
runs=3
pair=
while getopts d:b:r:p: option; do
    case $option in
    d) display=$OPTARG ;;
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    p) pair=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
program="$build/tonequill"
[ -x "$program" ] || { echo "no $program: build the Release program first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ $# -eq 0 ]; then
    source=/usr/share/gocode/src/github.com/disintegration/imaging/testdata/branches.jpg
    [ -f "$source" ] || { echo "missing $source: install golang-github-disintegration-imaging-dev" >&2; exit 1; }
    convert "$source" -resize '6000x4000!' -attenuate 0.4 +noise Uniform -quality 95 "$work/photo24mp.jpg"
    set -- "$work/photo24mp.jpg"
fi

export DISPLAY="$display"
command -v xdotool > /dev/null || { echo "xdotool is needed" >&2; exit 1; }
xdotool getdisplaygeometry > /dev/null 2>&1 || { echo "no X server on $display" >&2; exit 1; }

now_ms() { date +%s%3N; }

status_mb() { # PID FIELD
    awk -v f="$2:" '$1 == f { printf "%.0f", $2 * 1024 / 1e6 }' "/proc/$1/status" 2> /dev/null || echo "?"
}

# The settings file of a fresh HOME that restores the pair, with the given view tab shown (FLAG KEY).
settings_for_pair() {
    mkdir -p "$1/.config/Lumenvale"
    {
        echo "[General]"
        echo "image_before=${pair%%,*}"
        echo "image_after=${pair#*,}"
        # All four tabs, or the window takes none of them.
        for tab in bt_image_preview bt_image_before bt_image_after bt_image_lut; do
            [ "$tab" = "$2" ] && echo "$tab=true" || echo "$tab=false"
        done
    } > "$1/.config/Lumenvale/Tonequill.conf"
}

# NAME WINDOW_NAME COMMAND...: starts the command, polls every 10 ms until a visible window of that name exists.
measure() {
    name=$1
    window=$2
    shift 2
    home="$work/home"
    rm -rf "$home"
    mkdir -p "$home"
    [ -z "${with_pair:-}" ] || settings_for_pair "$home" "$with_pair"
    start=$(now_ms)
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
        taskset -c 6,7 "$@" > "$work/out.log" 2>&1 &
    pid=$!
    deadline=$((start + 120000))
    while ! xdotool search --onlyvisible --name "$window" > /dev/null 2>&1; do
        if ! kill -0 "$pid" 2> /dev/null || [ "$(now_ms)" -gt "$deadline" ]; then
            echo "$name: no window (see below)" >&2
            cat "$work/out.log" >&2
            kill "$pid" 2> /dev/null || true
            wait "$pid" 2> /dev/null || true
            return 0
        fi
        sleep 0.01
    done
    mapped=$(now_ms)
    rss=$(status_mb "$pid" VmRSS)
    hwm=$(status_mb "$pid" VmHWM)
    # The first frame may come after the map: the peak a little later counts too.
    sleep 2
    later=$(status_mb "$pid" VmHWM)
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    printf '%-28s %8.2f %8s %8s %10s\n' "$name" "$(echo "($mapped - $start) / 1000" | bc -l)" "$rss" "$hwm" "$later"
}

printf '%-28s %8s %8s %8s %10s\n' "program" "map s" "RSS MB" "HWM MB" "HWM +2 s"
for run in $(seq "$runs"); do
    measure "tonequill (no image)" "^Tonequill$" "$program"
    for image in "$@"; do
        base=$(basename "$image")
        measure "tonequill $base" "^Tonequill$" "$program" "$image"
        measure "display $base" "^ImageMagick: $base" display "$image"
        measure "eog $base" "^$base" eog --new-instance "$image"
    done
    [ -n "$pair" ] || continue
    with_pair=bt_image_before measure "tonequill pair" "^Tonequill$" "$program"
    for image in "$@"; do
        with_pair=bt_image_preview measure "tonequill pair + $(basename "$image")" "^Tonequill$" "$program" "$image"
    done
done
