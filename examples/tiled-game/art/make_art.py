#!/usr/bin/env python3
# Writes the example's art and level: tiles.png (grass, a solid brick wall, a coin, a flower),
# player.png (two 16x16 walking frames), tiles.tsx, and level.tmx as Tiled itself saves it from
# a map typed in here; then level-raster.png, Tiled's own picture of the level, which the check
# holds the game's screen against. Needs Tiled (tiled and tmxrasterizer, under an offscreen Qt).
# Run again after editing the map here or in Tiled: python3 make_art.py
import os, struct, subprocess, zlib

here = os.path.dirname(os.path.abspath(__file__))


def png(name, w, h, pixel):  # pixel(x, y) -> (r, g, b, a)
    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(w)) for y in range(h))
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    with open(os.path.join(here, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


# Components are 6-bit values widened (0x55 = 21 * 4 + 1), so Tiled's picture and the VGA's agree.
CLEAR = (0, 0, 0, 0)
GRASS, BLADE = (0x00, 0xAA, 0x00, 255), (0x55, 0xFF, 0x55, 255)
BRICK, MORTAR = (0xAA, 0x55, 0x00, 255), (0xAA, 0xAA, 0xAA, 255)
GOLD, RIM = (0xFF, 0xFF, 0x55, 255), (0xAA, 0xAA, 0x00, 255)
PETAL, HEART = (0xFF, 0x55, 0xFF, 255), (0xFF, 0xFF, 0x55, 255)
SKIN, SHIRT, TROUSERS, EYE = (0xFF, 0xAA, 0x55, 255), (0x55, 0x55, 0xFF, 255), (0x00, 0x00, 0xAA, 255), (0, 0, 0, 255)


def tile(t, x, y):
    if t == 1:  # brick: courses of four rows, every other one offset by half a brick
        return MORTAR if y % 4 == 3 or (x + (4 if y // 4 % 2 else 0)) % 8 == 7 else BRICK
    if t == 2:  # coin on nothing: the grass of the layer below shows around it
        d = (2 * x - 15) ** 2 + (2 * y - 15) ** 2
        return CLEAR if d > 121 else RIM if d > 64 else GOLD
    if t == 3 and (x - 8) ** 2 + (y - 7) ** 2 <= 9:  # flower on grass
        return HEART if (x - 8) ** 2 + (y - 7) ** 2 <= 1 else PETAL
    return BLADE if (x * 7 + y * 3) % 11 == 0 else GRASS


def player(x, y):  # frame 0 legs apart, frame 1 together; facing right (the eye on the right)
    f, x = divmod(x, 16)
    if 5 <= x <= 10 and 1 <= y <= 5:
        return EYE if (x, y) == (9, 3) else SKIN
    if 4 <= x <= 11 and 6 <= y <= 10:
        return SHIRT
    legs = (5, 6, 9, 10) if f == 0 else (6, 7, 8, 9)
    return TROUSERS if 11 <= y <= 15 and x in legs else CLEAR


png("tiles.png", 64, 16, lambda x, y: tile(x // 16, x % 16, y))
png("player.png", 32, 16, player)

open(os.path.join(here, "tiles.tsx"), "w").write("""<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="tiles" tilewidth="16" tileheight="16" tilecount="4" columns="4">
 <image source="tiles.png" width="64" height="16"/>
 <tile id="1"><properties><property name="solid" type="bool" value="true"/></properties></tile>
</tileset>
""")

# The level, 20 x 12 cells: # wall, . grass, * flower; o a coin (on grass) in the layer above.
rows = [
    "####################",
    "#..................#",
    "#..o.....*.....o...#",
    "#...........#......#",
    "#...*.......#...*..#",
    "#.....o.....#......#",
    "#...........#..o...#",
    "#..###......#......#",
    "#.....o.....#..*...#",
    "#...*....o.....o...#",
    "#..................#",
    "####################",
]
gid = {"#": 2, ".": 1, "*": 4, "o": 1}
ground = [gid[c] for r in rows for c in r]
coins = [3 if c == "o" else 0 for r in rows for c in r]


def csv(cells):
    return "\n" + ",\n".join(",".join(str(v) for v in cells[r * 20:(r + 1) * 20]) for r in range(12)) + "\n"


hand = os.path.join(here, "hand.tmx")
open(hand, "w").write("""<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="20" height="12" tilewidth="16" tileheight="16" infinite="0" nextlayerid="3" nextobjectid="1">
 <tileset firstgid="1" source="tiles.tsx"/>
 <layer id="1" name="ground" width="20" height="12"><data encoding="csv">%s</data></layer>
 <layer id="2" name="coins" width="20" height="12"><data encoding="csv">%s</data></layer>
</map>
""" % (csv(ground), csv(coins)))
env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
subprocess.run(["tiled", "--export-map", hand, os.path.join(here, "level.tmx")], env=env, check=True)
os.remove(hand)
subprocess.run(["tmxrasterizer", os.path.join(here, "level.tmx"), os.path.join(here, "level-raster.png")],
               env=env, check=True)
