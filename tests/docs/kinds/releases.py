"""SKSE releases: the releases table, each row's log lines in the runs of its
releases, and releases named in prose, grouped as the plugin fares in them."""
import os
import re

from document import elided, hold, release_tuple, shown
from source_facts import SCENARIOS

# A release as SKSE's files name it: 1.07.03 is the stand-in's 1.7.3. A full
# stop after it ends the sentence.
RELEASE = r"(?<![\d.])\d+\.\d\d\.\d\d(?!\d|\.\d)"
# What joins a list's releases, in any language: a comma, a word (or, ou,
# oder), or both; a word that sets one against the other does not.
JOIN = r"(?:,|,? (?!(?:not|but|nor|than|unlike|vs|versus)\b)[^\W\d]+)"
# A release and every later one: "1.07.01 or later", "from 1.07.01 on".
FROM = r"(%s) (?:or|and) (?:later|newer)\b|\b[Ff]rom (?:SKSE )?(%s) on(?:wards)?\b" % (
    RELEASE, RELEASE)


def release_groups(text):
    """The SKSE releases a text names, as tests: "1.06.12 to 1.07.00",
    "before 1.07.01", "1.07.01 or later", "1.07.01, 1.07.02 or 1.07.03"."""
    found = []
    for lo, hi in re.findall(r"(%s) to (%s)" % (RELEASE, RELEASE), text):
        found.append(("%s to %s" % (lo, hi),
                      lambda v, lo=release_tuple(lo), hi=release_tuple(hi): lo <= v <= hi,
                      {release_tuple(lo), release_tuple(hi)}, "range"))
    text = re.sub(r"(%s) to (%s)" % (RELEASE, RELEASE), "", text)
    for hi in re.findall(r"before (%s)" % RELEASE, text):
        found.append(("before " + hi, lambda v, hi=release_tuple(hi): v < hi, set(), "range"))
    text = re.sub(r"before (%s)" % RELEASE, "", text)
    for m in re.finditer(FROM, text):
        lo = m.group(1) or m.group(2)
        found.append((m.group(0), lambda v, lo=release_tuple(lo): v >= lo,
                      {release_tuple(lo)}, "range"))
    text = re.sub(FROM, "", text)
    for group in re.findall(r"%s(?:%s %s)*" % (RELEASE, JOIN, RELEASE), text):
        named = {release_tuple(r) for r in re.findall(RELEASE, group)}
        found.append((group, lambda v, named=named: v in named, named, "list"))
    return found


def release_rows(doc):
    """The rows of a releases table: the first cell names releases and nothing else."""
    rows = [(cells, line, release_groups(cells[0])) for cells, line in doc.rows()
            if not re.sub(r"%s|\bto\b|\bbefore\b|\bor\b|\band\b|," % RELEASE, "",
                          cells[0]).strip()]
    return [(cells, line, groups) for cells, line, groups in rows if groups]


def in_order(spans, log):
    """Each span is in a line of the log, each a later line than the one before."""
    at = 0
    for span in spans:
        while at < len(log) and not re.search(elided(span), log[at]):
            at += 1
        if at == len(log):
            return False
        at += 1
    return True


def table(documents, facts):
    """(document, [(test, releases named, fare)]): the first releases table of the
    documents, each release a row names faring as in its row's runs."""
    releases = sorted({r for r in facts.run_release.values() if r})
    for doc in documents:
        found = []
        for _, _, groups in release_rows(doc):
            fare = frozenset().union(*[facts.outcomes.get(r, ()) for r in releases
                                       if any(test(r) for _, test, _, _ in groups)])
            found += [(test, named, fare) for _, test, named, _ in groups]
        if found:
            return doc.name, found
    return None, []


def check_releases(doc, facts):
    """The releases table and releases in prose: the scenarios' hosts and how the plugin fares."""
    source = "the host releases of %s" % SCENARIOS
    releases = sorted({r for r in facts.run_release.values() if r})
    rows = release_rows(doc)
    # A run whose plugin folder lacks the zip's DLL says nothing of the plugin.
    dlls = {os.path.basename(f) for f in facts.zip_files if f.endswith(".dll")}
    checking = facts.formats["kLogChecking"][1]
    with_plugin = {n for n, log in facts.logs.items() for m in map(checking.fullmatch, log)
                   if m and m.group(1).split("\\")[-1] in dlls}
    for cells, line, groups in rows:
        def inside(v, groups=groups):
            return any(test(v) for _, test, _, _ in groups)
        ran = [n for n, r in facts.run_release.items() if r and inside(r)]
        hold(doc, line, "SKSE %s is a release a scenario runs" % cells[0], bool(ran), source,
             [shown(r) for r in releases],
             "name in this row the release of a host the scenarios run, or add such a host")
        spans = re.findall(r"`([^`]+)`", " ".join(cells[1:]))
        if spans:
            missing = [n for n in ran if n in with_plugin and not in_order(spans, facts.logs[n])]
            hold(doc, line, "SKSE %s logs %s, in this order" % (
                cells[0], ", ".join("`%s`" % s for s in spans)), not missing, source,
                 "not in the log of %s" % ", ".join(missing),
                 "quote what the log of those releases shows, a line once for each time it is"
                 " written")
    if rows:
        for release in releases:
            hold(doc, rows[0][1], "the releases table has a row for %s" % shown(release),
                 any(test(release) for _, _, groups in rows for _, test, _, _ in groups), source,
                 do="add the release to the row of the releases where the plugin fares alike")
    where, table = facts.release_table
    source += " and the releases table of %s" % where

    def fare_of(release):
        fares = [fare for test, _, fare in table if test(release)]
        if fares:
            return fares[0]
        return frozenset(facts.outcomes[release]) if release in facts.outcomes else None

    named_by_table = {r for _, named, _ in table for r in named} | set(releases)
    for sentence, line, _ in doc.sentences(tables=False):
        for text, test, named, kind in release_groups(sentence):
            inside = sorted(named | {r for r in named_by_table if test(r)})
            fares = {shown(r): fare_of(r) for r in inside if fare_of(r) is not None}
            # A release neither the table nor a run has: nothing says how it fares.
            unknown = sorted(r for r in named if fare_of(r) is None)
            hold(doc, line, "SKSE %s are releases the releases table names" % text,
                 not unknown, source, ", ".join(map(shown, unknown)),
                 "name the release in the releases table, or leave it out")
            hold(doc, line, "SKSE %s are releases where the plugin fares alike" % text,
                 len(set(fares.values())) <= 1, source,
                 {r: sorted(f) for r, f in fares.items()},
                 "name the releases where it loads apart from those where it declines")
            # A list of one release, or a bound ("before", "or later"), may stand alone.
            if len(named) < 2 or len(set(fares.values())) != 1:
                continue
            fare = next(iter(fares.values()))
            left_out = sorted(r for r in named_by_table
                              if fare_of(r) == fare and r not in named and not test(r))
            hold(doc, line, "SKSE %s names every release where the plugin fares so" % text,
                 not left_out, source, "leaves out %s" % ", ".join(map(shown, left_out)),
                 "name them all, or give them as a range" if kind == "list" else
                 "give a range from the first of them to the last")


