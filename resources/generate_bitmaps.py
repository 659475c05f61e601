#!/usr/bin/python3
"""Draws the 47 editor bitmaps of Talvo and writes the files both platforms build from.

Run from anywhere (needs Debian's python3-pil and fonts-liberation):

    /usr/bin/python3 resources/generate_bitmaps.py [--preview DIR]

Writes resources/bitmaps/*.bmp, resources/bitmaps.list, resources/talvo.rc and
docs/panel-preview.png; with --preview also PNG copies of every bitmap (2x enlarged) into DIR.
The output is deterministic: running it twice gives identical files.

How the art is made: the background is drawn first, at 4x and reduced with a box filter (so every
edge is anti-aliased), with all captions, section frames, knob scales and choice symbols. Each knob
and indicator strip is then drawn over the very background pixels that lie under its view, so a
frame blitted opaque sits seamlessly in the panel. Strips shared by several views (the envelope
knobs, the two LFO sections) are checked to have identical background under every one of their
views. The 8-bit strips keep the exact background colours in their palette; only the knob and
button pixels themselves are reduced to the remaining palette entries.
"""

import argparse
import math
import os
import struct

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
FONT_DIR = "/usr/share/fonts/truetype/liberation"
SS = 4  # supersampling factor of all shape drawing
# Output scale of the pass being drawn: 1 for the panel's own pixels, 2 for the high-density set.
# Coordinates stay in panel pixels throughout; only the reductions and the text follow it.
OUT = 1

PANEL_W, PANEL_H = 640, 580

# ---------------------------------------------------------------------------------------------
# The views of the editor, in the order the editor creates them:
# (row, section, caption, kind, parameter index, (left, top, right, bottom), bitmap id, frames)
# Rectangles are frame pixels, right and bottom exclusive. Captions are what the panel prints
# under the view ("" = nothing printed for this view).
CONTROLS = [
    (1, "logo", "", "about", 62, (215, 15, 439, 127), 181, 1),
    (2, "Trigger", "", "indicator", 48, (8, 417, 60, 456), 183, 2),
    (3, "Trigger", "", "switch", 48, (22, 429, 47, 444), None, 0),
    (4, "Env 2", "Attack", "knob", 37, (588, 253, 628, 283), 209, 32),
    (5, "Env 2", "Decay", "knob", 38, (588, 309, 628, 339), 209, 32),
    (6, "Env 2", "Sustain", "knob", 39, (588, 365, 628, 395), 209, 32),
    (7, "Env 2", "Release", "knob", 40, (588, 421, 628, 451), 209, 32),
    (8, "Env 1", "Attack", "knob", 33, (518, 253, 558, 283), 210, 32),
    (9, "Env 1", "Decay", "knob", 34, (518, 309, 558, 339), 210, 32),
    (10, "Env 1", "Sustain", "knob", 35, (518, 365, 558, 395), 210, 32),
    (11, "Env 1", "Release", "knob", 36, (518, 421, 558, 451), 210, 32),
    (12, "Mixer", "Level", "knob", 4, (224, 169, 264, 199), 202, 32),
    (13, "Mixer", "Level", "knob", 10, (280, 169, 320, 199), 203, 32),
    (14, "Mixer", "Level", "knob", 16, (336, 169, 376, 199), 204, 32),
    (15, "Mixer", "Level", "knob", 27, (392, 169, 432, 199), 201, 32),
    (16, "Mixer", "Osc 1", "indicator", 5, (218, 221, 270, 260), 197, 2),
    (17, "Mixer", "Osc 2", "indicator", 11, (274, 221, 326, 260), 198, 2),
    (18, "Mixer", "Osc 3", "indicator", 17, (330, 221, 382, 260), 199, 2),
    (19, "Mixer", "Noise", "indicator", 28, (386, 221, 438, 260), 200, 2),
    (20, "Mixer", "", "switch", 5, (232, 233, 257, 248), None, 0),
    (21, "Mixer", "", "switch", 11, (288, 233, 313, 248), None, 0),
    (22, "Mixer", "", "switch", 17, (344, 233, 369, 248), None, 0),
    (23, "Mixer", "", "switch", 28, (400, 233, 425, 248), None, 0),
    (24, "Dca", "Volume", "knob", 45, (588, 43, 628, 73), 186, 32),
    (25, "Dcf", "Type", "knob", 29, (462, 43, 502, 73), 189, 2),
    (26, "Dcf", "Cutoff", "knob", 30, (462, 99, 502, 129), 192, 100),
    (27, "Dcf", "Q", "knob", 31, (462, 155, 502, 185), 191, 32),
    (28, "Dcf", "Env Depth", "knob", 32, (518, 43, 558, 73), 187, 32),
    (29, "Dcf", "Lfo Depth", "knob", 44, (518, 99, 558, 129), 190, 32),
    (30, "Dcf", "Norm", "indicator", 49, (512, 151, 564, 190), 193, 2),
    (31, "Dcf", "", "switch", 49, (526, 163, 551, 178), None, 0),
    (32, "Lfo Osc", "Wave", "knob", 19, (238, 323, 278, 353), 207, 5),
    (33, "Lfo Osc", "Speed", "knob", 20, (308, 323, 348, 353), 208, 32),
    (34, "Lfo Osc", "Trigger", "indicator", 18, (372, 319, 424, 358), 205, 2),
    (35, "Lfo Osc", "", "switch", 18, (386, 331, 411, 346), None, 0),
    (36, "Lfo Dcf", "Wave", "knob", 42, (238, 421, 278, 451), 207, 5),
    (37, "Lfo Dcf", "Speed", "knob", 43, (308, 421, 348, 451), 208, 32),
    (38, "Lfo Dcf", "Trigger", "indicator", 41, (372, 417, 424, 456), 205, 2),
    (39, "Lfo Dcf", "", "switch", 41, (386, 429, 411, 444), None, 0),
    (40, "Portamento", "Speed", "knob", 47, (154, 421, 194, 451), 184, 32),
    (41, "Portamento", "", "indicator", 46, (78, 417, 130, 456), 185, 2),
    (42, "Portamento", "", "switch", 46, (92, 429, 117, 444), None, 0),
    (43, "Osc 1", "Wave", "knob", 0, (14, 43, 54, 73), 211, 2),
    (44, "Osc 1", "Transpose", "number", 2, (22, 108, 46, 120), None, 0),
    (45, "Osc 1", "Fine Tune", "knob", 3, (14, 155, 54, 185), 226, 50),
    (46, "Osc 1", "Lfo Mod", "knob", 24, (14, 211, 54, 241), 225, 32),
    (47, "Osc 1", "Pw", "knob", 1, (14, 267, 54, 297), 214, 32),
    (48, "Osc 1", "Lfo Pwm", "knob", 21, (14, 323, 54, 353), 224, 32),
    (49, "Osc 2", "Wave", "knob", 6, (84, 43, 124, 73), 212, 2),
    (50, "Osc 2", "Transpose", "number", 8, (92, 108, 116, 120), None, 0),
    (51, "Osc 2", "Fine Tune", "knob", 9, (84, 155, 124, 185), 229, 50),
    (52, "Osc 2", "Lfo Mod", "knob", 25, (84, 211, 124, 241), 228, 32),
    (53, "Osc 2", "Pw", "knob", 7, (84, 267, 124, 297), 215, 32),
    (54, "Osc 2", "Lfo Pwm", "knob", 22, (84, 323, 124, 353), 227, 32),
    (55, "Osc 3", "Wave", "knob", 12, (154, 43, 194, 73), 213, 2),
    (56, "Osc 3", "Transpose", "number", 14, (162, 108, 186, 120), None, 0),
    (57, "Osc 3", "Fine Tune", "knob", 15, (154, 155, 194, 185), 232, 50),
    (58, "Osc 3", "Lfo Mod", "knob", 26, (154, 211, 194, 241), 231, 32),
    (59, "Osc 3", "Pw", "knob", 13, (154, 267, 194, 297), 216, 32),
    (60, "Osc 3", "Lfo Pwm", "knob", 23, (154, 323, 194, 353), 230, 32),
    (61, "Pitch Bend", "Osc1", "number", 50, (22, 528, 46, 540), None, 0),
    (62, "Pitch Bend", "Osc2", "number", 51, (78, 528, 102, 540), None, 0),
    (63, "Pitch Bend", "Osc3", "number", 52, (134, 528, 158, 540), None, 0),
    (64, "Pitch Bend", "Cutoff", "knob", 53, (182, 519, 222, 549), 219, 32),
    (65, "Mod Wheel", "Osc1 Mod", "knob", 54, (266, 519, 306, 549), 221, 32),
    (66, "Mod Wheel", "Osc2 Mod", "knob", 55, (322, 519, 362, 549), 222, 32),
    (67, "Mod Wheel", "Osc3 Mod", "knob", 56, (378, 519, 418, 549), 223, 32),
    (68, "Mod Wheel", "Cutoff", "knob", 57, (434, 519, 474, 549), 220, 32),
    (69, "Velocity", "Curve", "knob", 58, (518, 519, 558, 549), 218, 3),
    (70, "Velocity", "Cutoff", "knob", 59, (574, 519, 614, 549), 217, 32),
]

