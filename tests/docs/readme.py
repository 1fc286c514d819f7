#!/usr/bin/env python3
"""The documents held to their sources: every fact the Markdown files of the
source (the README, CONTRIBUTING.md, the pages of docs/, CHANGELOG.md) state in
a form the checks know, each kind of fact in its own module of kinds/, and the
facts some document must state (STATED), against facts read from the source
(source_facts.py) and measured by runs (measured.py), all gathered once
before any check.

  readme.py --source DIR --tree DIR --work DIR --zip ZIP --version V --release V
            --name NAME DOCUMENT...
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measured  # noqa: E402
import source_facts  # noqa: E402
from checks import summary  # noqa: E402
from document import Document  # noqa: E402
from kinds import KINDS, releases, tags, versions  # noqa: E402


class DocumentFacts:
    """What the documents are held to, by name (source_facts.read, measured.measure,
    measured.from_runs); set once: a check reads them and writes none."""

    def __init__(self, **facts):
        self.__dict__.update(facts)

    def __setattr__(self, name, value):
        raise AttributeError("the documents' facts are gathered once: %s" % name)

    def but(self, **facts):
        """These facts, with some put in place of their own."""
        return DocumentFacts(**dict(self.__dict__, **facts))


def gather(args, given=None):
    """The facts of the source, then those that take runs (or those given in
    their place)."""
    known = source_facts.read(args.source)
    known.update(given or measured.measure(args, known["presets"]))
    known.update(measured.from_runs(known["logs"], known["formats"], args.name, known["trees"]))
    tag, release = known["tag"] or "", args.release
    return DocumentFacts(args=args, zip_name=os.path.basename(args.zip),
                         tag_prefix=tag[:-len(release)] if tag.endswith(release) else None,
                         **known)


def stated_by(documents, facts):
    """The facts with those the documents state for each other: the releases
    table, the game's version."""
    return facts.but(release_table=releases.table(documents, facts),
                     game_version=versions.stated_game_version(documents))


def check_document(doc, facts):
    """Every fact of one document, kind by kind."""
    for kind in KINDS:
        for check_kind in kind.CHECKS:
            check_kind(doc, facts)


def check_stated(documents, facts):
    """The facts some document must state, found by what they state, whatever the page."""
    for kind in KINDS:
        for check_kind in getattr(kind, "STATED", []):
            check_kind(documents, facts)


def main():
    parser = argparse.ArgumentParser()
    for option in ("source", "tree", "work", "zip", "version", "release", "name"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    # Named by their paths in the source, as a maintainer looks for them.
    documents = [Document(path, name=os.path.relpath(path, args.source))
                 for path in args.documents]
    facts = stated_by(documents, gather(args))
    for doc in documents:
        print("== %s" % doc.name)
        check_document(doc, facts)
    print("== what the documents state between them")
    check_stated(documents, facts)
    print("== the CHANGELOG and the release job")
    tags.check_changelog(facts)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
