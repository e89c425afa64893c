#!/usr/bin/env python3
"""Writes the built-in colour chart templates (resources/color_charts/*.cct).

Each chart is described by its patch grid: one string per row of patches, read left to right,
where "C" is a colour patch, "W" a neutral patch used for white balance and "." a cell that gets
no point. The chart quadrilateral is fitted around the outer edges of the corner patches, so a
patch centre lies at (column + patch/2) / field width, with the field width measured in patch
pitches: (columns - 1) + patch/pitch. The patch-to-pitch ratio is the nominal one of each card
(square patches separated by a narrow gutter); the user fits the quadrilateral onto the photographed
card anyway, so a small difference in the ratio moves the points by a fraction of a patch.

The files are written in exactly the form Qt's JSON writer gives (indented by four spaces, keys
sorted, shortest round-trip numbers, integral values without a fraction, a final line break), with
the older point key "factor_color" that the program no longer reads.

Usage: make_chart_templates.py [OUTPUT_DIR]   (default: resources/color_charts beside this script)
"""

import os
import struct
import sys

# name: (rows, patch size / patch pitch)
CHARTS = {
    # 4 x 6 patches; the bottom row is the neutral ramp from white to black.
    "Calibrite X-Rite ColorChecker Classic": (["CCCCCC", "CCCCCC", "CCCCCC", "WWWWWW"], 0.85),
    # 10 x 14 patches; the outer ring alternates white, grey and black, and a block of 5 x 3 neutral
    # steps sits in the middle.
    "Calibrite X-Rite ColorChecker Digital SG": (
        [
            "WWWWWWWWWWWWWW",
            "WCCCCCCCCCCCCW",
            "WCCCCCCCCCCCCW",
            "WCCCCCCCCCCCCW",
            "WCCCCWWWWWCCCW",
            "WCCCCWWWWWCCCW",
            "WCCCCWWWWWCCCW",
            "WCCCCCCCCCCCCW",
            "WCCCCCCCCCCCCW",
            "WWWWWWWWWWWWWW",
        ],
        0.9,
    ),
    # The classic 4 x 6 field with two more columns of colour patches on the left.
    "Calibrite X-Rite ColorChecker Passport": (["CCCCCCCC", "CCCCCCCC", "CCCCCCCC", "CCWWWWWW"], 0.85),
    # 3 x 7: two rows of six colours ending in a neutral, then a neutral row.
    "Calibrite X-Rite ColorChecker Video Passport": (["CCCCCCW", "CCCCCCW", "WWWWWWW"], 0.85),
    # 4 x 7: three rows of six colours ending in a neutral, then a neutral row.
    "Calibrite X-Rite ColorChecker Video": (["CCCCCCW", "CCCCCCW", "CCCCCCW", "WWWWWWW"], 0.85),
    # 3 x 6: two rows of colours, then five patches of which three are neutral.
    "Color Chart 13": (["CCCCCC", "CCCCCC", "CCWWW."], 0.85),
    # 3 x 6: two rows of colours over a neutral row.
    "DGK Kustom Balance": (["CCCCCC", "CCCCCC", "WWWWWW"], 0.85),
    # 2 x 7: primaries and secondaries with skin tones, then black, grey and white.
    "DSC Labs SMPTE OneShot Plus": (["CCCCCCC", "CCCWWW."], 0.8),
    # 6 x 4: the first column is the neutral ramp.
    "Datacolor SpyderCheckr 24": (["WCCC", "WCCC", "WCCC", "WCCC", "WCCC", "WCCC"], 0.85),
    # Two 6 x 4 pages side by side; the grey steps of the right page are left out.
    "Datacolor SpyderCheckr 48": (
        ["WCCCCCC.", "WCCCCCC.", "WCCCCCC.", "WCCCCC..", "WCCCCC..", "WCCCCC.."],
        0.85,
    ),
    "Datacolor SpyderCheckr Photo": (
        ["WCCCCCC.", "WCCCCCC.", "WCCCCCC.", "WCCCCC..", "WCCCCC..", "WCCCCC.."],
        0.85,
    ),
    # 2 x 10 grey steps.
    "Gray Scale 13": (["WWWWWWWWWW", "WWWWWWWWWW"], 0.85),
    # 6 x 7: three neutral rows over the colour rows.
    "Hartblei HCam YxyMaster": (["WWWWWWW", "WWWWWWW", "WWWWWWW", "CCCCCCC", "CCCCCCC", "CCC...."], 0.85),
}


def as_float(value):
    """The value as the program holds it (single precision), widened back to double."""
    return struct.unpack("<f", struct.pack("<f", value))[0]


def number(value):
    if float(value).is_integer() and abs(value) < 2**53:
        return str(int(value))
    return repr(float(value))


def to_json(value, indent=0):
    pad = "    " * indent
    inner = "    " * (indent + 1)
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return number(value)
    if isinstance(value, list):
        items = [inner + to_json(v, indent + 1) for v in value]
        return "[\n" + ",\n".join(items) + ("\n" if items else "") + pad + "]"
    if isinstance(value, dict):
        items = ['%s"%s": %s' % (inner, k, to_json(value[k], indent + 1)) for k in sorted(value)]
        return "{\n" + ",\n".join(items) + ("\n" if items else "") + pad + "}"
    raise TypeError(value)


def template(rows, ratio):
    columns = max(len(r) for r in rows)
    width = (columns - 1) + ratio
    height = (len(rows) - 1) + ratio
    points = []
    for y, row in enumerate(rows):
        for x, cell in enumerate(row):
            if cell == ".":
                continue
            points.append(
                {
                    "factor_brightness": 1,
                    "factor_color": 1,
                    "white_balance": cell == "W",
                    "x": as_float((x + ratio / 2) / width),
                    "y": as_float((y + ratio / 2) / height),
                }
            )
    return {"points": points, "radius": 2, "write_protected": False}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "color_charts")
    os.makedirs(out, exist_ok=True)
    for name, (rows, ratio) in CHARTS.items():
        with open(os.path.join(out, name + ".cct"), "w", encoding="utf-8", newline="\n") as f:
            f.write(to_json(template(rows, ratio)) + "\n")


if __name__ == "__main__":
    main()