# Catalogue of the bitmaps: id -> (file stem, width, height, frames, bits per pixel).
BITMAPS = {
    178: ("background", 640, 580, 1, 24),
    181: ("about-box", 280, 210, 1, 24),
    183: ("trigger-indicator", 52, 78, 2, 8),
    184: ("portamento-speed-knob", 40, 960, 32, 8),
    185: ("portamento-indicator", 52, 78, 2, 8),
    186: ("volume-knob", 40, 960, 32, 8),
    187: ("env-depth-knob", 40, 960, 32, 8),
    189: ("dcf-type-knob", 40, 60, 2, 8),
    190: ("lfo-depth-knob", 40, 960, 32, 8),
    191: ("q-knob", 40, 960, 32, 8),
    192: ("cutoff-knob", 40, 3000, 100, 8),
    193: ("dcf-norm-indicator", 52, 78, 2, 8),
    197: ("mixer-osc1-indicator", 52, 78, 2, 8),
    198: ("mixer-osc2-indicator", 52, 78, 2, 8),
    199: ("mixer-osc3-indicator", 52, 78, 2, 8),
    200: ("mixer-noise-indicator", 52, 78, 2, 8),
    201: ("mixer-noise-level-knob", 40, 960, 32, 8),
    202: ("mixer-osc1-level-knob", 40, 960, 32, 8),
    203: ("mixer-osc2-level-knob", 40, 960, 32, 8),
    204: ("mixer-osc3-level-knob", 40, 960, 32, 8),
    205: ("lfo-trigger-indicator", 52, 78, 2, 8),
    207: ("lfo-wave-knob", 40, 150, 5, 8),
    208: ("lfo-speed-knob", 40, 960, 32, 8),
    209: ("env2-knob", 40, 960, 32, 8),
    210: ("env1-knob", 40, 960, 32, 8),
    211: ("osc1-wave-knob", 40, 60, 2, 8),
    212: ("osc2-wave-knob", 40, 60, 2, 8),
    213: ("osc3-wave-knob", 40, 60, 2, 8),
    214: ("osc1-pw-knob", 40, 960, 32, 8),
    215: ("osc2-pw-knob", 40, 960, 32, 8),
    216: ("osc3-pw-knob", 40, 960, 32, 8),
    217: ("velocity-cutoff-knob", 40, 960, 32, 8),
    218: ("velocity-curve-knob", 40, 90, 3, 8),
    219: ("pitch-bend-cutoff-knob", 40, 960, 32, 8),
    220: ("mod-wheel-cutoff-knob", 40, 960, 32, 8),
    221: ("mod-wheel-osc1-knob", 40, 960, 32, 8),
    222: ("mod-wheel-osc2-knob", 40, 960, 32, 8),
    223: ("mod-wheel-osc3-knob", 40, 960, 32, 8),
    224: ("osc1-lfo-pwm-knob", 40, 960, 32, 8),
    225: ("osc1-lfo-mod-knob", 40, 960, 32, 8),
    226: ("osc1-fine-tune-knob", 40, 1500, 50, 8),
    227: ("osc2-lfo-pwm-knob", 40, 960, 32, 8),
    228: ("osc2-lfo-mod-knob", 40, 960, 32, 8),
    229: ("osc2-fine-tune-knob", 40, 1500, 50, 8),
    230: ("osc3-lfo-pwm-knob", 40, 960, 32, 8),
    231: ("osc3-lfo-mod-knob", 40, 960, 32, 8),
    232: ("osc3-fine-tune-knob", 40, 1500, 50, 8),
}

