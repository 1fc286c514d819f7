"""Log lines: a log block, or a log line in a code span, is lines of a
scenario's skse.log as this tree's runs wrote it. A span is a log line by its
shape, by starting as one does, or by coming a letter or a word short of one:
misspelt, it is still held, and fails."""
import difflib
import re

import source_facts
from document import ELISION, elided, globs_meet, hold, is_log_line
from source_facts import HOST_LOG, SCENARIOS

from .releases import release_rows


def quoted_from(lines, log, formats):
    """How many of a block's lines, from its first, a log has in order: between
    two of them, other lines, but none of a format the block quotes (a dispatch
    the block leaves out would be a message it does not show)."""
    patterns = [re.compile(elided(line)) for _, line in lines]
    quoted = [r for _, r in formats.values()
              if any(r.fullmatch(text) for _, text in lines)]
    best = 0
    for start in range(len(log)):
        at, matched = start, 0
        for n, pattern in enumerate(patterns):
            while at < len(log) and not pattern.fullmatch(log[at]):
                if n == 0 or any(r.fullmatch(log[at]) for r in quoted):
                    at = len(log)
                    break
                at += 1
            if at == len(log):
                break
            at += 1
            matched += 1
        best = max(best, matched)
        if best == len(patterns):
            break
    return best


# How alike a span and the start of a line format are when the span is that line
# misspelt: no other span of the documents comes within 0.65 of one.
NEAR = 0.75


def log_kind(span, facts):
    """What a code span is of the host's lines: "line", a whole one by its shape; "part",
    one that starts as a line does (two words or more), a part of a line; "near", a line but
    for a letter or a word, which no run writes; or None."""
    if is_log_line(span, facts.log_forms):
        return "line"
    quoted = ELISION.sub("*", span.replace("*", "?"))
    if len(span.split()) > 1 and not quoted.startswith("*") and any(
            globs_meet(form, quoted + "*") for form in facts.log_forms):
        return "part"
    shown = ELISION.sub("...", span)
    if len(shown) >= 12 and any(difflib.SequenceMatcher(None, shown, form[:len(shown)]).ratio()
                                >= NEAR for form in facts.log_shown):
        return "near"
    return None


def log_like(span, facts):
    """Whether check_logs holds the span as a log line."""
    return log_kind(span, facts) is not None


def check_logs(doc, facts):
    """Log blocks and quoted log lines: the logs of this tree's scenarios, in order."""
    in_rows = {line for _, line, _ in release_rows(doc)}
    for span, line in doc.spans:
        kind = None if line in in_rows else log_kind(span, facts)
        if kind is None:
            continue
        # A part of a line is held to a part of one ("plugin 1" of a sending line).
        regex = elided(span)
        find = re.fullmatch
        if kind == "part":
            # ... and whole words: "co-sav" is no part of "co-save".
            regex, find = "%s%s%s" % (r"(?<!\w)" * bool(re.match(r"\w", span)), regex,
                                      r"(?!\w)" * bool(re.search(r"\w$", span))), re.search
        runs = [n for n, log in sorted(facts.logs.items())
                if any(find(regex, logged) for logged in log)]
        near = difflib.get_close_matches(ELISION.sub("...", span), facts.log_shown, 1, 0)
        hold(doc, line, "the log line `%s` is a line of a run's log" % span, bool(runs),
             SCENARIOS + ", written as " + HOST_LOG, "no run's log has it%s" % (
                 "; the nearest of the host's lines: %s" % near[0] if near else ""),
             "quote the line as a scenario's skse.log has it, with ... for what is left out")
    for block in doc.blocks:
        # A plain block is a log when a line starts as the host's lines start.
        if not block.lines or not (block.tag == "log" or block.tag in ("", "text") and any(
                is_log_line(text, facts.log_starts) for _, text in block.lines)):
            continue
        best, found = (0, ""), None
        for name, log in sorted(facts.logs.items()):
            matched = quoted_from(block.lines, log, facts.formats)
            if matched == len(block.lines):
                found = name
                break
            best = max(best, (matched, name))
        if found:
            hold(doc, block.line, "the log block is lines of the %s run, in order" % found, True,
                 SCENARIOS)
            continue
        number, line = block.lines[best[0]]
        hold(doc, number, "the log line `%s` follows the block's lines before it in a run's log"
             % line, False, SCENARIOS + ", written as " + HOST_LOG,
             "the closest run, %s, has the lines before it and not this one" % best[1]
             if best[0] else "no run's log has the block's first line",
             "quote the lines as one scenario's skse.log has them, in its order, with ... for"
             " what is left out; or add the scenario that logs them")


