"""The packing: what a sentence says a SOURCE_DATE_EPOCH value does, held to
cmake/pack.cmake's check of it, as CMake's own if() evaluates it."""
import re

from cmake_messages import holding
from document import hold
from source_facts import PACK

# The words of a sentence that says the value stops the build.
STOPS = re.compile(r"\b(?:stops?|fails?|rejects?|refuses?)\b")


def stops(facts, value):
    """Whether cmake/pack.cmake stops at this SOURCE_DATE_EPOCH."""
    variable, conditions, _ = facts.epoch_rule
    quoted = '"%s"' % re.sub(r'(["\\$])', r"\\\1", value)
    return conditions is not None and holding([conditions], {variable: quoted})[0]


def check_epoch(doc, facts):
    """A SOURCE_DATE_EPOCH a sentence gives, packed or stopping: cmake/pack.cmake's check."""
    source = "%s's check of SOURCE_DATE_EPOCH" % PACK
    for sentence, line, spans in doc.sentences():
        values = [s for s in spans if s != "SOURCE_DATE_EPOCH" and re.search(r"\d", s)]
        if "SOURCE_DATE_EPOCH" not in sentence or not values:
            continue
        said = bool(STOPS.search(sentence))
        for value in values:
            done = stops(facts, value)
            hold(doc, line, "SOURCE_DATE_EPOCH=%s %s the build" % (
                value, "stops" if said else "does not stop"), done == said,
                 source, "the pack %s" % ("stops" if done else "goes on"),
                 "give a value the pack %s at, or say what it does with this one"
                 % ("stops" if said else "goes on"))
            digits = re.sub(r"\D", "", value)
            if "digits alone" in sentence and digits != value:
                hold(doc, line, "SOURCE_DATE_EPOCH=%s, digits alone, is packed" % digits,
                     not stops(facts, digits), source, "the pack stops",
                     "say which values the pack takes, as its check reads them")
        if said and re.search(r"\bnam(?:ing|es) it\b", sentence):
            variable, _, message = facts.epoch_rule
            hold(doc, line, "the pack's message names the value", "${%s}" % variable in (
                message or ""), source, message, "say what the message names")


CHECKS = [check_epoch]

# The rows' own rule, as cmake/pack.cmake's check reads: digits alone, or unset.
ROW_FACTS = {"epoch_rule": ("epoch", ['(NOT epoch STREQUAL "" AND NOT epoch MATCHES "^[0-9]+$")'],
                            'SOURCE_DATE_EPOCH is "${epoch}": not digits alone')}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # A value the pack stops at, and one it goes on with.
    ("CONTRIBUTING.md", "SOURCE_DATE_EPOCH is digits alone: any other value, such as"
     " `@1700000000`, stops the build, naming it.", None),
    ("CONTRIBUTING.md", "SOURCE_DATE_EPOCH is digits alone: any other value, such as"
     " `1700000000`, stops the build, naming it.", (1, PACK)),
    ("CONTRIBUTING.md", "A SOURCE_DATE_EPOCH of `1700000000x` is left aside for the commit's"
     " time.", (1, PACK)),
    ("CONTRIBUTING.md", "A `SOURCE_DATE_EPOCH` of `1700000000` is the zip's time.", None),
]