# Section frames of the panel: (title, left, top, right, bottom). Lfo Dcf is Lfo Osc moved down
# by exactly the distance between their views (98 pixels), so their shared strips fit both.
SECTIONS = [
    ("Osc 1", 4, 4, 64, 378),
    ("Osc 2", 74, 4, 134, 378),
    ("Osc 3", 144, 4, 204, 378),
    ("Mixer", 214, 134, 440, 280),
    ("Lfo Osc", 214, 288, 440, 378),
    ("Lfo Dcf", 214, 386, 440, 476),
    ("Dcf", 450, 4, 568, 208),
    ("Dca", 576, 4, 636, 100),
    ("Env 1", 508, 216, 568, 476),
    ("Env 2", 576, 216, 636, 476),
    ("Trigger", 4, 386, 64, 476),
    ("Portamento", 74, 386, 204, 476),
    ("Pitch Bend", 4, 484, 230, 576),
    ("Mod Wheel", 238, 484, 494, 576),
    ("Velocity", 502, 484, 636, 576),
]
LOGO_RECT = (215, 15, 439, 127)

# Pointer angles in degrees, 0 = straight up, clockwise positive.
SWEEP = 135.0
SELECTOR_ANGLES = {2: [-45.0, 45.0], 3: [-60.0, 0.0, 60.0], 5: [-90.0, -45.0, 0.0, 45.0, 90.0]}

# Choice symbols around the selector knobs, in frame order.
CHOICES = {
    "Osc Wave": ["sym:saw", "sym:pulse"],
    "Dcf Type": ["Lp", "Hp"],
    "Lfo Wave": ["sym:sine", "sym:saw", "sym:triangle", "sym:square", "S/H"],
    "Velocity Curve": ["Off", "Lin", "Log"],
}

# ---------------------------------------------------------------------------------------------
# Colours

PANEL = (27, 29, 32)  # the chassis between the sections
SECTION_FILL = (43, 46, 51)
SECTION_EDGE = (14, 15, 17)
SECTION_HILITE = (64, 68, 75)
TITLE = (233, 163, 62)  # amber section titles
TITLE_RULE = (84, 88, 96)
CAPTION = (206, 208, 212)
SCALE = (128, 132, 140)
SCALE_BRIGHT = (178, 182, 190)
POINTER = (244, 240, 230)
GLASS = (10, 11, 13)
TRACE = (255, 170, 58)


def font(name, size):
    return ImageFont.truetype(os.path.join(FONT_DIR, name), size)


FONT_CAPTION = font("LiberationSans-Bold.ttf", 9)
FONT_TITLE = font("LiberationSans-Bold.ttf", 10)
FONT_CHOICE = font("LiberationSans-Bold.ttf", 8)


# ---------------------------------------------------------------------------------------------
# Supersampled drawing


