#!/usr/bin/env python3
"""The document checks on small documents, each with the verdict it must get:
passes, or fails naming its line and the source of the fact. The rows stand
beside their kind's check (kinds/*.py ROWS) and each is held to every kind;
the checks of what some page must state (STATED) to the rows together. Their
facts are their own: the runs' given here, and each kind's ROW_FACTS.

  readme_rows.py <source>
"""
import argparse
import contextlib
import io
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme  # noqa: E402
import source_facts  # noqa: E402
from checks import check, quietly, summary  # noqa: E402
from document import Document  # noqa: E402
from kinds import KINDS, releases  # noqa: E402
from measured import Trees  # noqa: E402

PLUGIN = r"C:\Games\Skyrim\Data\SKSE\Plugins\\Merrowdyne.dll"
# Two runs: a host of release 1.7.3, where the plugin loads, and one of 1.7.0,
# where it declines.
LOGS = {
    "game_identity": [
        "SKSE runtime: initialize (version = 1.7.3 09200000 01DB000000000000, os = 6.2 (9200))",
        "checking plugin " + PLUGIN,
        "plugin %s (00000001 Halvenstrom 00000001) loaded correctly" % PLUGIN,
        "registering plugin listener for SKSE at 1 of 2",
        "dispatch message (2) to plugin listeners",
        "sending message type 2 to plugin 1",
        "dispatched message.",
        "init complete",
        "dispatch message (3) to plugin listeners",
        "sending message type 3 to plugin 1",
        "dispatched message.",
        "loading co-save",
        "creating co-save",
    ],
    "game_release-1.7.0": [
        "SKSE runtime: initialize (version = 1.7.0 09200000 01DB000000000000, os = 6.2 (9200))",
        "checking plugin " + PLUGIN,
        "unknown QueryInterface 00000005",
        "plugin %s (00000001 Halvenstrom 00000001) reported as incompatible during load" % PLUGIN,
        "init complete",
    ],
}
TOOLS = {"Wine": "8.0", "clang": "14.0.6", "binutils": "2.40", "cppcheck": "2.10"}


def row_facts(kinds):
    """Each kind's ROW_FACTS, as one set of facts. A fact two kinds give is the
    union of their sets (of paths, say) or of their tables; a value, or a key of
    a table, that two kinds give apart fails, naming the fact and both kinds."""
    rows, given_by = {}, {}
    for kind in kinds:
        module = "kinds/%s.py" % kind.__name__.split(".")[-1]
        for name, value in getattr(kind, "ROW_FACTS", {}).items():
            if name not in rows:
                rows[name], given_by[name] = value, module
                continue
            had = rows[name]
            if isinstance(had, set) and isinstance(value, set):
                rows[name] = had | value
                continue
            tables = isinstance(had, dict) and isinstance(value, dict)
            apart = ([k for k in had if k in value and had[k] != value[k]] if tables
                     else [] if had == value else [name])
            pair = (had[apart[0]], value[apart[0]]) if tables and apart else (had, value)
            check("the rows' fact %s: %s and %s give it alike" % (name, given_by[name], module),
                  not apart, apart and "%s: %r and %r" % ((apart[0],) + pair))
            rows[name] = {**had, **value} if tables else had
    return rows


def small_facts(source, work):
    """The project's own facts, with small logs, trees and tools, and each kind's
    ROW_FACTS (row_facts()) in place of the source's."""
    tree = os.path.join(work, "mingw")
    games = os.path.join(work, "games")
    for folder in (os.path.join(tree, "package"), os.path.join(games, "identity")):
        os.makedirs(folder)
    for path in (os.path.join(tree, "Merrowdyne.dll"),
                 os.path.join(tree, "package", "Merrowdyne-1.0.0.0.zip"),
                 os.path.join(games, "identity", "skse.log")):
        open(path, "w").close()
    formatting = ("cd '%s' && find host affinity tests bench -name '*.cpp' -o -name '*.h' |"
                  " xargs '/usr/bin/clang-format' --dry-run --Werror" % source)
    tests = {"mingw": set(LOGS) | {"readme", "contract"}, "msvc": {"contract", "bench"},
             "unit": set()}
    trees = Trees.given({"mingw": tree}, tests,
                        test_commands={"lint_clang_format": ["sh", "-c", formatting]})
    args = argparse.Namespace(source=source, tree=tree, work=work,
                              zip=os.path.join(tree, "package", "Merrowdyne-1.0.0.0.zip"),
                              version="1.0.0.0", release="1.0.0", name="Halvenstrom")
    given = {"logs": LOGS, "trees": trees, "debian": "12", "tools": TOOLS, "games": games,
             "zip_files": ["SKSE/Plugins/Merrowdyne.dll"], "tag": "v1.0.0"}
    given.update(row_facts(KINDS))
    live = set(source_facts.read(source)) - set(given) - {"source"}
    check("every fact the rows are held to is their own, none the source's", not live,
          "%s: give them in a kind's ROW_FACTS" % ", ".join(sorted(live)))
    return readme.gather(args, given)


def main():
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        facts = small_facts(source, work)
        for name, text, want in [row for kind in KINDS for row in kind.ROWS]:
            doc = Document(name, text, name)
            # A row's releases table is its own.
            row_facts = readme.stated_by([doc], facts)
            with quietly() as seen, contextlib.redirect_stdout(io.StringIO()):
                readme.check_document(doc, row_facts)
            failed = seen.said()
            shown = "%s: %s" % (name, " / ".join(
                text.replace(releases.RELEASES, "<the releases table> ").split("\n")))
            if want is None:
                check("%s: passes" % shown, not failed, failed)
            else:
                line, source_part = want
                at = "%s:%d: " % (name, line)
                check("%s: fails at line %d, from %s" % (shown, line, source_part),
                      failed and all(f.startswith(at) for f in failed) and
                      any("[from " in f and source_part in f.split("[from ", 1)[1]
                          for f in failed), failed)
        # What some page must state: the rows that pass state it between them,
        # on pages of any name; documents that state nothing fail each check.
        passing = [Document(name, text, name) for kind in KINDS for name, text, want in kind.ROWS
                   if want is None]
        for kind in KINDS:
            for check_stated in getattr(kind, "STATED", []):
                for documents, which in ((passing, "on the rows that pass, holds"),
                                         ([], "on no document, fails")):
                    with quietly() as seen, contextlib.redirect_stdout(io.StringIO()):
                        check_stated(documents, facts)
                    check("%s %s" % (check_stated.__name__, which),
                          bool(seen.said()) != bool(documents), seen.said())
    return summary()


if __name__ == "__main__":
    sys.exit(main())
