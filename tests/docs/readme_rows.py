#!/usr/bin/env python3
"""The document checks on small documents, each with the verdict it must get:
passes, or fails naming its line and the source of the fact. The rows stand
beside their kind's check (kinds/*.py ROWS) and each is held to every kind.
Their facts are the source's, with the runs' and the rows' own given here.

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


def small_facts(source, work):
    """The project's own facts, with small logs, trees and tools, and each kind's
    ROW_FACTS in place of the source's."""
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
    for kind in KINDS:
        given.update(getattr(kind, "ROW_FACTS", {}))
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
    return summary()


if __name__ == "__main__":
    sys.exit(main())