class Canvas:
    """An RGBA layer drawn at SS times the size, coordinates given in panel pixels."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.img = Image.new("RGBA", (w * SS, h * SS), fill)
        self.draw = ImageDraw.Draw(self.img)

    @staticmethod
    def s(v):
        return v * SS

    def box(self, l, t, r, b):
        return [l * SS, t * SS, r * SS - 1, b * SS - 1]

    def rect(self, l, t, r, b, fill, radius=0):
        if radius > 0:
            self.draw.rounded_rectangle(self.box(l, t, r, b), radius * SS, fill=fill)
        else:
            self.draw.rectangle(self.box(l, t, r, b), fill=fill)

    def bar(self, p0, p1, width, fill):
        """A straight stroke with round ends, drawn as a polygon so its angle is exact."""
        (x0, y0), (x1, y1) = p0, p1
        length = math.hypot(x1 - x0, y1 - y0)
        nx, ny = -(y1 - y0) / length * width / 2.0, (x1 - x0) / length * width / 2.0
        self.draw.polygon([((x0 + nx) * SS, (y0 + ny) * SS), ((x1 + nx) * SS, (y1 + ny) * SS),
                           ((x1 - nx) * SS, (y1 - ny) * SS), ((x0 - nx) * SS, (y0 - ny) * SS)],
                          fill=fill)
        for x, y in (p0, p1):
            self.circle(x, y, width / 2.0, fill)

    def circle(self, cx, cy, r, fill):
        self.draw.ellipse([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS - 1, (cy + r) * SS - 1],
                          fill=fill)

    def line(self, points, fill, width, round_caps=True):
        pts = [(x * SS, y * SS) for x, y in points]
        self.draw.line(pts, fill=fill, width=max(1, int(round(width * SS))), joint="curve")
        if round_caps:
            rr = width * SS / 2.0
            for x, y in (pts[0], pts[-1]):
                self.draw.ellipse([x - rr, y - rr, x + rr, y + rr], fill=fill)

    def paste_gradient(self, mask, top, bottom, y0, y1):
        """Fills where mask (an L image at SS size) is set, with a vertical gradient from y0
        (colour top) to y1 (colour bottom), in panel pixels."""
        grad = vertical_gradient(self.img.size, top, bottom, y0 * SS, y1 * SS)
        self.img.paste(grad, (0, 0), ImageChops.multiply(mask, grad.getchannel("A")))

    def mask(self):
        return Image.new("L", self.img.size, 0)

    def reduced(self):
        return premultiplied_reduce(self.img)


def premultiplied_reduce(img):
    return img.convert("RGBa").reduce(SS // OUT).convert("RGBA")


def vertical_gradient(size, top, bottom, y0, y1):
    """RGBA image of the given size, colour top at row y0 blending to bottom at row y1."""
    w, h = size
    column = Image.new("RGBA", (1, h))
    px = column.load()
    top = tuple(top) + ((255,) if len(top) == 3 else ())
    bottom = tuple(bottom) + ((255,) if len(bottom) == 3 else ())
    for y in range(h):
        f = 0.0 if y1 == y0 else min(1.0, max(0.0, (y - y0) / float(y1 - y0)))
        px[0, y] = tuple(int(round(a + (b - a) * f)) for a, b in zip(top, bottom))
    return column.resize((w, h), Image.NEAREST)


def ellipse_mask(size, cx, cy, r):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).ellipse([(cx - r) * SS, (cy - r) * SS, (cx + r) * SS - 1,
                               (cy + r) * SS - 1], fill=255)
    return m


def rounded_mask(size, l, t, r, b, radius):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).rounded_rectangle([l * SS, t * SS, r * SS - 1, b * SS - 1], radius * SS,
                                        fill=255)
    return m


def solid(size, colour, alpha_mask):
    layer = Image.new("RGBA", size, tuple(colour[:3]) + (255,))
    layer.putalpha(alpha_mask)
    return layer


def scaled_alpha(mask, factor):
    return mask.point(lambda v: int(round(v * factor)))


def out_font(fnt):
    """fnt (sized in panel pixels) at the output scale."""
    return fnt if OUT == 1 else ImageFont.truetype(fnt.path, fnt.size * OUT)


def out_rect(rect):
    return tuple(v * OUT for v in rect)


def text(draw, xy, s, fnt, fill, anchor="mm"):
    draw.text((xy[0] * OUT, xy[1] * OUT), s, font=out_font(fnt), fill=fill, anchor=anchor)


# ---------------------------------------------------------------------------------------------
# Geometry of views


def centre_of(rect):
    l, t, r, b = rect
    return (l + (r - l) / 2.0, t + (b - t) / 2.0)


def knob_centre(rect):
    # Knob rectangles are 40 x 30 frames centred on their point.
    return (rect[0] + 20.0, rect[1] + 15.0)


def indicator_centre(rect):
    # The button face sits under the switch, 14..39 x 12..27 inside the 52 x 39 frame.
    return (rect[0] + 26.5, rect[1] + 19.5)


def selector_kind(row):
    section, caption = row[1], row[2]
    if caption == "Wave":
        return "Lfo Wave" if section.startswith("Lfo") else "Osc Wave"
    if caption == "Type":
        return "Dcf Type"
    if caption == "Curve":
        return "Velocity Curve"
    return None


def frame_angles(frames, selector):
    if selector:
        return SELECTOR_ANGLES[frames]
    return [-SWEEP + 2.0 * SWEEP * i / (frames - 1) for i in range(frames)]


def polar(cx, cy, angle_deg, radius):
    a = math.radians(angle_deg)
    return (cx + radius * math.sin(a), cy - radius * math.cos(a))


KNOB_RADIUS = 11.0
SYMBOL_W, SYMBOL_H = 11.0, 7.0
CAP_RADIUS = 8.2
SCALE_INNER, SCALE_OUTER = 12.6, 14.6
CHOICE_GAP = 17.0  # distance from the knob centre to the nearest edge of a choice symbol
CAPTION_DROP = 20.0  # caption centre below the centre of its view

# ---------------------------------------------------------------------------------------------
# Background


def draw_section_frames(cv):
    for title, l, t, r, b in SECTIONS:
        m = rounded_mask(cv.img.size, l, t + 1.0, r, b + 1.5, 5)
        shadow = solid(cv.img.size, (0, 0, 0), scaled_alpha(m, 0.55)).filter(
            ImageFilter.GaussianBlur(1.2 * SS))
        cv.img.alpha_composite(shadow)
        cv.rect(l, t, r, b, SECTION_EDGE + (255,), radius=5)
        cv.rect(l + 1, t + 1, r - 1, b - 1, SECTION_HILITE + (255,), radius=4)
        cv.rect(l + 1, t + 2, r - 1, b - 1, SECTION_FILL + (255,), radius=4)


def draw_logo_panel(cv, l, t, r, b, name_font, wave_box):
    """A black glass display with the name and a resonant saw trace. Shared by the panel and the
    about box, so both show the same drawing."""
    cv.rect(l, t, r, b, (6, 6, 7, 255), radius=4)
    cv.rect(l + 1, t + 1, r - 1, b - 1, (70, 74, 80, 255), radius=3)
    cv.rect(l + 1, t + 1, r - 1, b - 1.6, (4, 4, 5, 255), radius=3)
    glass = rounded_mask(cv.img.size, l + 2, t + 2, r - 2, b - 2, 2)
    cv.paste_gradient(glass, (22, 25, 29), GLASS, t + 2, b - 2)
    # Graticule behind the trace.
    wl, wt, wr, wb = wave_box
    step = (wb - wt) / 4.0
    y = wt
    while y <= wb + 0.01:
        cv.line([(wl, y), (wr, y)], (30, 36, 40, 255), 0.5, round_caps=False)
        y += step
    x = wl
    while x <= wr + 0.01:
        cv.line([(x, wt), (x, wb)], (30, 36, 40, 255), 0.5, round_caps=False)
        x += step
    pts = waveform_points(wl + 2, wt + 3, wr - 2, wb - 3)
    glow = Canvas(cv.w, cv.h)
    glow.line(pts, TRACE + (150,), 3.0)
    cv.img.alpha_composite(glow.img.filter(ImageFilter.GaussianBlur(2.0 * SS)))
    cv.line(pts, TRACE + (255,), 1.3)
    cv.line(pts, (255, 230, 180, 200), 0.5)
    # Glare across the top half of the glass.
    glare = rounded_mask(cv.img.size, l + 3, t + 3, r - 3, t + (b - t) * 0.45, 2)
    g = vertical_gradient(cv.img.size, (255, 255, 255, 16), (255, 255, 255, 0), (t + 3) * SS,
                          (t + (b - t) * 0.45) * SS)
    g.putalpha(ImageChops.multiply(glare, g.getchannel("A")))
    cv.img.alpha_composite(g)
    return name_font


def waveform_points(l, t, r, b, cycles=2.2, n=900):
    """A sawtooth through a resonant low-pass: ramps with a decaying ring after every reset."""
    pts = []
    for i in range(n + 1):
        u = i / float(n)
        ph = (u * cycles + 0.35) % 1.0
        ring = math.exp(-ph * 4.5) * math.sin(2.0 * math.pi * ph * 3.0)
        v = (1.0 - 2.0 * ph) * 0.62 + 0.5 * ring  # about -1 .. 1: a falling ramp, then a jump
        x = l + (r - l) * u
        y = (t + b) / 2.0 - v * (b - t) / 2.0 * 0.92
        pts.append((x, y))
    return pts


def draw_name(img, l, t, r, b, cy, size):
    """The name, in light letters with a faint amber underglow, centred at height cy."""
    fnt = font("LiberationSans-BoldItalic.ttf", size * OUT)
    cx, cy = (l + r) / 2.0 * OUT, cy * OUT
    glow = Image.new("RGBA", img.size, (0, 0, 0, 0))
    ImageDraw.Draw(glow).text((cx, cy), "Talvo", font=fnt, fill=TRACE + (110,), anchor="mm")
    img.alpha_composite(glow.filter(ImageFilter.GaussianBlur(size * OUT / 7.0)))
    ImageDraw.Draw(img).text((cx, cy), "Talvo", font=fnt, fill=(246, 243, 236, 255), anchor="mm")


def draw_symbol(cv, kind, cx, cy, colour):
    """A choice symbol of SYMBOL_W x SYMBOL_H pixels, centred at (cx, cy)."""
    w, h = SYMBOL_W, SYMBOL_H
    l, t, r, b = cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2
    lw = 1.15
    if kind == "saw":
        pts = [(l, b), (cx, t), (cx, b), (r, t), (r, b)]
    elif kind == "pulse":
        q = w / 8.0
        pts = [(l, b), (l + q, b), (l + q, t), (l + 3 * q, t), (l + 3 * q, b), (l + 5 * q, b),
               (l + 5 * q, t), (l + 7 * q, t), (l + 7 * q, b), (r, b)]
    elif kind == "square":
        pts = [(l, b), (l, t), (cx, t), (cx, b), (r, b), (r, t)]
    elif kind == "triangle":
        pts = [(l, cy), (l + w / 4, t), (l + 3 * w / 4, b), (r, cy)]
    elif kind == "sine":
        pts = [(l + w * i / 40.0, cy - math.sin(2 * math.pi * i / 40.0) * h / 2)
               for i in range(41)]
    else:
        raise ValueError(kind)
    cv.line(pts, colour, lw, round_caps=False)


def choice_extent(label):
    if label.startswith("sym:"):
        return (SYMBOL_W, SYMBOL_H)
    bbox = FONT_CHOICE.getbbox(label, anchor="mm")
    return (bbox[2] - bbox[0], 6.0)


def choice_positions(row):
    kind = selector_kind(row)
    cx, cy = knob_centre(row[5])
    out = []
    for label, angle in zip(CHOICES[kind], SELECTOR_ANGLES[row[7]]):
        w, h = choice_extent(label)
        a = math.radians(angle)
        reach = CHOICE_GAP + abs(math.sin(a)) * w / 2.0 + abs(math.cos(a)) * h / 2.0
        out.append((label, polar(cx, cy, angle, reach)))
    return out


def draw_scale(cv, row):
    cx, cy = knob_centre(row[5])
    frames = row[7]
    selector = selector_kind(row) is not None
    if selector:
        for angle in SELECTOR_ANGLES[frames]:
            cv.line([polar(cx, cy, angle, SCALE_INNER), polar(cx, cy, angle, SCALE_OUTER - 0.4)],
                    SCALE_BRIGHT + (255,), 1.1)
        return
    ticks = 11
    for i in range(ticks):
        angle = -SWEEP + 2.0 * SWEEP * i / (ticks - 1)
        major = i in (0, ticks // 2, ticks - 1)
        cv.line([polar(cx, cy, angle, SCALE_INNER), polar(cx, cy, angle, SCALE_OUTER)],
                (SCALE_BRIGHT if major else SCALE) + (255,), 1.0 if major else 0.75,
                round_caps=False)


def draw_number_well(cv, rect):
    """A recess around a number field; the field draws its own border and fill inside rect."""
    l, t, r, b = rect
    cv.rect(l - 2, t - 2, r + 2, b + 2, (18, 19, 21, 255), radius=2)
    cv.rect(l - 1, t - 1, r + 2, b + 2, (70, 74, 81, 255), radius=1.5)
    cv.rect(l - 1, t - 1, r + 1, b + 1, (8, 8, 9, 255))


def draw_grille(cv, l, t, r, b):
    """Perforated metal over the space no control uses."""
    cv.rect(l, t, r, b, SECTION_EDGE + (255,), radius=5)
    cv.rect(l + 1, t + 1, r - 1, b - 1, (36, 38, 42, 255), radius=4)
    pitch = 5.0
    cols = int((r - l - 8) // pitch)
    rows = int((b - t - 8) // pitch)
    x0 = l + ((r - l) - (cols - 1) * pitch) / 2.0
    y0 = t + ((b - t) - (rows - 1) * pitch) / 2.0
    for j in range(rows):
        for i in range(cols):
            x = x0 + i * pitch + (pitch / 2.0 if j % 2 else 0.0)
            if x > r - 5:
                continue
            y = y0 + j * pitch
            cv.circle(x, y + 0.35, 1.45, (70, 74, 80, 255))
            cv.circle(x, y, 1.45, (9, 9, 10, 255))
    for k, (x, y) in enumerate(((l + 5.5, t + 5.5), (r - 5.5, t + 5.5), (l + 5.5, b - 5.5),
                                (r - 5.5, b - 5.5))):
        cv.rect(x - 4, y - 4, x + 4, y + 4, (36, 38, 42, 255), radius=3)
        draw_screw(cv, x, y, 30.0 + 47.0 * k)


def draw_screw(cv, x, y, slot_angle):
    """A small countersunk screw head with its slot."""
    size = cv.img.size
    cv.circle(x, y + 0.4, 2.9, (70, 74, 80, 255))
    cv.circle(x, y, 2.9, (10, 10, 11, 255))
    cv.paste_gradient(ellipse_mask(size, x, y, 2.3), (150, 154, 160), (62, 65, 70), y - 2.3,
                      y + 2.3)
    a, b = polar(x, y, slot_angle, 1.7), polar(x, y, slot_angle + 180.0, 1.7)
    cv.bar(a, b, 0.8, (24, 25, 28, 255))


def draw_background():
    cv = Canvas(PANEL_W, PANEL_H, PANEL + (255,))
    draw_section_frames(cv)
    draw_grille(cv, 450, 216, 500, 476)
    draw_grille(cv, 576, 108, 636, 208)
    for row in CONTROLS:
        if row[3] == "knob":
            draw_scale(cv, row)
        elif row[3] == "number":
            draw_number_well(cv, row[5])
    for row in CONTROLS:
        if row[3] == "knob" and selector_kind(row):
            for label, (x, y) in choice_positions(row):
                if label.startswith("sym:"):
                    draw_symbol(cv, label[4:], x, y, CAPTION + (255,))
    # Title rules: engraved lines either side of each section title.
    for title, l, t, r, b in SECTIONS:
        tw = FONT_TITLE.getlength(title)
        cx = (l + r) / 2.0
        y = t + 10.5
        if cx - tw / 2 - 5 > l + 12:
            cv.line([(l + 6, y), (cx - tw / 2 - 5, y)], TITLE_RULE + (255,), 1.0, False)
            cv.line([(cx + tw / 2 + 5, y), (r - 6, y)], TITLE_RULE + (255,), 1.0, False)
    l, t, r, b = LOGO_RECT
    draw_logo_panel(cv, l, t, r, b, None, (l + 12, t + 62, r - 12, b - 10))
    img = cv.reduced()

    # Text is drawn at panel resolution, where the font's hinting keeps small letters crisp.
    draw = ImageDraw.Draw(img)
    for title, l, t, r, b in SECTIONS:
        text(draw, ((l + r) / 2.0, t + 10.5), title, FONT_TITLE, TITLE)
    for row in CONTROLS:
        kind, caption, rect = row[3], row[2], row[5]
        if not caption:
            continue
        if kind == "knob":
            cx, cy = knob_centre(rect)
            text(draw, (cx, cy + CAPTION_DROP), caption, FONT_CAPTION, CAPTION)
        elif kind == "indicator":
            cx, cy = indicator_centre(rect)
            text(draw, (cx - 0.5, cy + CAPTION_DROP), caption, FONT_CAPTION, CAPTION)
        elif kind == "number":
            cx, cy = centre_of(rect)
            text(draw, (cx, cy + CAPTION_DROP - 1), caption, FONT_CAPTION, CAPTION)
    for row in CONTROLS:
        if row[3] == "knob" and selector_kind(row):
            for label, (x, y) in choice_positions(row):
                if not label.startswith("sym:"):
                    text(draw, (x, y), label, FONT_CHOICE, CAPTION)
    l, t, r, b = LOGO_RECT
    draw_name(img, l, t, r, b, t + 34, 40)
    draw_maker(img, 576, 108, 636, 208)
    return img.convert("RGB")


def draw_maker(img, l, t, r, b):
    """The maker's name on a small plate over the grille."""
    draw = ImageDraw.Draw(img)
    fnt = font("LiberationSans-Bold.ttf", 9)
    cx, cy = (l + r) / 2.0, b - 12
    w = fnt.getlength("Quillfen") + 10
    cv = Canvas(img.width // OUT, img.height // OUT)
    cv.rect(cx - w / 2, cy - 6.5, cx + w / 2, cy + 6.5, SECTION_EDGE + (255,), radius=2.5)
    cv.rect(cx - w / 2 + 1, cy - 5.5, cx + w / 2 - 1, cy + 5.5, SECTION_FILL + (255,), radius=2)
    img.alpha_composite(cv.reduced())
    text(draw, (cx, cy), "Quillfen", fnt, TITLE)


# ---------------------------------------------------------------------------------------------
# Knobs and indicators, drawn over the background under their view


def knob_layer(angle):
    """A 40 x 30 RGBA knob with its pointer at angle degrees, drawn at SS."""
    cv = Canvas(40, 30)
    cx, cy = 20.0, 15.0
    size = cv.img.size
    shadow = solid(size, (0, 0, 0), scaled_alpha(ellipse_mask(size, cx, cy + 1.4, KNOB_RADIUS),
                                                 0.7))
    cv.img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(0.9 * SS)))
    # Skirt: lit from above.
    cv.paste_gradient(ellipse_mask(size, cx, cy, KNOB_RADIUS), (92, 96, 104), (12, 13, 15),
                      cy - KNOB_RADIUS, cy + KNOB_RADIUS)
    # Knurling on the skirt turns with the knob.
    for k in range(24):
        a = angle + k * 15.0 + 7.5
        cv.line([polar(cx, cy, a, CAP_RADIUS + 0.6), polar(cx, cy, a, KNOB_RADIUS - 0.5)],
                (0, 0, 0, 70), 0.7, round_caps=False)
    # Cap: a slightly dished face.
    cv.circle(cx, cy, CAP_RADIUS + 0.5, (10, 10, 12, 255))
    cv.paste_gradient(ellipse_mask(size, cx, cy, CAP_RADIUS), (30, 32, 36), (58, 61, 67),
                      cy - CAP_RADIUS, cy + CAP_RADIUS)
    hl = ImageChops.subtract(ellipse_mask(size, cx, cy, CAP_RADIUS),
                             ellipse_mask(size, cx, cy + 0.7, CAP_RADIUS - 0.2))
    cv.img.alpha_composite(solid(size, (130, 134, 142), scaled_alpha(hl, 0.8)))
    # Pointer: a cream line from near the centre across the skirt.
    inner, outer = polar(cx, cy, angle, 2.6), polar(cx, cy, angle, KNOB_RADIUS - 0.6)
    cv.bar(inner, outer, 2.6, (0, 0, 0, 120))
    cv.bar(inner, outer, 1.5, POINTER + (255,))
    return cv.img


