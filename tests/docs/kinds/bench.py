"""The benchmark's rounds and pairs, as bench/handler_bench.cpp defaults them."""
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


CHECKS = [check_bench]

# The rows' own benchmark: its rounds raised or lowered in the source change no verdict.
ROW_FACTS = {"rounds": (1001, 10)}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    ("README.md", "It measures 1001 rounds of 10 pairs.", None),
    ("README.md", "It measures 1000 rounds of 10 pairs.", (1, "handler_bench.cpp")),
    ("README.md", "By default it runs 1001 rounds of 20 pairs.", (1, "handler_bench.cpp")),
]
