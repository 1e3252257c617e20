#!/usr/bin/env bash
# Holds the windows of two builds of the application side by side: takes a screenshot
# of each (tests/smoke/window-screenshot.sh: a scratch home, the zoom from the
# preferences, a virtual display) at zoom 100 and 150 and counts the pixels that
# differ (ImageMagick's "compare -metric AE"), outside the areas given and inside
# them. Areas are window pixels at zoom 100 (X,Y,W,H), scaled for 150 (the title bar
# above the editor is not scaled: its height is given by TITLE, 57 pixels here);
# use them for the parts that move. The screenshots and a picture of the differences
# stay in the output folder. Fails when any pixel outside the areas differs.
#   compare-window-screenshots.sh BEFORE_APP AFTER_APP OUTPUT_FOLDER [X,Y,W,H ...]
set -u
before_app="$1"
after_app="$2"
out="$3"
shift 3
title="${TITLE:-57}"
here="$(cd "$(dirname "$0")" && pwd)"
for tool in compare convert; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (imagemagick)"; exit 1; }
done
mkdir -p "$out"

status=0
for zoom in 100 150; do
    for side in before after; do
        app="$before_app"; [ "$side" = after ] && app="$after_app"
        bash "$here/../tests/smoke/window-screenshot.sh" "$app" "$out/$side-$zoom.png" "$zoom" false > /dev/null \
            || { echo "no screenshot of $app at zoom $zoom"; exit 1; }
    done

    # The areas, blanked in copies of both pictures (one pixel of room for edge smoothing).
    draw=()
    for area in "$@"; do
        IFS=, read -r x y w h <<< "$area"
        left=$(( x * zoom / 100 - 1 )); right=$(( (x + w) * zoom / 100 + 1 ))
        top=$(( title + (y - title) * zoom / 100 - 1 )); bottom=$(( title + (y + h - title) * zoom / 100 + 1 ))
        draw+=(-draw "rectangle $left,$top,$right,$bottom")
    done
    for side in before after; do
        convert "$out/$side-$zoom.png" -fill magenta "${draw[@]}" "$out/$side-$zoom-outside.png"
    done

    all=$(compare -metric AE "$out/before-$zoom.png" "$out/after-$zoom.png" "$out/difference-$zoom.png" 2>&1)
    outside=$(compare -metric AE "$out/before-$zoom-outside.png" "$out/after-$zoom-outside.png" null: 2>&1)
    echo "zoom $zoom: $outside pixels differ outside the areas given, $(( all - outside )) inside them"
    [ "$outside" = 0 ] || status=1
done
exit $status