def button_layer(lit):
    """A 52 x 39 RGBA square button face, dark or lit red, drawn at SS."""
    cv = Canvas(52, 39)
    size = cv.img.size
    l, t, r, b = 12.0, 9.5, 41.0, 29.5
    shadow = solid(size, (0, 0, 0), scaled_alpha(rounded_mask(size, l, t + 1.2, r, b + 1.2, 3),
                                                 0.75))
    cv.img.alpha_composite(shadow.filter(ImageFilter.GaussianBlur(0.9 * SS)))
    cv.rect(l, t, r, b, (8, 8, 9, 255), radius=3)  # bezel
    inner = rounded_mask(size, l + 1.2, t + 1.2, r - 1.2, b - 1.2, 2.2)
    if lit:
        glow = solid(size, (255, 40, 24), scaled_alpha(rounded_mask(size, l, t, r, b, 3), 0.55))
        glow = glow.filter(ImageFilter.GaussianBlur(1.6 * SS))
        cv.img.alpha_composite(glow)
        cv.rect(l, t, r, b, (30, 6, 4, 255), radius=3)
        cv.paste_gradient(inner, (255, 120, 96), (200, 18, 10), t + 1.2, b - 1.2)
        core = solid(size, (255, 200, 170),
                     scaled_alpha(rounded_mask(size, l + 5, t + 4.5, r - 5, b - 6, 2), 0.45))
        cv.img.alpha_composite(core.filter(ImageFilter.GaussianBlur(2.0 * SS)))
    else:
        cv.paste_gradient(inner, (74, 40, 38), (30, 16, 15), t + 1.2, b - 1.2)
    # Specular strip along the top of the lens.
    gloss = rounded_mask(size, l + 2.5, t + 1.8, r - 2.5, t + 6.5, 2)
    g = vertical_gradient(size, (255, 255, 255, 90 if lit else 40), (255, 255, 255, 0),
                          (t + 1.8) * SS, (t + 6.5) * SS)
    g.putalpha(ImageChops.multiply(gloss, g.getchannel("A")))
    cv.img.alpha_composite(g)
    return cv.img


