"""Masks: the load mask the tests promise, and a machine's or a player's set
given as an example."""
import re

from checks import check
from document import hold

PROMISE = "tests/harness/promise.h"
NUMBERS = {w: n for n, w in enumerate("zero one two three four five six seven eight nine ten"
                                      " eleven twelve thirteen fourteen fifteen sixteen".split())}


def check_load_mask(doc, facts):
    """Masks in prose: tests/harness/promise.h's load mask, or the processors an example names."""
    check("tests/harness/promise.h names the load mask", facts.load_mask)
    if not facts.load_mask:
        return
    for sentence, line, _ in doc.sentences():
        sentence = re.sub(r"tools/build` shows 0x[0-9A-Fa-f]+", "", sentence)
        # A player's mask given as an example of a machine's: all its processors.
        example = r"`?(0x[0-9A-Fa-f]+)`?\W{0,3} on an? (\w+)-processor machine"
        for mask, count in re.findall(example, sentence):
            n = int(count) if count.isdigit() else NUMBERS.get(count.lower())
            hold(doc, line, "%s is the mask of every processor of %s" % (mask, count),
                 n is not None and int(mask, 16) == (1 << n) - 1, "the processors it names",
                 n and "0x%X" % ((1 << n) - 1))
        for mask in re.findall(r"\b0x[0-9A-Fa-f]+\b", re.sub(example, "", sentence)):
            hold(doc, line, "the load mask %s" % mask, int(mask, 16) == facts.load_mask,
                 "tests/harness/promise.h", "0x%X" % facts.load_mask)
    for sentence, line, _ in doc.sentences():
        for cpus, shows in re.findall(r"taskset -c ([0-9,]+) tools/build` shows (0x[0-9A-Fa-f]+)",
                                      sentence):
            mask = sum(1 << int(c) for c in cpus.split(","))
            hold(doc, line, "taskset -c %s shows %s" % (cpus, shows),
                 int(shows, 16) == mask, "the processors it names", "0x%X" % mask)


CHECKS = [check_load_mask]

# The rows' own promise: processor 0.
ROW_FACTS = {"load_mask": 0x1}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Masks: the load mask where a sentence gives it; a machine's example by its processors.
    ("README.md", "A player's own set (`0xFF` on an eight-processor machine) is back.", None),
    ("README.md", "A player's own set (`0xFE` on an eight-processor machine) is back.",
     (1, "processors it names")),
    ("README.md", "While the game loads its mask is 0x2.", (1, PROMISE)),
    ("README.md", "It shows the player's set (`taskset -c 3,7 tools/build` shows\n0x88).", None),
    ("README.md", "It shows the player's set (`taskset -c 3,7 tools/build` shows 0x8).",
     (1, "processors it names")),
]
