"""Figures with a source: a number or a name a sentence gives in one of the
forms of FIGURES (a message type, the entry's ret operand, the zip's time
without git, the contract of a configuration, what a bare `cmake --build`
builds), each held to the file that defines it."""
import datetime
import re

from document import hold
from source_facts import CHECK_DLL, MESSAGE_TYPES, PACK, WORKFLOW

SPAN = re.compile(r"`[^`]*`")
# A message type: "type 2", "types 6 and 8", "message (2)".
MESSAGE_TYPE = re.compile(r"\b(?:types? (\d+(?:(?:,|,? and|,? or) \d+)*)|message \((\d+)\))",
                          re.I)
# The words of the contract a configuration's DLL is checked with (check_dll.py's options).
CONTRACT_WORDS = [("link", r"contract of an? `?link(?:\.exe)?`? build|`--contract link`"),
                  ("basic", r"what holds in every configuration|`--basic`")]
CONFIGURATIONS = r"\b(Debug|Release|RelWithDebInfo|MinSizeRel)\b"


def event_pattern(name):
    """The words that name a message in prose, from its constant's name:
    PreLoadGame is "pre-load game" or "pre-load", SaveGame "save game" or "save"."""
    words = [w.lower() for w in re.findall(r"[A-Z][a-z]*", name)]
    body = r"\W*".join(words[:-1] + ["(?:%s)?" % words[-1]]) if len(words) > 1 else words[0]
    return re.compile(r"\b%s\b" % body.replace(r"\W*(?:", r"(?:\W*"))


def named_messages(window, patterns):
    """The messages a stretch of prose names, in order, each (end, its types).
    Messages named at one place (post-load: SKSE's and the game's) are one event;
    a message the handler and the host number apart has no type."""
    events = {}
    for pattern, values in patterns:
        for e in pattern.finditer(window.lower()):
            event = events.setdefault(e.start(), [e.end(), set()])
            event[0] = max(event[0], e.end())
            event[1].update(values if len(values) == 1 else ())
    return [tuple(events[k]) for k in sorted(events)]


def message_types(sentence, spans, facts):
    """Each type a sentence gives is that of the message it names last before it,
    or, with none named since the type before, of those it names next ("type 2 is
    the pre-load message")."""
    text = SPAN.sub(" ", sentence)
    patterns = [(event_pattern(n), values) for n, values in facts.message_types.items()]
    found = list(MESSAGE_TYPE.finditer(text))
    at = 0
    for i, m in enumerate(found):
        numbers = [int(n) for n in re.findall(r"\d+", m.group(1) or m.group(2))]
        named = [v for _, v in named_messages(text[at:m.start()], patterns)][-len(numbers):]
        at = m.end()
        if not named:
            upto = found[i + 1].start() if i + 1 < len(found) else len(text)
            after = named_messages(text[at:upto], patterns)[:len(numbers)]
            named = [v for _, v in after]
            at += after[-1][0] if after else 0
        # With no message constants found, a type is held to nothing: it fails.
        if not named and patterns:
            continue
        ok = len(named) == len(numbers) and all(n in v for n, v in zip(numbers, named))
        yield ("message type %s of the message it names" % ", ".join(map(str, numbers)), ok,
               " and ".join("/".join(map(str, sorted(v))) or "numbered apart in the sources"
                            for v in named))


def ret_operand(sentence, spans, facts):
    """`ret 0Ch`: the entry's return pops what the contract check wants."""
    for span in spans:
        m = re.fullmatch(r"ret \$?(?:0x([0-9a-fA-F]+)|([0-9a-fA-F]+)[hH]|(\d+))", span)
        if m:
            value = int(m.group(1) or m.group(2), 16) if not m.group(3) else int(m.group(3))
            yield ("the library entry returns with `%s`" % span, value == facts.entry_ret,
                   facts.entry_ret is not None and "ret %02Xh" % facts.entry_ret)


def zip_time(sentence, spans, facts):
    """The zip's time when there is no git, in a sentence that speaks of git."""
    if not re.search(r"\bgit\b", sentence):
        return
    want = facts.zip_epoch is not None and datetime.datetime.fromtimestamp(
        facts.zip_epoch, datetime.timezone.utc)
    for m in re.finditer(r"(?<!since )\b(\d{4}-\d\d-\d\d)(?: (\d\d:\d\d)(?::\d\d)?)?", sentence):
        ok = want and m.group(1) == want.strftime("%Y-%m-%d") and m.group(2) in (
            None, want.strftime("%H:%M"))
        yield ("the zip's time without git is %s" % m.group(0), bool(ok),
               want and want.strftime("%Y-%m-%d %H:%M UTC"))


def contracts(sentence, spans, facts):
    """The configurations each contract's words follow: the contract their DLL is checked with."""
    if "contract" not in sentence:
        return
    words = sorted((m.start(), m.end(), kind) for kind, form in CONTRACT_WORDS
                   for m in re.finditer(form, sentence))
    at = 0
    for start, end, kind in words:
        for config in re.findall(CONFIGURATIONS, SPAN.sub(" ", sentence[at:start])):
            have = sorted(facts.contracts.get(config, ()))
            yield ("%s is checked with the %s contract" % (config, kind), have == [kind], have)
        at = end