def over_background(background, rect, layer):
    """The background under rect with layer (drawn at SS) composited over it, reduced back."""
    crop = background.crop(out_rect(rect)).convert("RGBA")
    factor = SS // OUT
    big = crop.resize((crop.width * factor, crop.height * factor), Image.NEAREST)
    big.alpha_composite(layer)
    return big.reduce(factor).convert("RGB")


def build_strip(background, bitmap_id):
    stem, w, h, frames, bits = BITMAPS[bitmap_id]
    users = [row for row in CONTROLS if row[6] == bitmap_id]
    first = users[0]
    crop = background.crop(out_rect(first[5]))
    for other in users[1:]:
        if ImageChops.difference(crop, background.crop(out_rect(other[5]))).getbbox() is not None:
            raise SystemExit("bitmap %d: the background differs under views %d and %d"
                             % (bitmap_id, first[0], other[0]))
    strip = Image.new("RGB", (w * OUT, h * OUT))
    fh = h * OUT // frames
    if first[3] == "indicator":
        for i in range(frames):
            strip.paste(over_background(background, first[5], button_layer(i == 1)), (0, i * fh))
    else:
        angles = frame_angles(frames, selector_kind(first) is not None)
        for i, angle in enumerate(angles):
            strip.paste(over_background(background, first[5], knob_layer(angle)), (0, i * fh))
    return strip, crop


