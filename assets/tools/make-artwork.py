#!/usr/bin/python3
"""Draws all of Vorta's images and writes them into assets/images.

Run from anywhere:  /usr/bin/python3 assets/tools/make-artwork.py
Needs Pillow (Debian package python3-pil) and the DejaVu fonts (fonts-dejavu-core).

The output is deterministic: no randomness, no timestamps, no metadata, so running
the script again reproduces the committed files byte for byte (with the same Pillow).
Everything is drawn from geometric primitives at a higher resolution and scaled
down, which gives clean anti-aliased edges.
"""

import math
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "assets", "images")
FONT_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"

# ----------------------------------------------------------------------------
# Palette
# ----------------------------------------------------------------------------
INDIGO = "#3F46A0"
BLUE_MID = "#3D6FA8"
TEAL_MID = "#2E8088"
MINT = "#5EEAD4"
VIOLET_SOFT = "#8B8CF0"
WHITE = "#FFFFFF"

# Background size: 400 x 740 logical, drawn at 2x.
BG_W, BG_H = 800, 1480


def rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def rgba(h, a=255):
    return rgb(h) + (int(round(a)),)


def mix(c1, c2, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c1, c2))


def ramp(stops, n=256, smooth=True):
    """256-entry colour ramp from [(pos 0..1, "#rrggbb"), ...]; smooth eases between stops."""
    out = []
    for i in range(n):
        t = i / (n - 1)
        for (p0, c0), (p1, c1) in zip(stops, stops[1:]):
            if p0 <= t <= p1:
                u = 0 if p1 == p0 else (t - p0) / (p1 - p0)
                if smooth:
                    u = u * u * (3 - 2 * u)  # smoothstep between stops: softer transitions
                out.append(mix(rgb(c0), rgb(c1), u))
                break
        else:
            out.append(rgb(stops[-1][1]))
    return out


def apply_ramp(t_img, stops, smooth=True):
    """Map an L image (0..255) through a colour ramp, giving RGBA."""
    pal = ramp(stops, smooth=smooth)
    p = t_img.convert("L").copy()
    p = p.convert("P")
    flat = []
    for c in pal:
        flat.extend(c)
    p.putpalette(flat)
    return p.convert("RGBA")


def linear_t(size, angle_deg):
    """L image holding 0..255 along the direction angle (0 = top to bottom, 90 = right to left...)."""
    w, h = size
    d = int(math.ceil(math.hypot(w, h))) + 4
    g = Image.linear_gradient("L").resize((d, d), Image.BILINEAR)
    g = g.rotate(angle_deg, resample=Image.BICUBIC, expand=False)
    left, top = (d - w) // 2, (d - h) // 2
    g = g.crop((left, top, left + w, top + h))
    # Stretch to use the whole 0..255 range inside the crop.
    lo, hi = g.getextrema()
    if hi > lo:
        g = g.point(lambda v: int(round((v - lo) * 255 / (hi - lo))))
    return g


def tint_layer(size, colour, mask):
    """A layer of one colour whose alpha is mask (L)."""
    c = rgb(colour) if isinstance(colour, str) else colour[:3]
    layer = Image.new("RGBA", size, c + (255,))
    layer.putalpha(mask)
    return layer


