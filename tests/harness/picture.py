"""Draws the game's processor set over one saved-game load as an SVG, from the
test game's output of the demo scenario (stdin), for players (docs/).

  picture.py <record.txt >load-affinity.svg
"""
import re
import sys

# The demo's lines of the three masks, in the order a load gives them.
STAGES = [
    ("before the load", r"the game's own processor set \(what the player has\): (0x[0-9A-F]+)"),
    ("while the save loads", r"affinity while the game loads: (0x[0-9A-F]+)"),
    ("after the load", r"affinity after the load: (0x[0-9A-F]+)"),
]

WIDTH, HEIGHT, MARGIN, PANEL, GAP = 900, 270, 24, 260, 34
INK, FAINT, FILL, EMPTY, EDGE = "#1f2328", "#57606a", "#0969da", "#ffffff", "#8c959f"
FONT = "font-family=\"-apple-system, 'Segoe UI', Helvetica, Arial, sans-serif\""


def masks(record):
    """The three masks of the record, before, during and after the load."""
    lines = record.replace("\r", "").splitlines()
    found = []
    for stage, pattern in STAGES:
        seen = [int(m.group(1), 16) for m in map(re.compile(pattern).fullmatch, lines) if m]
        if len(seen) != 1:
            sys.exit("picture.py: the record has %d masks %s, want one" % (len(seen), stage))
        found.append(seen[0])
    return found


def processors(mask):
    """'0', '0 and 1', '0, 1 and 2': the processors of a mask, in words."""
    cpus = [str(i) for i in range(mask.bit_length()) if mask >> i & 1]
    return " and ".join([", ".join(cpus[:-1]), cpus[-1]] if len(cpus) > 1 else cpus)


def captions(before, during, after):
    """What each stage means to the player."""
    one = bin(during).count("1") == 1
    back = "your processors back" if after == before else "processors %s" % processors(after)
    return ["your processors", "processor%s %s only" % ("" if one else "s", processors(during)),
            back]


def text(x, y, words, size, colour=INK, bold=False, anchor="middle"):
    """A line of text, centred on x unless anchored otherwise."""
    weight = ' font-weight="bold"' if bold else ""
    return ('<text x="%g" y="%g" font-size="%d" fill="%s" text-anchor="%s"%s>%s</text>'
            % (x, y, size, colour, anchor, weight, words))


def box(x, y, size, filled, label=None):
    """A processor: filled where the game may run on it."""
    out = ['<rect x="%g" y="%g" width="%g" height="%g" rx="3" fill="%s" stroke="%s"/>'
           % (x, y, size, size, FILL if filled else EMPTY, FILL if filled else EDGE)]
    if label is not None:
        out.append(text(x + size / 2, y + size / 2 + 4, label, 11, EMPTY if filled else FAINT))
    return out


def panel(x, stage, caption, mask, count):
    """One stage: its name, a box for each processor, filled where the game may run."""
    step = min(29, (PANEL - 24) // count)
    size = step - 5
    left = x + (PANEL - (count * step - 5)) / 2
    out = ['<rect x="%d" y="58" width="%d" height="140" rx="8" fill="#f6f8fa" stroke="#d0d7de"/>'
           % (x, PANEL), text(x + PANEL / 2, 86, stage.capitalize(), 14, bold=True)]
    for cpu in range(count):
        out += box(left + cpu * step, 108, size, mask >> cpu & 1, str(cpu))
    return out + [text(x + PANEL / 2, 170, caption, 14)]


def arrow(x):
    """From one stage to the next."""
    mid = x + GAP / 2
    return ['<path d="M%g 128 h14 M%g 122 l7 6 l-7 6" stroke="%s" stroke-width="2" fill="none"/>'
            % (mid - 8, mid - 1, FAINT)]


def svg(before, during, after):
    """The picture, the same text for the same masks."""
    count = max((before | during | after).bit_length(), 1)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" %s>'
           % (WIDTH, HEIGHT, WIDTH, HEIGHT, FONT),
           '<rect x="0.5" y="0.5" width="%d" height="%d" rx="12" fill="#ffffff" stroke="#d0d7de"/>'
           % (WIDTH - 1, HEIGHT - 1),
           text(MARGIN, 38, "Where the game may run, over one saved-game load", 18, bold=True,
                anchor="start")]
    for i, ((stage, _), caption, mask) in enumerate(zip(STAGES, captions(before, during, after),
                                                         [before, during, after])):
        x = MARGIN + i * (PANEL + GAP)
        out += panel(x, stage, caption, mask, count)
        if i < len(STAGES) - 1:
            out += arrow(x + PANEL)
    legend = 228
    out += box(MARGIN, legend - 14, 18, True)
    out += [text(MARGIN + 26, legend, "the game may run on this processor", 13, anchor="start")]
    out += box(MARGIN + 300, legend - 14, 18, False)
    out += [text(MARGIN + 326, legend, "the game may not", 13, anchor="start"),
            text(WIDTH - MARGIN, legend, "%d processors, numbered as Windows numbers them"
                 % count, 13, FAINT, anchor="end"),
            "</svg>"]
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(svg(*masks(sys.stdin.read())))