def to_palette(strip, keep_source):
    """8-bit palette image of strip. Every colour of keep_source (the background under the
    view) keeps its exact value; the other colours share the remaining entries."""
    keep = sorted(c for _, c in keep_source.getcolors(1 << 16))
    if len(keep) > 200:
        raise SystemExit("too many background colours under a view: %d" % len(keep))
    index_of = {c: i for i, c in enumerate(keep)}
    pixels = list(strip.getdata())
    others = [p for p in pixels if p not in index_of]
    palette = list(keep)
    other_index = {}
    if others:
        distinct = sorted(set(others))
        room = 256 - len(keep)
        if len(distinct) <= room:
            for c in distinct:
                other_index[c] = len(palette)
                palette.append(c)
        else:
            row = Image.new("RGB", (len(distinct), 1))
            row.putdata(distinct)
            q = row.quantize(colors=room, method=Image.Quantize.MEDIANCUT,
                             dither=Image.Dither.NONE)
            qpal = q.getpalette()[: 3 * room]
            base = len(palette)
            for k in range(room):
                palette.append(tuple(qpal[3 * k: 3 * k + 3]))
            for c, qi in zip(distinct, q.getdata()):
                other_index[c] = base + qi
    out = Image.new("P", strip.size)
    out.putdata([index_of[p] if p in index_of else other_index[p] for p in pixels])
    flat = []
    for c in palette:
        flat.extend(c)
    flat.extend([0] * (768 - len(flat)))
    out.putpalette(flat)
    return out


# ---------------------------------------------------------------------------------------------
# About box

ABOUT_W, ABOUT_H = 280, 210
ABOUT_CARD = (230, 227, 219)
ABOUT_TEXT = (44, 46, 50)
VERSION_BAND = (120, 135)  # the version line is drawn there by the editor
CREDITS = [
    "Talvo \u2014 monophonic synthesizer",
    "Three oscillators \u00b7 four-pole filter \u00b7 two LFOs",
    "\u00a9 Quillfen \u00b7 click to close",
]


def draw_about_box():
    cv = Canvas(ABOUT_W, ABOUT_H, (0, 0, 0, 255))
    cv.rect(0, 0, ABOUT_W, ABOUT_H, (20, 21, 23, 255))
    cv.rect(1, 1, ABOUT_W - 1, ABOUT_H - 1, (250, 248, 242, 255))
    cv.rect(2, 2, ABOUT_W - 1, ABOUT_H - 1, (150, 147, 140, 255))
    cv.rect(2, 2, ABOUT_W - 2, ABOUT_H - 2, ABOUT_CARD + (255,))
    dl, dt, dr, db = 10, 10, ABOUT_W - 10, 112
    draw_logo_panel(cv, dl, dt, dr, db, None, (dl + 14, dt + 56, dr - 14, db - 8))
    # Amber rule under the credits.
    cv.line([(60, 196), (ABOUT_W - 60, 196)], TITLE + (255,), 1.0, round_caps=True)
    img = cv.reduced()
    draw_name(img, dl, dt, dr, db, dt + 30, 40)
    draw = ImageDraw.Draw(img)
    fonts = [font("LiberationSans-Bold.ttf", 11), font("LiberationSans-Regular.ttf", 11),
             font("LiberationSans-Regular.ttf", 11)]
    for k, (line, fnt) in enumerate(zip(CREDITS, fonts)):
        text(draw, (ABOUT_W / 2.0, 152 + 15 * k), line, fnt, ABOUT_TEXT)
    return img.convert("RGB")


# ---------------------------------------------------------------------------------------------
# Output


def write_bmp(path, img):
    """Uncompressed bottom-up Windows bitmap: 24-bit BGR, or 8-bit with a 256-entry palette."""
    w, h = img.size
    if img.mode == "P":
        bits, colours = 8, 256
        pal = img.getpalette()[:768]
        pal += [0] * (768 - len(pal))
        table = b"".join(bytes((pal[3 * i + 2], pal[3 * i + 1], pal[3 * i], 0))
                         for i in range(256))
        raw = img.tobytes()
        bpp = 1
    else:
        bits, colours, table = 24, 0, b""
        raw = img.convert("RGB").tobytes("raw", "BGR")
        bpp = 3
    stride = (w * bpp + 3) & ~3
    pad = b"\0" * (stride - w * bpp)
    rows = [raw[y * w * bpp:(y + 1) * w * bpp] + pad for y in range(h - 1, -1, -1)]
    pixels = b"".join(rows)
    offset = 14 + 40 + len(table)
    header = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(pixels), 2835, 2835, colours,
                       0)
    with open(path, "wb") as f:
        f.write(header + info + table + pixels)


def file_name(bitmap_id):
    return "bitmaps/%d-%s.bmp" % (bitmap_id, BITMAPS[bitmap_id][0])


# The 2x set: each bitmap at twice the size, as a PNG (24-bit RGB, the compact form the plug-in
# decodes), under the resource id HIGH_DENSITY_OFFSET + id.
HIGH_DENSITY_OFFSET = 1000


def high_density_file_name(bitmap_id):
    return "bitmaps/2x/%d-%s.png" % (bitmap_id, BITMAPS[bitmap_id][0])