def blob(base, centre, radius, colour, alpha, blur):
    """Soft glow: a blurred disc composited onto base (in place, returns base)."""
    w, h = base.size
    # Draw at a quarter resolution and scale up: large blurs are smooth anyway.
    q = 4
    m = Image.new("L", (w // q, h // q), 0)
    d = ImageDraw.Draw(m)
    cx, cy = centre[0] / q, centre[1] / q
    r = radius / q
    d.ellipse((cx - r, cy - r, cx + r, cy + r), fill=int(255 * alpha))
    m = m.filter(ImageFilter.GaussianBlur(blur / q))
    m = m.resize((w, h), Image.BICUBIC)
    base.alpha_composite(tint_layer((w, h), colour, m))
    return base


def clip_alpha(img, mask):
    out = img.copy()
    out.putalpha(ImageChops.multiply(img.getchannel("A"), mask))
    return out


def stroke_path(draw, pts, width, fill):
    """Polyline with round caps and round joins (draw coordinates already scaled)."""
    draw.line(pts, fill=fill, width=int(round(width)), joint="curve")
    r = width / 2
    for x, y in pts:
        draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def stroke_arc(draw, centre, radius, start, end, width, fill, caps=True):
    """Arc (degrees, 0 = 3 o'clock, clockwise) with round caps."""
    cx, cy = centre
    box = (cx - radius - width / 2, cy - radius - width / 2, cx + radius + width / 2, cy + radius + width / 2)
    draw.arc(box, start, end, fill=fill, width=int(round(width)))
    if caps:
        r = width / 2
        for a in (start, end):
            x = cx + radius * math.cos(math.radians(a))
            y = cy + radius * math.sin(math.radians(a))
            draw.ellipse((x - r, y - r, x + r, y + r), fill=fill)


def save_png(img, rel):
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img.save(path, format="PNG", optimize=True)
    print(f"  {rel:42s} {img.size[0]}x{img.size[1]}  {os.path.getsize(path) // 1024} KB")


# ----------------------------------------------------------------------------
# The mark: a rounded tile with a stylised "V" whose right arm ends in a node
# (the server being reached). Geometry on a 512 x 512 grid, shared with the SVG.
# ----------------------------------------------------------------------------
MARK_TILE = (16, 16, 496, 496)
MARK_RADIUS = 116
MARK_GRAD = [(0.0, "#5A4FE0"), (0.5, "#3468C9"), (1.0, "#0EA89B")]
MARK_V = [(146, 176), (250, 364), (352, 166)]
MARK_STROKE = 60
MARK_DOT = (352, 166, 44)  # cx, cy, r: a node at the tip of the right arm
MARK_DOT_COLOUR = "#7CF5DF"


def mark_tile(size, small=False):
    """The full-colour mark (tile + V + dot) rendered at size x size."""
    ss = max(2, 2048 // size)
    S = size * ss
    k = S / 512.0
    stroke = MARK_STROKE * (1.22 if small else 1.0)
    dot_r = MARK_DOT[2] * (1.18 if small else 1.0)
    # Tile gradient at 45 degrees across the tile's own box (like the SVG's x1=0 y1=0 x2=1 y2=1),
    # plus a white sheen fading out towards the middle, from the top.
    x0, y0, x1, y1 = [int(round(v * k)) for v in MARK_TILE]
    tw, th = x1 - x0, y1 - y0
    grad = apply_ramp(linear_t((tw, th), 45), MARK_GRAD, smooth=False)  # linear, as in SVG
    sheen_t = Image.linear_gradient("L").resize((tw, th), Image.BILINEAR)
    sheen_a = sheen_t.point(lambda v: int(max(0.0, 1 - v / 255 / 0.55) * 255 * 0.16))
    grad.alpha_composite(tint_layer((tw, th), WHITE, sheen_a))
    tile_mask = Image.new("L", (tw, th), 0)
    ImageDraw.Draw(tile_mask).rounded_rectangle((0, 0, tw - 1, th - 1), radius=MARK_RADIUS * k, fill=255)
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    img.paste(grad, (x0, y0), tile_mask)
    d = ImageDraw.Draw(img)
    stroke_path(d, [(x * k, y * k) for x, y in MARK_V], stroke * k, rgba(WHITE))
    cx, cy, _ = MARK_DOT
    d.ellipse(((cx - dot_r) * k, (cy - dot_r) * k, (cx + dot_r) * k, (cy + dot_r) * k), fill=rgba(MARK_DOT_COLOUR))
    return img.resize((size, size), Image.LANCZOS)


def mark_glyph(size, colour, box, stroke_scale=1.0, dot_colour=None):
    """Only the V and dot, one colour, fitted into box=(x0, y0, x1, y1) of a size x size canvas."""
    ss = 16
    S = size * ss
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    stroke = MARK_STROKE * stroke_scale
    # Bounds of the glyph on the 512 grid, including the stroke and the dot.
    xs = [p[0] for p in MARK_V]
    ys = [p[1] for p in MARK_V]
    cx, cy, r = MARK_DOT
    r *= stroke_scale ** 0.5
    gx0 = min(min(xs) - stroke / 2, cx - r)
    gy0 = min(min(ys) - stroke / 2, cy - r)
    gx1 = max(max(xs) + stroke / 2, cx + r)
    gy1 = max(max(ys) + stroke / 2, cy + r)
    bx0, by0, bx1, by1 = box
    k = min((bx1 - bx0) / (gx1 - gx0), (by1 - by0) / (gy1 - gy0))
    ox = bx0 + ((bx1 - bx0) - (gx1 - gx0) * k) / 2 - gx0 * k
    oy = by0 + ((by1 - by0) - (gy1 - gy0) * k) / 2 - gy0 * k

    def P(x, y):
        return ((ox + x * k) * ss, (oy + y * k) * ss)

    stroke_path(d, [P(x, y) for x, y in MARK_V], stroke * k * ss, rgba(colour))
    px, py = P(cx, cy)
    rr = r * k * ss
    d.ellipse((px - rr, py - rr, px + rr, py + rr), fill=rgba(dot_colour or colour))
    return img.resize((size, size), Image.LANCZOS)


def mark_svg():
    stops = "\n".join(
        f'      <stop offset="{p:g}" stop-color="{c}"/>' for p, c in MARK_GRAD)
    x0, y0, x1, y1 = MARK_TILE
    v = " ".join(f"{'M' if i == 0 else 'L'}{x} {y}" for i, (x, y) in enumerate(MARK_V))
    cx, cy, r = MARK_DOT
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 512 512">
  <title>Vorta</title>
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="1" y2="1">
{stops}
    </linearGradient>
    <linearGradient id="sheen" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#FFFFFF" stop-opacity="0.16"/>
      <stop offset="0.55" stop-color="#FFFFFF" stop-opacity="0"/>
    </linearGradient>
  </defs>
  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{MARK_RADIUS}" fill="url(#tile)"/>
  <rect x="{x0}" y="{y0}" width="{x1 - x0}" height="{y1 - y0}" rx="{MARK_RADIUS}" fill="url(#sheen)"/>
  <path d="{v}" fill="none" stroke="#FFFFFF" stroke-width="{MARK_STROKE}" stroke-linecap="round" stroke-linejoin="round"/>
  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{MARK_DOT_COLOUR}"/>
</svg>
"""


# ----------------------------------------------------------------------------
# Backgrounds
# ----------------------------------------------------------------------------
BG_STOPS = [(0.0, INDIGO), (0.45, BLUE_MID), (1.0, TEAL_MID)]


def base_background(angle=20, stops=BG_STOPS):
    t = linear_t((BG_W, BG_H), angle)
    img = apply_ramp(t, stops)
    return img


def vignette(img, strength=0.28):
    """Darken the edges a little, towards deep indigo, leaving the middle untouched."""
    w, h = img.size
    q = 4
    m = Image.new("L", (w // q, h // q), 255)
    d = ImageDraw.Draw(m)
    inset = 60 // q
    d.rounded_rectangle((inset, inset, w // q - inset, h // q - inset), radius=240 // q, fill=0)
    m = m.filter(ImageFilter.GaussianBlur(120 / q)).resize((w, h), Image.BICUBIC)
    m = m.point(lambda v: int(v * strength))
    img.alpha_composite(tint_layer((w, h), "#141838", m))
    return img


def waves(img, y_base, layers):
    """Soft translucent bands along the bottom. layers: [(amplitude, wavelength, phase, offset, colour, alpha)]."""
    w, h = img.size
    ss = 2
    for amp, wl, phase, off, colour, alpha in layers:
        m = Image.new("L", (w * ss, h * ss), 0)
        d = ImageDraw.Draw(m)
        pts = []
        for x in range(0, w + 8, 4):
            y = y_base + off + amp * math.sin(2 * math.pi * x / wl + phase) \
                + amp * 0.35 * math.sin(2 * math.pi * x / (wl * 0.47) + phase * 1.7)
            pts.append((x * ss, y * ss))
        pts += [(w * ss + 8, h * ss + 8), (-8, h * ss + 8)]
        d.polygon(pts, fill=int(255 * alpha))
        m = m.resize((w, h), Image.LANCZOS).filter(ImageFilter.GaussianBlur(1.2))
        img.alpha_composite(tint_layer((w, h), colour, m))
    return img


def wave_lines(img, y_base, count, colour, alpha, spacing=14, amp=26, wl=900, phase=0.0, width=2):
    """Thin flowing lines (a calm 'signal' motif)."""
    w, h = img.size
    ss = 3
    m = Image.new("L", (w * ss, h * ss), 0)
    d = ImageDraw.Draw(m)
    for i in range(count):
        pts = []
        a = amp * (1 - 0.04 * i)
        for x in range(-10, w + 12, 4):
            y = y_base + i * spacing + a * math.sin(2 * math.pi * x / wl + phase + i * 0.16)
            pts.append((x * ss, y * ss))
        fade = 1 - i / (count + 1)
        d.line(pts, fill=int(255 * alpha * fade), width=width * ss, joint="curve")
    m = m.resize((w, h), Image.LANCZOS)
    img.alpha_composite(tint_layer((w, h), colour, m))
    return img


def rings(img, centre, radii, colour, alpha, width=2):
    """Concentric thin circles (radio-wave motif), each fainter than the last."""
    w, h = img.size
    ss = 2
    m = Image.new("L", (w * ss, h * ss), 0)
    d = ImageDraw.Draw(m)
    cx, cy = centre
    for i, r in enumerate(radii):
        a = alpha * (1 - i / (len(radii) + 0.5))
        d.ellipse(((cx - r) * ss, (cy - r) * ss, (cx + r) * ss, (cy + r) * ss),
                  outline=int(255 * a), width=width * ss)
    m = m.resize((w, h), Image.LANCZOS)
    img.alpha_composite(tint_layer((w, h), colour, m))
    return img


def constellation(img, points, links, colour, alpha):
    """A few linked dots: the node/network motif."""
    w, h = img.size
    ss = 3
    m = Image.new("L", (w * ss, h * ss), 0)
    d = ImageDraw.Draw(m)
    for a, b in links:
        (x0, y0, _), (x1, y1, _) = points[a], points[b]
        d.line((x0 * ss, y0 * ss, x1 * ss, y1 * ss), fill=int(255 * alpha * 0.55), width=2 * ss)
    for x, y, r in points:
        d.ellipse(((x - r) * ss, (y - r) * ss, (x + r) * ss, (y + r) * ss), fill=int(255 * alpha))
    m = m.resize((w, h), Image.LANCZOS)
    img.alpha_composite(tint_layer((w, h), colour, m))
    return img


def finish_background(img):
    return img.convert("RGB")


def make_welcome():
    img = base_background(angle=15)
    blob(img, (120, 120), 360, VIOLET_SOFT, 0.30, 160)
    blob(img, (760, 1380), 420, MINT, 0.22, 200)
    blob(img, (400, 330), 230, "#9FB4FF", 0.22, 120)  # halo behind the mark
    vignette(img, 0.30)
    waves(img, 1330, [
        (18, 820, 0.6, 0, "#5FD6CB", 0.10),
        (22, 640, 2.1, 34, "#2DD4BF", 0.10),
        (16, 960, 4.0, 70, "#0F766E", 0.22),
    ])
    # The mark with a soft drop shadow, then the name.
    size = 184
    mk = mark_tile(size)
    shadow = Image.new("L", img.size, 0)
    sx, sy = (BG_W - size) // 2, 220
    ImageDraw.Draw(shadow).rounded_rectangle((sx + 10, sy + 22, sx + size - 10, sy + size + 10),
                                            radius=44, fill=150)
    shadow = shadow.filter(ImageFilter.GaussianBlur(22))
    img.alpha_composite(tint_layer(img.size, "#0B1030", shadow))
    img.alpha_composite(mk, (sx, sy))
    font = ImageFont.truetype(FONT_BOLD, 76)
    text_layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    td = ImageDraw.Draw(text_layer)
    # Letter-spaced word mark.
    word = "Vorta"
    spacing = 6
    widths = [td.textlength(ch, font=font) for ch in word]
    total = sum(widths) + spacing * (len(word) - 1)
    x = (BG_W - total) / 2
    y = sy + size + 46
    tshadow = Image.new("L", img.size, 0)
    tsd = ImageDraw.Draw(tshadow)
    xx = x
    for ch, cw in zip(word, widths):
        td.text((xx, y), ch, font=font, fill=rgba(WHITE))
        tsd.text((xx, y + 4), ch, font=font, fill=140)
        xx += cw + spacing
    tshadow = tshadow.filter(ImageFilter.GaussianBlur(8))
    img.alpha_composite(tint_layer(img.size, "#0B1030", tshadow))
    img.alpha_composite(text_layer)
    # A short accent line under the name.
    acc = Image.new("L", (BG_W * 2, BG_H * 2), 0)
    ad = ImageDraw.Draw(acc)
    ly = (y + 112) * 2
    ad.rounded_rectangle(((BG_W / 2 - 28) * 2, ly, (BG_W / 2 + 28) * 2, ly + 10), radius=5, fill=200)
    acc = acc.resize(img.size, Image.LANCZOS)
    img.alpha_composite(tint_layer(img.size, MINT, acc))
    return finish_background(img)


def make_login():
    img = base_background(angle=-18, stops=[(0.0, INDIGO), (0.5, "#3A64A6"), (1.0, TEAL_MID)])
    blob(img, (720, 160), 380, VIOLET_SOFT, 0.30, 170)
    blob(img, (60, 1360), 420, MINT, 0.22, 200)
    vignette(img, 0.30)
    rings(img, (800, 0), [210, 290, 370, 450], WHITE, 0.10, width=2)
    rings(img, (0, BG_H), [230, 320, 410], WHITE, 0.08, width=2)
    # A small mark above the form.
    size = 120
    mk = mark_tile(size)
    sx, sy = (BG_W - size) // 2, 176
    shadow = Image.new("L", img.size, 0)
    ImageDraw.Draw(shadow).rounded_rectangle((sx + 8, sy + 16, sx + size - 8, sy + size + 8), radius=28, fill=130)
    shadow = shadow.filter(ImageFilter.GaussianBlur(16))
    img.alpha_composite(tint_layer(img.size, "#0B1030", shadow))
    img.alpha_composite(mk, (sx, sy))
    return finish_background(img)


def make_home():
    img = base_background(angle=10)
    blob(img, (40, 80), 340, VIOLET_SOFT, 0.28, 160)
    blob(img, (800, 700), 300, "#5CC8E8", 0.14, 180)
    blob(img, (120, 1450), 380, MINT, 0.20, 190)
    vignette(img, 0.30)
    wave_lines(img, 1300, 6, WHITE, 0.10, spacing=16, amp=30, wl=1100, phase=0.8)
    waves(img, 1390, [
        (14, 900, 1.2, 0, "#2DD4BF", 0.10),
        (12, 700, 3.3, 30, "#0F766E", 0.20),
    ])
    return finish_background(img)


def make_nodebg():
    img = base_background(angle=25, stops=[(0.0, "#3B3F98"), (0.5, "#3A5FA2"), (1.0, "#2A7884")])
    blob(img, (780, 60), 360, VIOLET_SOFT, 0.26, 160)
    blob(img, (30, 1440), 380, MINT, 0.20, 190)
    vignette(img, 0.30)
    pts = [(520, 58, 5), (600, 110, 7), (690, 70, 5), (742, 150, 6), (640, 178, 4), (770, 40, 4),
           (40, 1410, 5), (120, 1440, 6), (210, 1400, 4), (90, 1350, 4)]
    links = [(0, 1), (1, 2), (2, 3), (1, 4), (3, 4), (2, 5), (6, 7), (7, 8), (6, 9), (9, 7)]
    constellation(img, pts, links, WHITE, 0.22)
    return finish_background(img)


def make_node_panel():
    w, h = 752, 1200
    radius = 48
    ss = 2
    W, H = w * ss, h * ss
    mask = Image.new("L", (W, H), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, W - 1, H - 1), radius=radius * ss, fill=255)
    mask = mask.resize((w, h), Image.LANCZOS)
    # Frosted fill: a little whiter at the top.
    t = Image.linear_gradient("L").resize((w, h), Image.BILINEAR)
    fill_a = t.point(lambda v: int(round(255 * (0.24 - 0.10 * v / 255))))
    card = tint_layer((w, h), "#E8EEFF", fill_a)
    # A faint indigo tint so the card reads as glass, not as a white sheet.
    card.alpha_composite(tint_layer((w, h), "#1D2358", Image.new("L", (w, h), 26)))
    # Inner border: light at the top, fading towards the bottom.
    border = Image.new("L", (W, H), 0)
    bd = ImageDraw.Draw(border)
    bd.rounded_rectangle((1, 1, W - 2, H - 2), radius=radius * ss, outline=255, width=2 * ss)
    border = border.resize((w, h), Image.LANCZOS)
    fade = t.point(lambda v: int(round(255 * (0.55 - 0.35 * v / 255))))
    card.alpha_composite(tint_layer((w, h), WHITE, ImageChops.multiply(border, fade)))
    # A soft highlight along the top edge.
    hl = Image.new("L", (w, h), 0)
    ImageDraw.Draw(hl).ellipse((-w * 0.1, -150, w * 1.1, 110), fill=40)
    hl = hl.filter(ImageFilter.GaussianBlur(40))
    card.alpha_composite(tint_layer((w, h), WHITE, hl))
    return clip_alpha(card, mask)


# ----------------------------------------------------------------------------
# Link buttons (120 x 120, shown at 60 x 60)
# ----------------------------------------------------------------------------
LINK_ACCENTS = {
    "customer": ("#3FE0C8", "#0E8C86"),
    "promotion": ("#FF8FA3", "#D6336C"),
    "tutorial": ("#FFCF5C", "#E08A0B"),
    "renewal": ("#9AA5FF", "#5046D8"),
}


def link_tile(kind, glyph_painter):
    size = 120
    ss = 8
    S = size * ss
    light, deep = LINK_ACCENTS[kind]
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    box = (10, 8, 110, 108)
    rad = 28
    # Shadow.
    sh = Image.new("L", (S, S), 0)
    ImageDraw.Draw(sh).rounded_rectangle(((box[0] + 4) * ss, (box[1] + 8) * ss, (box[2] - 4) * ss, (box[3] + 3) * ss),
                                         radius=rad * ss, fill=120)
    sh = sh.filter(ImageFilter.GaussianBlur(5 * ss))
    img.alpha_composite(tint_layer((S, S), "#0A0F2A", sh))
    # Tile.
    t = linear_t((S, S), 45)
    grad = apply_ramp(t, [(0.0, light), (1.0, deep)])
    sheen = Image.linear_gradient("L").resize((S, S), Image.BILINEAR).point(
        lambda v: int(max(0.0, 1 - v / 255 / 0.5) * 255 * 0.22))
    grad.alpha_composite(tint_layer((S, S), WHITE, sheen))
    tm = Image.new("L", (S, S), 0)
    ImageDraw.Draw(tm).rounded_rectangle([v * ss for v in box], radius=rad * ss, fill=255)
    tile = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    tile.paste(grad, (0, 0), tm)
    # Rim.
    rim = Image.new("L", (S, S), 0)
    ImageDraw.Draw(rim).rounded_rectangle([v * ss for v in box], radius=rad * ss, outline=70, width=int(1.5 * ss))
    tile.alpha_composite(tint_layer((S, S), WHITE, rim))
    img.alpha_composite(tile)
    # Glyph: white, with a faint shadow in the deep accent.
    g = Image.new("L", (S, S), 0)
    cut = Image.new("L", (S, S), 0)
    second = glyph_painter(ImageDraw.Draw(g), ImageDraw.Draw(cut), ss)
    g = ImageChops.subtract(g, cut)
    if second is not None:
        # A second layer drawn over the first (e.g. a badge on top of a cut-out).
        g2 = Image.new("L", (S, S), 0)
        cut2 = Image.new("L", (S, S), 0)
        second(ImageDraw.Draw(g2), ImageDraw.Draw(cut2), ss)
        g = ImageChops.lighter(g, ImageChops.subtract(g2, cut2))
    gs = g.filter(ImageFilter.GaussianBlur(2.5 * ss))
    gs = ImageChops.offset(gs, 0, int(2 * ss))
    img.alpha_composite(tint_layer((S, S), mix(rgb(deep), (0, 0, 0), 0.45), gs.point(lambda v: v * 45 // 100)))
    img.alpha_composite(tint_layer((S, S), WHITE, g))
    return img.resize((size, size), Image.LANCZOS)


def glyph_headset(d, cut, s):
    w = 7.5 * s
    cx, cy = 60 * s, 60 * s
    stroke_arc(d, (cx, cy), 23 * s, 180, 360, w, 255, caps=False)
    # Ear cups.
    d.rounded_rectangle((29 * s, 54 * s, 44 * s, 77 * s), radius=6 * s, fill=255)
    d.rounded_rectangle((76 * s, 54 * s, 91 * s, 77 * s), radius=6 * s, fill=255)
    # Microphone boom from the right cup to the mouth.
    stroke_arc(d, (66 * s, 72 * s), 18 * s, 20, 95, 5 * s, 255, caps=True)
    d.rounded_rectangle((54 * s, 86 * s, 68 * s, 95 * s), radius=4.5 * s, fill=255)


def glyph_gift(d, cut, s):
    # Body and lid.
    d.rounded_rectangle((35 * s, 58 * s, 85 * s, 90 * s), radius=5 * s, fill=255)
    d.rounded_rectangle((30 * s, 45 * s, 90 * s, 58 * s), radius=4 * s, fill=255)
    # Gap between lid and body and the vertical ribbon gaps (cut out).
    cut.rectangle((30 * s, 57 * s, 90 * s, 61 * s), fill=255)
    cut.rectangle((53 * s, 45 * s, 56 * s, 91 * s), fill=255)
    cut.rectangle((64 * s, 45 * s, 67 * s, 91 * s), fill=255)
    # Bow: two loops.
    w = 5.5 * s
    stroke_arc(d, (50 * s, 37 * s), 8 * s, 120, 400, w, 255, caps=True)
    stroke_arc(d, (70 * s, 37 * s), 8 * s, 140, 420, w, 255, caps=True)
    d.ellipse((56 * s, 39 * s, 64 * s, 47 * s), fill=255)


def glyph_book(d, cut, s):
    w = 6 * s
    # Two pages of an open book, as outlines with rounded corners.
    left = [(58, 42), (36, 36), (30, 38), (30, 80), (36, 79), (58, 86)]
    right = [(62, 42), (84, 36), (90, 38), (90, 80), (84, 79), (62, 86)]
    for page in (left, right):
        pts = [(x * s, y * s) for x, y in page]
        d.polygon(pts, fill=255)
        stroke_path(d, pts + [pts[0]], w, 255)
    # Lines of text on the pages.
    lw = 3.2 * s
    for y0 in (50, 59, 68):
        stroke_path(cut, [(38 * s, (y0 - 2) * s), (52 * s, (y0 + 2) * s)], lw, 255)
        stroke_path(cut, [(68 * s, (y0 + 2) * s), (82 * s, (y0 - 2) * s)], lw, 255)


def glyph_card(d, cut, s):
    d.rounded_rectangle((26 * s, 36 * s, 90 * s, 80 * s), radius=8 * s, fill=255)
    cut.rectangle((26 * s, 46 * s, 90 * s, 55 * s), fill=255)
    cut.rounded_rectangle((33 * s, 64 * s, 50 * s, 70 * s), radius=3 * s, fill=255)
    # Renewal badge: a circular arrow in a disc at the lower right, with a clear gap around it.
    bx, by, br = 82 * s, 80 * s, 17 * s
    cut.ellipse((bx - br - 4 * s, by - br - 4 * s, bx + br + 4 * s, by + br + 4 * s), fill=255)
    return lambda d2, cut2, s2: renewal_badge(d2, cut2, bx, by, br, s)


def renewal_badge(d, cut, bx, by, br, s):
    d.ellipse((bx - br, by - br, bx + br, by + br), fill=255)
    ar = 9 * s
    stroke_arc(cut, (bx, by), ar, 200, 470, 4 * s, 255, caps=False)
    # Arrow head at the end of the arc (470 deg = 110 deg), pointing along the direction of travel.
    a = math.radians(110)
    hx, hy = bx + ar * math.cos(a), by + ar * math.sin(a)
    tx, ty = -math.sin(a), math.cos(a)  # tangent (clockwise)
    nx, ny = math.cos(a), math.sin(a)
    L = 7 * s
    cut.polygon([(hx + tx * L * 0.8, hy + ty * L * 0.8),
                 (hx - nx * L * 0.75 - tx * L * 0.2, hy - ny * L * 0.75 - ty * L * 0.2),
                 (hx + nx * L * 0.75 - tx * L * 0.2, hy + ny * L * 0.75 - ty * L * 0.2)], fill=255)


def make_links():
    return {
        "customer": link_tile("customer", glyph_headset),
        "promotion": link_tile("promotion", glyph_gift),
        "tutorial": link_tile("tutorial", glyph_book),
        "renewal": link_tile("renewal", glyph_card),
    }


# ----------------------------------------------------------------------------
# Refresh icon (40 x 40)
# ----------------------------------------------------------------------------
def make_refresh():
    size, ss = 40, 16
    S = size * ss
    colour = rgba("#11A99C")

    def glyph(m, stroke, grow=0.0):
        """Clockwise arc open at the top right, with the arrow head at its upper end."""
        d = ImageDraw.Draw(m)
        c = (20 * ss, 20 * ss)
        r = 11.5 * ss
        end = 282
        stroke_arc(d, c, r, 28, end, stroke * ss, 255, caps=True)
        a = math.radians(end)
        ex, ey = c[0] + r * math.cos(a), c[1] + r * math.sin(a)
        tx, ty = -math.sin(a), math.cos(a)  # direction of travel (clockwise)
        nx, ny = math.cos(a), math.sin(a)   # outwards
        half = (5.6 + grow) * ss
        length = (7.2 + grow * 1.6) * ss
        back = (1.0 + grow) * ss
        pts = [(ex + tx * length, ey + ty * length),
               (ex + nx * half - tx * back, ey + ny * half - ty * back),
               (ex - nx * half - tx * back, ey - ny * half - ty * back)]
        d.polygon(pts, fill=255)
        rr = 0.9 * ss  # slightly rounded corners
        for x, y in pts:
            d.ellipse((x - rr, y - rr, x + rr, y + rr), fill=255)

    m = Image.new("L", (S, S), 0)
    glyph(m, 4.2)
    outline = Image.new("L", (S, S), 0)
    glyph(outline, 4.2 + 2.6, grow=1.3)
    # A faint dark keyline keeps the teal arrow apart from mid-tone backgrounds; it vanishes on dark ones.
    img = tint_layer((S, S), "#0B1433", outline.point(lambda v: v * 40 // 100))
    img.alpha_composite(tint_layer((S, S), colour, m))
    return img.resize((size, size), Image.LANCZOS)


# ----------------------------------------------------------------------------
# Tray marks (64 x 64)
# ----------------------------------------------------------------------------
TRAY_ON_LIGHT = "#1F2433"
TRAY_ON_DARK = "#F4F7FF"
TRAY_GREEN = "#22C55E"


def make_tray(colour, connected):
    size = 64
    img = mark_glyph(size, colour, (3, 5, 61, 59), stroke_scale=1.25)
    if connected:
        ss = 16
        cx, cy, r, gap = 51, 51, 11.5, 3.5
        hole = Image.new("L", (size * ss, size * ss), 0)
        ImageDraw.Draw(hole).ellipse(((cx - r - gap) * ss, (cy - r - gap) * ss,
                                      (cx + r + gap) * ss, (cy + r + gap) * ss), fill=255)
        hole = hole.resize((size, size), Image.LANCZOS)
        img.putalpha(ImageChops.subtract(img.getchannel("A"), hole))
        dot = Image.new("L", (size * ss, size * ss), 0)
        ImageDraw.Draw(dot).ellipse(((cx - r) * ss, (cy - r) * ss, (cx + r) * ss, (cy + r) * ss), fill=255)
        dot = dot.resize((size, size), Image.LANCZOS)
        img.alpha_composite(tint_layer((size, size), TRAY_GREEN, dot))
    return img


# ----------------------------------------------------------------------------
# Connect button animations (240 x 240, shown at 120 x 120)
# ----------------------------------------------------------------------------
BTN = 240
BTN_SS = 4
DELTA_STEP = 6      # colour step below which a pixel is left as it is between frames
BTN_R = 112          # plate radius
RING_R = 84          # ring radius
C = BTN / 2


def disc_mask(r, ss=BTN_SS, size=BTN, width=None, value=255):
    m = Image.new("L", (size * ss, size * ss), 0)
    d = ImageDraw.Draw(m)
    c = size / 2 * ss
    if width is None:
        d.ellipse((c - r * ss, c - r * ss, c + r * ss, c + r * ss), fill=value)
    else:
        d.ellipse((c - r * ss, c - r * ss, c + r * ss, c + r * ss), outline=value, width=int(round(width * ss)))
    return m


def glow(mask_big, blur, ss=BTN_SS):
    return mask_big.filter(ImageFilter.GaussianBlur(blur * ss))


def plate(ss, inner, outer, rim_alpha=0.22):
    """The dark round plate every state sits on (big canvas)."""
    S = BTN * ss
    t = Image.radial_gradient("L").resize((S, S), Image.BILINEAR)
    # The radial gradient reaches 255 at the square's inscribed circle; the plate radius is a bit smaller.
    img = apply_ramp(t, [(0.0, inner), (0.93, outer), (1.0, outer)])
    # Top-left light, as if lit from above.
    hl = Image.new("L", (S, S), 0)
    ImageDraw.Draw(hl).ellipse((S * 0.12, S * 0.02, S * 0.80, S * 0.52), fill=34)
    hl = hl.filter(ImageFilter.GaussianBlur(24 * ss))
    img.alpha_composite(tint_layer((S, S), WHITE, hl))
    rim = disc_mask(BTN_R - 1.2, ss, width=2.2, value=int(255 * rim_alpha))
    img.alpha_composite(tint_layer((S, S), WHITE, rim))
    return img


def power_symbol(ss, alpha=1.0, scale=1.0, width=9.0):
    """Alpha mask of the power symbol, centred on the button."""
    S = BTN * ss
    m = Image.new("L", (S, S), 0)
    d = ImageDraw.Draw(m)
    c = (C * ss, (C + 3) * ss)
    r = 30 * scale * ss
    w = width * ss
    stroke_arc(d, c, r, -58, 238, w, int(255 * alpha), caps=True)
    stroke_path(d, [(c[0], c[1] - r - 8 * ss * scale), (c[0], c[1] - r * 0.12)], w, int(255 * alpha))
    return m


def conic(ss, head_deg, tail_deg):
    """Alpha mask: 255 at head_deg, fading to 0 over tail_deg behind it (counter-clockwise)."""
    n = BTN * ss // 2  # half resolution is enough: it is blurred/masked by the ring anyway
    m = Image.new("L", (n, n))
    c = n / 2
    data = []
    for y in range(n):
        dy = y + 0.5 - c
        for x in range(n):
            dx = x + 0.5 - c
            a = math.degrees(math.atan2(dy, dx))  # clockwise from 3 o'clock (y down)
            behind = (head_deg - a) % 360
            v = 1 - behind / tail_deg if behind <= tail_deg else 0.0
            data.append(int(255 * (v ** 1.6)))
    m.putdata(data)
    return m.resize((BTN * ss, BTN * ss), Image.BICUBIC)


def ease(t):
    return 0.5 - 0.5 * math.cos(2 * math.pi * t)  # 0 -> 1 -> 0 over one period


def frame_disconnected(i, n):
    ss = BTN_SS
    S = BTN * ss
    b = ease(i / n)
    img = plate(ss, "#2A3350", "#171D33")
    ring = disc_mask(RING_R, ss, width=7)
    img.alpha_composite(tint_layer((S, S), "#7E8BA6", glow(ring, 9).point(lambda v: int(v * (0.25 + 0.35 * b)))))
    img.alpha_composite(tint_layer((S, S), mix(rgb("#6B7893"), rgb("#96A3BC"), b), ring))
    p = power_symbol(ss)
    img.alpha_composite(tint_layer((S, S), "#8C98B0", glow(p, 6).point(lambda v: int(v * 0.25 * b))))
    img.alpha_composite(tint_layer((S, S), mix(rgb("#8E9AB2"), rgb("#B4BFD3"), b), p))
    return img


_CONIC = {}


def frame_connecting(i, n):
    ss = BTN_SS
    S = BTN * ss
    phase = i / n
    img = plate(ss, "#23305E", "#141B3A", rim_alpha=0.26)
    track = disc_mask(RING_R, ss, width=7)
    img.alpha_composite(tint_layer((S, S), "#3B4C86", track))
    if "main" not in _CONIC:
        _CONIC["main"] = conic(ss, 0, 250)
        _CONIC["inner"] = conic(ss, 0, 150)
    angle = phase * 360
    # Main comet: clockwise, one turn per loop.
    comet = _CONIC["main"].rotate(-angle, resample=Image.BICUBIC)
    ring = disc_mask(RING_R, ss, width=9)
    arc = ImageChops.multiply(ring, comet)
    img.alpha_composite(tint_layer((S, S), "#38BDF8", glow(arc, 10).point(lambda v: min(255, v * 2))))
    img.alpha_composite(tint_layer((S, S), "#5FD4FF", arc))
    # Bright head.
    a = math.radians(angle)
    hx, hy = (C + RING_R * math.cos(a)) * ss, (C + RING_R * math.sin(a)) * ss
    hm = Image.new("L", (S, S), 0)
    ImageDraw.Draw(hm).ellipse((hx - 7 * ss, hy - 7 * ss, hx + 7 * ss, hy + 7 * ss), fill=255)
    img.alpha_composite(tint_layer((S, S), "#A5F3FC", glow(hm, 8)))
    img.alpha_composite(tint_layer((S, S), "#F0FDFF", hm))
    # Inner counter-rotating short arc, twice as fast: makes the busy state unmistakable.
    inner = _CONIC["inner"].rotate(angle * 2 - 40, resample=Image.BICUBIC)
    iring = disc_mask(RING_R - 16, ss, width=3)
    img.alpha_composite(tint_layer((S, S), "#818CF8", ImageChops.multiply(iring, inner)))
    # Power symbol, softly pulsing twice per turn.
    b = ease((phase * 2) % 1)
    p = power_symbol(ss, scale=0.92)
    img.alpha_composite(tint_layer((S, S), "#7DD3FC", glow(p, 6).point(lambda v: int(v * (0.2 + 0.3 * b)))))
    img.alpha_composite(tint_layer((S, S), mix(rgb("#9CC9F0"), rgb("#D6F1FF"), b), p))
    return img


def frame_connected(i, n):
    ss = BTN_SS
    S = BTN * ss
    b = ease(i / n)
    img = plate(ss, "#154A55", "#0E2A36", rim_alpha=0.26)
    # Ripple: a faint ring that widens from the main ring to the plate edge and fades.
    rp = i / n
    rr = RING_R + 6 + (BTN_R - RING_R - 10) * rp
    ripple = disc_mask(rr, ss, width=3)
    img.alpha_composite(tint_layer((S, S), "#6EE7B7", ripple.point(lambda v: int(v * 0.55 * (1 - rp) ** 1.3))))
    ring = disc_mask(RING_R, ss, width=9)
    img.alpha_composite(tint_layer((S, S), "#34D399", glow(ring, 12).point(lambda v: min(255, int(v * (1.3 + 0.9 * b))))))
    img.alpha_composite(tint_layer((S, S), mix(rgb("#2FD79A"), rgb("#7AF0C4"), b), ring))
    # Inner green glow on the plate.
    fill = disc_mask(RING_R - 10, ss)
    img.alpha_composite(tint_layer((S, S), "#10B981", glow(fill, 22).point(lambda v: int(v * (0.10 + 0.08 * b)))))
    p = power_symbol(ss)
    img.alpha_composite(tint_layer((S, S), "#6EE7B7", glow(p, 7).point(lambda v: int(v * (0.45 + 0.35 * b)))))
    img.alpha_composite(tint_layer((S, S), mix(rgb("#A7F3D0"), rgb("#ECFDF5"), b), p))
    return img


def make_gif(rel, frame_fn, n, duration_ms):
    ss = BTN_SS
    plate_mask_big = disc_mask(BTN_R, ss)
    frames = []
    for i in range(n):
        big = frame_fn(i, n)
        big.putalpha(plate_mask_big)
        frames.append(big.resize((BTN, BTN), Image.LANCZOS))
    # GIF transparency is on or off. Keep the plate opaque; edge pixels are blended over a
    # mid-tone matching the backgrounds so the rim stays smooth, and the rest is clear.
    matte = rgb("#3C62A0")
    alpha = frames[0].getchannel("A")
    opaque = alpha.point(lambda v: 255 if v >= 96 else 0)
    flat = []
    for f in frames:
        bg = Image.new("RGBA", f.size, matte + (255,))
        bg.alpha_composite(f)
        flat.append(bg.convert("RGB"))
    # One palette for all frames (no flicker): quantise a sheet of every frame.
    sheet = Image.new("RGB", (BTN * n, BTN))
    for k, f in enumerate(flat):
        sheet.paste(f, (k * BTN, 0))
    pal_img = sheet.quantize(colors=255, method=Image.Quantize.MEDIANCUT, dither=Image.Dither.NONE)
    palette = pal_img.getpalette()[:255 * 3]
    palette += list(matte)  # index 255: transparent
    pal_img.putpalette(palette)
    clear = ImageChops.invert(opaque)
    # Frames after the first only carry the pixels that visibly change; the rest is left
    # transparent so the previous frame shows through (disposal 1). "Visibly" means more
    # than a small step from what is on screen at that moment, so errors never build up.
    out = []
    shown = None
    for f in flat:
        q = f.quantize(palette=pal_img, dither=Image.Dither.NONE)
        q.putpalette(palette)
        q.paste(255, (0, 0), clear)
        qrgb = q.convert("RGB")
        if shown is None:
            shown = qrgb
        else:
            r, g, b = ImageChops.difference(qrgb, shown).split()
            changed = ImageChops.lighter(ImageChops.lighter(r, g), b).point(lambda v: 255 if v > DELTA_STEP else 0)
            changed = ImageChops.multiply(changed, opaque)
            shown = Image.composite(qrgb, shown, changed)
            q.paste(255, (0, 0), ImageChops.invert(changed))
        q.info["transparency"] = 255
        out.append(q)
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out[0].save(path, format="GIF", save_all=True, append_images=out[1:], duration=duration_ms,
                loop=0, transparency=255, disposal=1, optimize=False)
    print(f"  {rel:42s} {BTN}x{BTN} {n} frames x {duration_ms} ms  {os.path.getsize(path) // 1024} KB")


# ----------------------------------------------------------------------------
# Icon file
# ----------------------------------------------------------------------------
ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]


def make_ico(rel):
    imgs = {s: mark_tile(s, small=s <= 32) for s in ICO_SIZES}
    path = os.path.join(OUT, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    imgs[256].save(path, format="ICO", sizes=[(s, s) for s in ICO_SIZES],
                   append_images=[imgs[s] for s in ICO_SIZES if s != 256])
    print(f"  {rel:42s} {'/'.join(map(str, ICO_SIZES))}  {os.path.getsize(path) // 1024} KB")


def main():
    print("Writing artwork to", OUT)
    save_png(make_welcome(), "main/qidong.png")
    save_png(make_home(), "main/main.png")
    save_png(make_login(), "login/login.png")
    save_png(make_nodebg(), "node/nodebg.png")
    save_png(make_node_panel(), "node/nodetablebg.png")
    for kind, img in make_links().items():
        save_png(img, f"main/{kind}.png")
    save_png(make_refresh(), "main/refresh.png")
    save_png(mark_tile(512), "logo/logo.png")
    make_ico("logo/logo.ico")
    svg_path = os.path.join(OUT, "logo", "vorta.svg")
    with open(svg_path, "w", encoding="utf-8", newline="\n") as f:
        f.write(mark_svg())
    print(f"  {'logo/vorta.svg':42s} 512x512")
    save_png(make_tray(TRAY_ON_LIGHT, False), "tray/tray-light.png")
    save_png(make_tray(TRAY_ON_DARK, False), "tray/tray-dark.png")
    save_png(make_tray(TRAY_ON_LIGHT, True), "tray/tray-connected-light.png")
    save_png(make_tray(TRAY_ON_DARK, True), "tray/tray-connected-dark.png")
    make_gif("main/disconnected.gif", frame_disconnected, 30, 100)
    make_gif("main/connecting.gif", frame_connecting, 24, 50)
    make_gif("main/stopped.gif", frame_connected, 26, 80)


if __name__ == "__main__":
    sys.exit(main())