def default_configuration(sentence, spans, facts):
    """What `cmake --build` without `--config` builds: each preset's, or those it names."""
    if not any(s.startswith("cmake --build") and "--config" not in s and "--preset" not in s
               for s in spans) or not re.search(r"\b(?:without|no) `--config`|\bbare\b",
                                                sentence):
        return
    presets = [s for s in spans if s in facts.default_configs] or sorted(facts.default_configs)
    prose = re.sub(r"\([^)]*\)", " ", SPAN.sub(" ", sentence))
    for config in re.findall(CONFIGURATIONS, prose):
        have = {p: facts.default_configs[p] for p in presets}
        yield ("`cmake --build` without `--config` builds %s" % config,
               set(have.values()) == {config}, have)


# Each form: where its fact is defined, its reader ((sentence, its code spans,
# facts) -> (fact, holds, what the source has)), and what to do when it fails.
FIGURES = [
    (", ".join(MESSAGE_TYPES), message_types,
     "give the type the handler and the host number that message with, after its name"),
    (CHECK_DLL, ret_operand,
     "give the operand the contract check wants of the library entry's ret"),
    (PACK + "'s time without git", zip_time,
     "give the time cmake/pack.cmake packs with when it has neither SOURCE_DATE_EPOCH nor git"),
    (WORKFLOW + "'s contract checks", contracts,
     "name each configuration beside the contract ci.yml checks its DLL with"),
    ("CMakePresets.json's CMAKE_CONFIGURATION_TYPES, and CMake's default", default_configuration,
     "list the configuration first in the preset's CMAKE_CONFIGURATION_TYPES, or name the one"
     " it lists first"),
]


def check_figures(doc, facts):
    """Every figure a sentence gives in a form of FIGURES, held to its source."""
    for sentence, line, spans in doc.sentences():
        for source, reader, do in FIGURES:
            for fact, ok, have in reader(sentence, spans, facts):
                hold(doc, line, fact, ok, source, have, do)


CHECKS = [check_figures]

# The facts the rows are held to, in place of the source's.
ROW_FACTS = {
    "message_types": {"PreLoadGame": {2}, "PostLoadGame": {3}, "PostLoad": {0},
                      "SaveGame": {4}, "DeleteGame": {5}, "InputLoaded": {6}, "DataLoaded": {8}},
    "entry_ret": 12,
    "zip_epoch": 315532800,
    "contracts": {"Release": {"link"}, "MinSizeRel": {"link"}, "Debug": {"basic"},
                  "RelWithDebInfo": {"basic"}},
    "default_configs": {"vs-x86": "Debug", "vs2022": "Debug"},
}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # A message type is that of the message named last before it.
    ("docs/how-it-works.md", "Before a saved game is read (SKSE's pre-load message, type 2) it"
     " narrows. After the load (post-load message, type 3) it puts it back.", None),
    ("docs/how-it-works.md", "At the pre-load message, message (2), it narrows.", None),
    # Or, with none named before it, that of the message named next.
    ("docs/how-it-works.md", "Type 2 is SKSE's pre-load message, and type 3 its post-load"
     " message.", None),
    ("docs/how-it-works.md", "Type 2 is SKSE's pre-load message, and type 4 its post-load"
     " message.", (1, "affinity/affinity.h")),
    ("docs/how-it-works.md", "Before a saved game is read (SKSE's pre-load message, type 4) it"
     " narrows.", (1, "affinity/affinity.h")),
    ("CONTRIBUTING.md", "| event | what |\n| --- | --- |\n| a save's delete (type 5) | x |\n"
     "| input and data loaded (types 6 and 8) | nothing |", None),
    ("CONTRIBUTING.md", "| event | what |\n| --- | --- |\n| a save's delete (type 4) | x |",
     (3, "stand_in.h")),
    ("CONTRIBUTING.md", "Input and data loaded (types 8 and 6) carry nothing.",
     (1, "stand_in.h")),
    # The entry's ret operand, in any of its spellings.
    ("CONTRIBUTING.md", "The entry returns with `ret 0Ch`, that is `ret 12`.", None),
    ("CONTRIBUTING.md", "The entry returns with `ret 08h`.", (1, "check_dll.py")),
    # The zip's time when there is no git.
    ("CONTRIBUTING.md", "With no git it is 1980-01-01 00:00 UTC.", None),
    ("CONTRIBUTING.md", "Without git the zip's time is 1970-01-01 00:00 UTC.",
     (1, "pack.cmake")),
    # The contract each configuration gets.
    ("docs/ci-and-releases.md", "It checks Release and MinSizeRel with the contract of a"
     " `link.exe` build, and Debug and RelWithDebInfo with what holds in every configuration.",
     None),
    ("docs/ci-and-releases.md", "It checks Release and Debug with the contract of a"
     " `link.exe` build, and MinSizeRel with what holds in every configuration.",
     (1, "ci.yml's contract checks")),
    # What a bare `cmake --build` builds.
    ("docs/building-on-windows.md", "Debug is what `cmake --build` builds without `--config`.",
     None),
    ("docs/building-on-windows.md", "`vs-x86` lists Debug first (not MinSizeRel), so that"
     " `cmake --build` without `--config` builds Debug.", None),
    ("docs/building-on-windows.md", "A bare `cmake --build` of `vs-x86` builds Release.",
     (1, "CMAKE_CONFIGURATION_TYPES")),
]