def write_lists():
    ids = sorted(BITMAPS)
    with open(os.path.join(HERE, "bitmaps.list"), "w") as f:
        f.write("# Editor bitmaps: resource id and file, relative to this folder.\n")
        f.write("# Written by generate_bitmaps.py; talvo.rc and the embedded table come from it.\n")
        for i in ids:
            f.write("%d %s\n" % (i, file_name(i)))
        for i in ids:
            f.write("%d %s\n" % (HIGH_DENSITY_OFFSET + i, high_density_file_name(i)))
    with open(os.path.join(HERE, "talvo.rc"), "w") as f:
        f.write("// Editor bitmaps, loaded by numeric resource id. Written by generate_bitmaps.py\n")
        f.write("// from the same list as bitmaps.list; paths are relative to this folder.\n\n")
        for i in ids:
            f.write('%d BITMAP "%s"\n' % (i, file_name(i)))
        f.write("\n// The 2x set, PNG data.\n")
        for i in ids:
            f.write('%d RCDATA "%s"\n' % (HIGH_DENSITY_OFFSET + i, high_density_file_name(i)))


def strip_frame(strip, frames, index):
    fh = strip.height // frames
    return strip.crop((0, index * fh, strip.width, (index + 1) * fh))


PREVIEW_VALUES = {  # parameter index -> value shown in the panel preview
    0: 1.0, 6: 0.0, 12: 1.0, 29: 0.0, 19: 0.25, 42: 0.75, 58: 0.5,
    5: 1.0, 11: 1.0, 17: 0.0, 28: 1.0, 48: 1.0, 46: 0.0, 49: 0.0, 18: 0.0, 41: 1.0,
}


def panel_preview(background, strips):
    """The background with every view at some value, as the editor would show it."""
    img = background.copy()
    draw = ImageDraw.Draw(img)
    field_font = font("LiberationSans-Regular.ttf", 12)
    for row in CONTROLS:
        _, _, _, kind, index, rect, bitmap_id, frames = row
        if kind in ("knob", "indicator"):
            v = PREVIEW_VALUES.get(index, ((index * 37) % 32) / 31.0)
            if kind == "knob":
                f = int(math.floor(v * (frames - 1)))
            else:
                f = int(math.floor(min(v, 1.0) * (frames - 1) + 0.5))
            img.paste(strip_frame(strips[bitmap_id].convert("RGB"), frames, f), rect[:2])
        elif kind == "number":
            l, t, r, b = rect
            draw.rectangle([l, t, r - 1, b - 1], fill=(0, 0, 0))
            draw.line([(l, b - 1), (l, t), (r - 1, t)], fill=(64, 64, 64))
            draw.line([(r - 1, t), (r - 1, b - 1), (l, b - 1)], fill=(200, 200, 200))
            semis = "%.0f" % (((index * 5) % 25) - 12)
            draw.text(((l + r) / 2.0, (t + b) / 2.0), semis, font=field_font, fill=(255, 255, 255),
                      anchor="mm")
    return img


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--preview", metavar="DIR", help="also write 2x PNG previews into DIR")
    args = ap.parse_args()

    check_tables()
    global OUT
    out_dir = os.path.join(HERE, "bitmaps")
    os.makedirs(os.path.join(out_dir, "2x"), exist_ok=True)
    OUT = 2
    for bitmap_id, img in sorted(draw_all(lambda strip, crop: strip)[0].items()):
        stem, w, h, frames, bits = BITMAPS[bitmap_id]
        assert img.size == (2 * w, 2 * h), bitmap_id
        img.convert("RGB").save(os.path.join(HERE, high_density_file_name(bitmap_id)),
                                optimize=True)
    OUT = 1
    images, background = draw_all(to_palette)
    for bitmap_id, img in sorted(images.items()):
        stem, w, h, frames, bits = BITMAPS[bitmap_id]
        assert img.size == (w, h), bitmap_id
        write_bmp(os.path.join(HERE, file_name(bitmap_id)), img)
    write_lists()
    preview = panel_preview(background, {k: v for k, v in images.items() if k not in (178, 181)})
    docs = os.path.join(ROOT, "docs")
    os.makedirs(docs, exist_ok=True)
    preview.save(os.path.join(docs, "panel-preview.png"), optimize=True)
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
        for bitmap_id, img in images.items():
            big = img.convert("RGB").resize((img.width * 2, img.height * 2), Image.NEAREST)
            big.save(os.path.join(args.preview, "%d.png" % bitmap_id))
        preview.resize((PANEL_W * 2, PANEL_H * 2), Image.NEAREST).save(
            os.path.join(args.preview, "panel-2x.png"))
    print("wrote %d bitmaps to %s" % (len(images), out_dir))


def draw_all(strip_form):
    """Every bitmap at the output scale, by id, and the background; strip_form(strip, crop)
    gives a strip its stored form."""
    background = draw_background()
    images = {178: background, 181: draw_about_box()}
    for bitmap_id in sorted(BITMAPS):
        if bitmap_id not in images:
            images[bitmap_id] = strip_form(*build_strip(background, bitmap_id))
    return images, background


def check_tables():
    """The control table and the catalogue must agree before anything is drawn."""
    if len(CONTROLS) != 70 or [r[0] for r in CONTROLS] != list(range(1, 71)):
        raise SystemExit("the control table must have rows 1..70 in order")
    if len(BITMAPS) != 47:
        raise SystemExit("the catalogue must have 47 bitmaps")
    used = {r[6] for r in CONTROLS if r[6] is not None} | {178}
    if used != set(BITMAPS):
        raise SystemExit("bitmaps without a view or views without a bitmap: %s"
                         % sorted(used ^ set(BITMAPS)))
    for row in CONTROLS:
        bitmap_id, frames = row[6], row[7]
        if bitmap_id is None or bitmap_id == 181:
            continue
        stem, w, h, n, bits = BITMAPS[bitmap_id]
        l, t, r, b = row[5]
        if n != frames or (r - l, b - t) != (w, h // n):
            raise SystemExit("row %d does not match bitmap %d" % (row[0], bitmap_id))
    for row in CONTROLS:
        if row[3] == "switch":
            ind = [c for c in CONTROLS if c[3] == "indicator" and c[4] == row[4]][0]
            if ind[0] > row[0] or (row[5][0] - ind[5][0], row[5][1] - ind[5][1]) != (14, 12):
                raise SystemExit("switch of row %d is not over its indicator" % row[0])


if __name__ == "__main__":
    main()