# Two runs, as the rows' logs (readme_rows.py) have them: 1.7.3 loads, 1.7.0 declines.
RELEASES = ("| SKSE | `skse.log` |\n| --- | --- |\n"
            "| 1.07.01, 1.07.02, 1.07.03 | `Halvenstrom ... loaded correctly` |\n"
            "| 1.06.12 to 1.07.00 | `unknown QueryInterface 00000005`, then"
            " `Halvenstrom ... reported as incompatible during load` |\n\n")

CHECKS = [check_releases]

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # The releases table: each row's spans are its releases' lines, in order;
    # every release the runs show has a row.
    ("README.md", RELEASES, None),
    ("README.md", RELEASES.replace("`unknown QueryInterface 00000005`, then",
                                   "`unknown QueryInterface 00000005` and again"
                                   " `unknown QueryInterface 00000005`, then"),
     (4, "host releases")),
    ("README.md", RELEASES.replace(
        "| 1.06.12 to 1.07.00 | `unknown QueryInterface 00000005`, then"
        " `Halvenstrom ... reported as incompatible during load` |\n", ""),
     (3, "host releases")),
    # Releases in prose: a list names all that fare alike; a range holds one fare.
    ("README.md", RELEASES + "With **SKSE\n1.07.01, 1.07.02 or 1.07.03** it acts.", None),
    ("README.md", RELEASES + "With **SKSE\n1.07.01 or 1.07.03** it acts.",
     (6, "releases table")),
    ("README.md", RELEASES + "With an older SKSE (1.06.12 to 1.07.00) it does nothing.", None),
    ("README.md", RELEASES + "With an older SKSE (1.06.12 to 1.07.01) it does nothing.",
     (6, "releases table")),
    # A range, as a list, names every release that fares as the rest.
    ("README.md", RELEASES + "It acts with SKSE 1.07.01 to 1.07.03.", None),
    ("README.md", RELEASES + "It acts with SKSE 1.07.01 to 1.07.02.", (6, "releases table")),
    # A list is its releases, whatever ends the sentence and whatever word joins them.
    ("README.md", RELEASES + "It works with 1.07.01, 1.07.02 and 1.07.03.", None),
    ("README.md", RELEASES + "It works with 1.07.01 and 1.07.02.", (6, "releases table")),
    ("README.md", RELEASES + "Il agit avec 1.07.01, 1.07.02 ou 1.07.03.", None),
    ("README.md", RELEASES + "Il agit avec 1.07.01 ou 1.07.03.", (6, "releases table")),
    ("README.md", RELEASES + "Es wirkt mit 1.07.01, 1.07.02 oder 1.07.03.", None),
    ("README.md", RELEASES + "Es wirkt mit 1.07.00 oder 1.07.01.", (6, "releases table")),
    ("README.md", RELEASES + "It acts with 1.07.01, not 1.07.00.", None),
    # A release the table leaves out has no fare to hold the sentence to.
    ("README.md", RELEASES + "It works with 1.07.01, 1.07.02, 1.07.03 and 1.07.04.",
     (6, "releases table")),
    # A release and every later one is a range.
    ("README.md", RELEASES + "It acts with SKSE 1.07.01 or later.", None),
    ("README.md", RELEASES + "It acts with SKSE 1.06.16 or later.", (6, "releases table")),
    ("README.md", RELEASES + "It acts with SKSE 1.07.01 and newer.", None),
    ("README.md", RELEASES + "It acts with SKSE 1.07.00 and newer.", (6, "releases table")),
    ("README.md", RELEASES + "From SKSE 1.07.01 on, it acts.", None),
    ("README.md", RELEASES + "From SKSE 1.06.16 on, it acts.", (6, "releases table")),
]
