#!/usr/bin/env python3
"""Copies a TrueType font under another family name, so that a program which embeds the copy can ask for
it by a name no installed font carries.

    rename_font_family.py SOURCE.ttf TARGET.ttf "Family Name"

Every name record that names the family, the full name or the PostScript name is rewritten; glyphs,
ligatures and metrics are left as they are. Needs fontTools (Debian: python3-fonttools).
"""
import sys

from fontTools.ttLib import TTFont

FAMILY, SUBFAMILY, UNIQUE_ID, FULL_NAME, POSTSCRIPT_NAME = 1, 2, 3, 4, 6
TYPOGRAPHIC_FAMILY = 16


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, target, family = sys.argv[1:]
    font = TTFont(source)
    names = font["name"]
    style = names.getDebugName(SUBFAMILY) or "Regular"
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    replacements = {
        FAMILY: family,
        UNIQUE_ID: postscript,
        FULL_NAME: family if style == "Regular" else family + " " + style,
        POSTSCRIPT_NAME: postscript,
        TYPOGRAPHIC_FAMILY: family,
    }
    for record in names.names:
        if record.nameID in replacements:
            record.string = replacements[record.nameID]
    if names.getDebugName(FAMILY) != family:
        sys.exit(f"{source}: no family name record to rewrite")
    font.save(target)


if __name__ == "__main__":
    main()
