"""The benchmark's rounds and pairs, as bench/handler_bench.cpp defaults them, and
the DLL sizes of its footprint table, as the trees build them."""
import re

from document import hold


def check_bench(doc, facts):
    """The benchmark's rounds and pairs a sentence states: bench/handler_bench.cpp's defaults."""
    for m in re.finditer(r"\b(\d+)\s+rounds\s+of\s+(\d+)\s+pairs\b", doc.prose):
        stated = (int(m.group(1)), int(m.group(2)))
        hold(doc, doc.line(m.start()), "the benchmark runs %d rounds of %d pairs" % stated,
             stated == facts.rounds, "bench/handler_bench.cpp's defaults",
             "%s rounds of %s pairs" % facts.rounds,
             "state the rounds and pairs bench/handler_bench.cpp runs when tools/bench gives"
             " it none")


def tree_of(header, facts):
    """The tree a table's column is of: the preset whose toolchain file's first word
    (mingw-i686.cmake, clang-msvc-i686.cmake) its header names."""
    return next((n for n, file in sorted(facts.toolchains.items())
                 if file and re.search(r"\b%s\b" % re.escape(file.split("-")[0]),
                                       header.lower())), None)


def check_footprint(doc, facts):
    """A table row of DLL sizes: each column's the size of its tree's DLL, its goal
    bench/footprint.py's. Figures the text above the table gives as another Debian
    release's (its compilers build other bytes) are held only on that release."""
    for (header, rows), first in zip(doc.tables, doc.table_lines):
        said = [m.group(1) for text, line in doc.texts if line < first
                for m in re.finditer(r"\bDebian (\d+)\b", text)]
        if said and said[-1] != facts.debian:
            continue
        for cells, line in rows:
            if not re.match(r"DLL size\b", cells[0]):
                continue
            for goal in re.findall(r"\bgoal at most (\d+) bytes", cells[0]):
                hold(doc, line, "the footprint's goal is %s bytes" % goal,
                     int(goal) == facts.footprint_goal, "bench/footprint.py's GOAL",
                     facts.footprint_goal, "give the goal bench/footprint.py reports against")
            for column, cell in zip(header[1:], cells[1:]):
                tree = tree_of(column, facts)
                for size in re.findall(r"\b(\d+) bytes\b", cell):
                    have = facts.dll_sizes.get(tree)
                    hold(doc, line, "the %s DLL is %s bytes" % (column, size),
                         have == int(size), "the %s tree's DLL, built here" % tree, have,
                         "give the size of the DLL the column's tree builds (tools/bench prints"
                         " it)")


CHECKS = [check_bench, check_footprint]

# The rows' own benchmark: its rounds raised or lowered in the source, or a DLL
# grown, change no verdict.
# The trees' toolchain files are the rows' presets' (kinds/commands.py).
ROW_FACTS = {"rounds": (1001, 10), "footprint_goal": 6144,
             "dll_sizes": {"mingw": 5120, "msvc": 4096}}
FOOTPRINT = "| | mingw-w64 g++ | clang-cl + lld-link |\n| --- | --- | --- |\n"

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    ("README.md", "It measures 1001 rounds of 10 pairs.", None),
    ("README.md", "It measures 1000 rounds of 10 pairs.", (1, "handler_bench.cpp")),
    ("README.md", "By default it runs 1001 rounds of 20 pairs.", (1, "handler_bench.cpp")),
    # The footprint table: each column's DLL is its tree's, the goal footprint.py's.
    ("docs/how-it-works.md", FOOTPRINT + "| DLL size (goal at most 6144 bytes) | 5120 bytes |"
     " 4096 bytes |", None),
    ("docs/how-it-works.md", FOOTPRINT + "| DLL size (goal at most 6144 bytes) | 5632 bytes |"
     " 4096 bytes |", (3, "the mingw tree's DLL")),
    ("docs/how-it-works.md", FOOTPRINT + "| DLL size (goal at most 8192 bytes) | 5120 bytes |"
     " 4096 bytes |", (3, "footprint.py")),
    ("docs/how-it-works.md", "Figures of a Debian 13 machine:\n\n" + FOOTPRINT +
     "| DLL size (goal at most 6144 bytes) | 5632 bytes | 4096 bytes |", None),
    ("docs/how-it-works.md", "Figures of a Debian 12 machine:\n\n" + FOOTPRINT +
     "| DLL size (goal at most 6144 bytes) | 5632 bytes | 4096 bytes |",
     (5, "the mingw tree's DLL")),
]