CHECKS = [check_logs]

# The rows' own host: the formats of the lines of readme_rows.py's logs, each
# (name, C string) as host_log.h declares them.
ROW_FORMATS = [
    ("kLogInitialize",
     "SKSE runtime: initialize (version = %s %08lX %08lX%08lX, os = %lu.%lu (%lu))"),
    ("kLogChecking", "checking plugin %s"),
    ("kLogLoaded", "plugin %s (%08lX %s %08lX) loaded correctly"),
    ("kLogIncompatibleAtLoad", "plugin %s (%08lX %s %08lX) reported as incompatible during load"),
    ("kLogUnknownInterface", "unknown QueryInterface %08lX"),
    ("kLogRegistering", "registering plugin listener for %s at %lu of %lu"),
    ("kLogDispatch", "dispatch message (%lu) to plugin listeners"),
    ("kLogSending", "sending message type %lu to plugin %lu"),
    ("kLogDispatched", "dispatched message."),
    ("kLogInitComplete", "init complete"),
    ("kLogConfigPath", "config path = %sData\\\\SKSE\\\\skse.ini"),
    ("kLogLoadingCoSave", "loading co-save"),
    ("kLogCreatingCoSave", "creating co-save"),
]
ROW_FACTS = source_facts.log_facts(ROW_FORMATS)

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # A log line is one by what it is, wherever it is quoted.
    ("README.md", "| when | in `skse.log` |\n| --- | --- |\n"
     "| start | `checking plugin ...\\Data\\SKSE\\Plugins\\\\Merrowdyne.dll` |", None),
    ("README.md", "| when | in `skse.log` |\n| --- | --- |\n"
     "| start | `checking plugin ...\\Data\\SKSE\\Plugin\\\\Merrowdyne.dll` |", (3, HOST_LOG)),
    ("README.md", "The handle is the `registering plugin listener for SKSE at\n1 of 2` line's.",
     None),
    ("README.md", "The handle is the `registering plugin listener for SKSE at 1 of 1` line's.",
     (1, HOST_LOG)),
    ("README.md", "```\nsending message type 2 to plugin 1\ndispatched message.\n```", None),
    # Between a block's lines a run may have others, but none of a format it quotes.
    ("README.md", "```\ndispatch message (2) to plugin listeners\ninit complete\n```", None),
    ("README.md", "```\ndispatch message (2) to plugin listeners\nsending message type 3 to"
     " plugin 1\n```", (3, HOST_LOG)),
    ("CONTRIBUTING.md", "For each plugin the host writes `checking plugin <path>`.", None),
    ("CONTRIBUTING.md", "For each plugin the host writes `checking plugin <path>.esp`.",
     (1, HOST_LOG)),
    ("README.md", "```\nsending message type 2 to plugin 9\n```", (2, HOST_LOG)),
    ("README.md", "```log\nplugin ... loaded correctly\nplugin ... loaded correctly\n```",
     (3, HOST_LOG)),
    # A plain block with a line that starts as the host's lines start is a log.
    ("README.md", "```\nplugin ...\\Merrowdyne.dll (00000001 Halvenstrom 00000001) loaded"
     " correctly\n```", None),
    ("README.md", "```\nplugin ...\\Merrowdyne.dll (00000001 Halvenstrom 00000001) unloaded"
     "\n```", (2, HOST_LOG)),
    ("README.md", "```text\nregistering plugin listener for SKSE\n```", (2, HOST_LOG)),
    ("README.md", "```\ninit complete\nsending message type 2\n```", (3, HOST_LOG)),
    # A span near a line, or that starts as one, is held as a log line: misspelt, it fails.
    ("README.md", "Then come `loading co-save` and `creating co-save`.", None),
    ("README.md", "Then comes `loadng co-save`.", (1, HOST_LOG)),
    ("README.md", "Then comes\n`creating co-sav`.", (2, HOST_LOG)),
    ("README.md", "The first line is `SKSE runtime: initialize (version = ...`.", None),
    ("README.md", "The first line is `SKSE runtime: initialise (version = ...`.", (1, HOST_LOG)),
    ("README.md", "`plugin 1` in `sending message type 2 to plugin 1` is its place; a block's"
     " line starts as `plugin <path> (` does.", None),
    ("README.md", "`plugin 9` in `sending message type 2 to plugin 1` is its place.",
     (1, HOST_LOG)),
    # A fenced block of the layout is no log, a folder named plugin among it.
    ("CONTRIBUTING.md", "```\nhost/\n  skse.h\ntests/\n```", None),
    ("CONTRIBUTING.md", "```\nplugin folder/\n  Merrowdyne.dll\n```", None),
]
