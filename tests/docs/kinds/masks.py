"""Masks: the load mask the tests promise, and a machine's or a player's set
given as an example; the load's processor in words."""
import re

from checks import check
from document import hold

PROMISE = "tests/harness/promise.h"
# A machine a sentence gives an example mask of: an eight-processor machine, a
# machine of 8 (logical) processors.
MACHINE = re.compile(r"\b(\w+)-processor machine|\bmachine (?:of|with) (\w+) (?:logical )?"
                     r"processors")
# How far from the machine its example mask may stand, in characters.
NEAR = 50
NUMBERS = {w: n for n, w in enumerate("zero one two three four five six seven eight nine ten"
                                      " eleven twelve thirteen fourteen fifteen sixteen".split())}


def taskset_set(cpus):
    """The mask of a taskset -c list: 3,7 is 0x88, 0-2 is 0x7."""
    mask = 0
    for part in cpus.split(","):
        lo, _, hi = part.partition("-")
        for cpu in range(int(lo), int(hi or lo) + 1):
            mask |= 1 << cpu
    return mask


def player_masks(sentence):
    """{offset of a mask: the set it is of}: the mask nearest each `taskset -c
    LIST ...` command, with no parenthesis between them, is that player's set."""
    found = {}
    masks = [(m.start(), m.end()) for m in re.finditer(r"\b0x[0-9A-Fa-f]+\b", sentence)]
    for m in re.finditer(r"`taskset -c ([0-9,-]+)(?: [^`]*)?`", sentence):
        near = [(min(abs(s - m.end()), abs(m.start() - e)), s) for s, e in masks
                if not re.search(r"[()]", sentence[min(e, m.end()):max(s, m.start())])]
        if near:
            found[min(near)[1]] = m.group(1)
    return found


def cites_a_page(sentence):
    """Windows' own behaviour, stated with the page that says it, is free."""
    return re.search(r"\]\(https?://", sentence) is not None


def check_load_mask(doc, facts):
    """Masks in prose: tests/harness/promise.h's load mask, a player's set its
    taskset's, or the processors an example names; the load's processor in words."""
    check("tests/harness/promise.h names the load mask", facts.load_mask)
    if not facts.load_mask:
        return
    for sentence, line, _ in doc.sentences():
        players = player_masks(sentence)
        for at, cpus in players.items():
            shows = re.match(r"0x[0-9A-Fa-f]+", sentence[at:]).group(0)
            mask = taskset_set(cpus)
            hold(doc, line, "taskset -c %s gives %s" % (cpus, shows), int(shows, 16) == mask,
                 "the processors it names", "0x%X" % mask,
                 "give the mask of the processors taskset -c names, one bit each")
        sentence = re.sub(r"\b0x[0-9A-Fa-f]+\b", lambda m: "" if m.start() in players else
                          m.group(0), sentence)
        # A code span that is more than a mask is another fact's (`ret 0xC`).
        sentence = re.sub(r"`([^`]*)`", lambda m: m.group(0) if re.fullmatch(
            r"0x[0-9A-Fa-f]+", m.group(1)) else " ", sentence)
        # A player's mask given as an example of a machine's, the mask nearest the
        # machine, before or after it: all its processors.
        masks = [(m.start(), m.group(0)) for m in re.finditer(r"\b0x[0-9A-Fa-f]+\b", sentence)]
        examples = set()
        for machine in re.finditer(MACHINE, sentence):
            near = sorted((min(abs(at - machine.end()), abs(machine.start() - at)), at, mask)
                          for at, mask in masks if at not in examples)
            near = [n for n in near if n[0] <= NEAR]
            if not near:
                continue
            _, at, mask = near[0]
            examples.add(at)
            count = machine.group(1) or machine.group(2)
            n = int(count) if count.isdigit() else NUMBERS.get(count.lower())
            hold(doc, line, "%s is the mask of every processor of %s" % (mask, count),
                 n is not None and int(mask, 16) == (1 << n) - 1, "the processors it names",
                 n and "0x%X" % ((1 << n) - 1), "give the mask of every processor of the machine")
        for mask in [mask for at, mask in masks if at not in examples]:
            hold(doc, line, "the load mask %s" % mask, int(mask, 16) == facts.load_mask,
                 PROMISE, "0x%X" % facts.load_mask,
                 "give the load mask, or put a player's mask beside the taskset -c that sets it")
        if cites_a_page(sentence):
            continue
        # One processor named alone ("processor 0", "CPU 0") is the load's.
        for word, n in re.findall(r"\b(processor|CPU) (\d+|%s)\b(?! ?(?:to|-|and|or)\b ?\d)"
                                  % "|".join(NUMBERS), sentence, re.I):
            cpu = int(n) if n.isdigit() else NUMBERS[n.lower()]
            hold(doc, line, "%s %s is the load's processor" % (word, n),
                 cpu == facts.load_processor, PROMISE + " (its lowest set bit)",
                 "%s %d" % (word, facts.load_processor),
                 "name the processor a load runs on, or cite the page for Windows' numbering")


CHECKS = [check_load_mask]

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Masks: the load mask where a sentence gives it; a machine's example by its processors.
    ("README.md", "A player's own set (`0xFF` on an eight-processor machine) is back.", None),
    ("CONTRIBUTING.md", "Run plainly on an eight-processor machine, it shows `0xFF` first.", None),
    ("CONTRIBUTING.md", "On a machine of 4 logical processors it shows 0xF, and 0x1 while the"
     " game loads.", None),
    ("CONTRIBUTING.md", "Run plainly on an eight-processor machine, it shows `0x7F` first.",
     (1, "the processors it names")),
    ("README.md", "A player's own set (`0xFE` on an eight-processor machine) is back.",
     (1, "processors it names")),
    ("README.md", "While the game loads its mask is 0x2.", (1, PROMISE)),
    ("README.md", "It shows the player's set (`taskset -c 3,7 tools/build` shows\n0x88).", None),
    ("README.md", "It shows the player's set (`taskset -c 3,7 tools/build` shows 0x8).",
     (1, "processors it names")),
    # A player's set in any words: the mask nearest its taskset, the load mask apart.
    ("CONTRIBUTING.md", "It prints the player's set (run as `taskset -c 3,7 tools/build`, it"
     " prints 0x88), 0x1 while the game loads.", None),
    ("CONTRIBUTING.md", "Run as `taskset -c 0-2 tools/build`, it prints 0x7, and 0x3 while the game"
     " loads.",
     (1, PROMISE)),
    ("CONTRIBUTING.md", "It prints the player's set (run as `taskset -c 3,7 tools/build`, it"
     " prints 0x84), 0x1 while the game loads.", (1, "processors it names")),
    # The load's processor in words, and Windows' own numbering, cited, left free.
    ("README.md", "During a load only CPU 0 is ticked: the game runs on processor 0 alone, and"
     " on processors 0 to 7 after it.", None),
    ("README.md", "During a load only CPU 1 is ticked.", (1, PROMISE)),
    ("README.md", "The game runs on processor two alone.", (1, PROMISE)),
    ("README.md", "Processor 32 counts as 0 ([WOW64](https://learn.microsoft.com/x)).", None),
    ("CONTRIBUTING.md", "The entry ends with `ret 0xC`, at 0x1 while the game loads.", None),
    ("CONTRIBUTING.md", "The entry ends with `ret 0xC`, at `0x2` while the game loads.",
     (1, PROMISE)),
]

# The rows' own promise: processor 0.
ROW_FACTS = {"load_mask": 0x1, "load_processor": 0}
