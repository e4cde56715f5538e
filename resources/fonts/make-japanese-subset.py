#!/usr/bin/python3
"""Makes the Japanese face that the program carries for machines without one.

    /usr/bin/python3 resources/fonts/make-japanese-subset.py [SOURCE.ttc]

Needs Debian's python3-fonttools and, as the source, Noto Sans CJK JP from
fonts-noto-cjk (face 0 of NotoSansCJK-Regular.ttc). Writes
resources/fonts/japanese-subset.ttf holding only the characters that the
program's Japanese texts use: the Japanese text document, the language names
of the common document, the Japanese column of GuideTexts.cpp, the printable
ASCII characters (numbers, addresses and units filled into the texts) and
the few characters the window adds itself. Run it again whenever a Japanese
text gains a character the face lacks; tests/resources checks that none is
missing.

The outlines are converted from cubic (CFF) to quadratic (glyf): the Windows
build draws through GDI, whose glyph outlines the framework reads as
quadratic curves, and FreeType reads either. The family is renamed, so that
the carried subset is never taken for a complete installed Noto face.

The vertical metrics are narrowed to the ideographic em box (880 above the
baseline, 120 below): the window sizes its fonts by ascent plus descent, as
for the Japanese typefaces it names, so the carried face's glyphs come out
as large as theirs rather than two thirds of it.
"""

import ast
import re
import sys
from pathlib import Path

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, newTable

HERE = Path(__file__).resolve().parent
RESOURCES = HERE.parent
DEFAULT_SOURCE = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"
OUTPUT = HERE / "japanese-subset.ttf"
FAMILY = "ZRV Sans JP"
POSTSCRIPT_NAME = "ZRVSansJP-Regular"

# Characters the window writes itself, besides the texts: the ellipsis that
# shortens the address list.
WINDOW_CHARACTERS = "\u2026"

# Largest error of the quadratic approximation, in font units (1000 per em).
MAX_CURVE_ERROR = 1.0

# The ideographic em box of the source, in font units.
EM_BOX_TOP = 880
EM_BOX_BOTTOM = -120


def japanese_guide_texts(source):
    """The Japanese column of the guide table: the third string of each row."""
    table = source[source.index("rows[] = {"):]
    texts = []
    for row in re.finditer(r'\{\s*("(?:[^"\\]|\\.)*"(?:\s*"(?:[^"\\]|\\.)*")*\s*,\s*){2}'
                           r'((?:"(?:[^"\\]|\\.)*"\s*)+)\}', table):
        literals = re.findall(r'"(?:[^"\\]|\\.)*"', row.group(2))
        texts.append("".join(ast.literal_eval(literal) for literal in literals))
    if len(texts) < 10:
        sys.exit("make-japanese-subset: the guide table's rows were not found in GuideTexts.cpp")
    return texts


def language_names(common):
    names = common.split(":LANG", 1)[1].split(":EOF", 1)[0]
    return re.findall(r'"([^"]*)"', names)


def characters_to_keep():
    japanese = (RESOURCES / "text" / "japanese.txt").read_text(encoding="utf-8-sig")
    common = (RESOURCES / "text" / "common.txt").read_text(encoding="utf-8-sig")
    guide = (RESOURCES / "GuideTexts.cpp").read_text(encoding="utf-8")

    texts = [japanese, WINDOW_CHARACTERS] + language_names(common) + japanese_guide_texts(guide)
    keep = {chr(c) for c in range(0x20, 0x7F)}
    for text in texts:
        keep.update(c for c in text if ord(c) >= 0x20 and c != "\ufeff")
    return keep


def to_quadratic(font):
    """Replaces the CFF outlines by glyf outlines of the same shapes."""
    glyph_order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyphs = {}
    for name in glyph_order:
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(Cu2QuPen(pen, MAX_CURVE_ERROR, reverse_direction=True))
        glyphs[name] = pen.glyph()

    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = glyph_order
    glyf.glyphs = glyphs
    for name in ("CFF ", "VORG"):
        if name in font:
            del font[name]

    maxp = font["maxp"]
    maxp.tableVersion = 0x00010000
    for field in ("maxZones", "maxTwilightPoints", "maxStorage", "maxFunctionDefs", "maxInstructionDefs",
                  "maxStackElements", "maxSizeOfInstructions", "maxComponentElements"):
        setattr(maxp, field, 0)
    maxp.maxZones = 1
    font["head"].indexToLocFormat = 0
    font["head"].glyphDataFormat = 0
    font["post"].formatType = 2.0
    font["post"].extraNames = []
    font["post"].mapping = {}
    font["post"].glyphOrder = glyph_order
    font.sfntVersion = "\x00\x01\x00\x00"


def fit_metrics_to_em_box(font):
    hhea, os2 = font["hhea"], font["OS/2"]
    hhea.ascent, hhea.descent, hhea.lineGap = EM_BOX_TOP, EM_BOX_BOTTOM, 0
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = EM_BOX_TOP, EM_BOX_BOTTOM, 0
    os2.usWinAscent, os2.usWinDescent = EM_BOX_TOP, -EM_BOX_BOTTOM


def rename(font):
    name = font["name"]
    keep = {0, 1, 2, 3, 4, 5, 6, 13, 14}
    name.names = [record for record in name.names if record.nameID in keep]
    for record in name.names:
        if record.nameID in (1, 4):
            record.string = FAMILY
        elif record.nameID == 3:
            record.string = POSTSCRIPT_NAME + " (subset of Noto Sans CJK JP)"
        elif record.nameID == 6:
            record.string = POSTSCRIPT_NAME


def main():
    source = sys.argv[1] if len(sys.argv) > 1 else DEFAULT_SOURCE
    font = TTCollection(source, lazy=False).fonts[0]
    if font["name"].getDebugName(1) != "Noto Sans CJK JP":
        sys.exit(f"make-japanese-subset: face 0 of {source} is not Noto Sans CJK JP")

    keep = characters_to_keep()
    missing = [c for c in keep if ord(c) not in font.getBestCmap()]
    if missing:
        sys.exit("make-japanese-subset: the source lacks " + " ".join(f"U+{ord(c):04X}" for c in sorted(missing)))

    options = subset.Options()
    options.layout_features = ["kern", "palt", "halt"]
    options.name_IDs = ["*"]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.recalc_bounds = True
    options.drop_tables += ["VORG", "vhea", "vmtx", "DSIG"]
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="".join(sorted(keep)))
    subsetter.subset(font)

    to_quadratic(font)
    fit_metrics_to_em_box(font)
    rename(font)
    # The source's own time stamp: the same texts give the same file.
    font.recalcTimestamp = False
    font.save(OUTPUT)
    print(f"{OUTPUT.relative_to(RESOURCES.parent)}: {len(keep)} characters, "
          f"{len(font.getGlyphOrder())} glyphs, {OUTPUT.stat().st_size} bytes")


if __name__ == "__main__":
    main()
