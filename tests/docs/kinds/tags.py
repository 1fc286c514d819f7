"""Tags and the CHANGELOG: a tag is the one .ci/release-notes --tag names, or in
the CHANGELOG its section's; the CHANGELOG's headings and links."""
import datetime
import os
import re
import subprocess

from checks import check
from document import hold, release_tuple


def tag_uses(doc):
    """(tag, line) for each tag the document names: in git and release-notes
    commands, release links, and code spans written as a tag (v1.0.0)."""
    found = [(tag, line) for command, line in doc.command_lines() for tag in
             re.findall(r"(?:git tag|git push origin|release-notes) (\S+)", command)]
    for regex in (r"releases/tag/([^\s)`]+)", r"compare/([^\s.)]+(?:\.\d+)*)\.\.\."):
        found += [(m.group(1), doc.line(m.start())) for m in re.finditer(regex, doc.text)]
    found += [(span, line) for span, line in doc.spans if re.fullmatch(r"[a-z]+\d+(\.\d+)+", span)]
    return found


def check_tags(doc, facts):
    """Tags: .ci/release-notes --tag, and in the CHANGELOG their section's version."""
    check(".ci/release-notes --tag names a tag of the release %s" % facts.args.release,
          facts.tag_prefix is not None, facts.tag)
    source = ".ci/release-notes --tag"
    prefix = facts.tag_prefix or ""
    for tag, line in sorted(set(tag_uses(doc)), key=lambda t: t[1]):
        if tag.startswith('"'):
            continue
        hold(doc, line, "the tag %s is of the release tag's form (%s...)" % (tag, prefix),
             facts.tag_prefix is not None and tag.startswith(prefix), source)
        if not re.search(r"\d", tag):
            continue
        if doc.name != facts.changelog:
            hold(doc, line, "the tag %s names the project's version" % tag, tag == facts.tag,
                 "project() in CMakeLists.txt", facts.tag,
                 "name the version's tag, or write it as %sx.y.z" % prefix)
            continue
        link = next((label for label, _, at in doc.definitions if at == line), None)
        section = link or doc.section(line)
        released = [s for s, _ in doc.sections if s != "Unreleased"]
        if section and section != "Unreleased":
            hold(doc, line, "the tag %s is its section's, %s" % (tag, section),
                 tag == prefix + section, "the section's heading", prefix + section,
                 "an entry names its own version's tag, as it was released")
        elif link and released:
            # What is not released is what came after the newest release.
            newest = prefix + max(released, key=release_tuple)
            hold(doc, line, "the Unreleased link compares from the newest release, %s"
                 % newest, tag == newest, "the CHANGELOG's sections", tag,
                 "make it ../../compare/%s...HEAD" % newest)
        else:
            hold(doc, line, "the tag %s is a released version's" % tag,
                 tag[len(prefix):] in released, "the CHANGELOG's sections", released)


def check_sections(doc, facts):
    """The CHANGELOG's headings and links: Keep a Changelog's form and project()'s version."""
    if doc.name != facts.changelog:
        return
    links = {label for label, _, _ in doc.definitions}
    project = release_tuple(facts.args.release)
    for level, heading, line in doc.headings:
        if level != 2:
            continue
        ok = re.fullmatch(r"\[Unreleased\]|\[(\d+\.\d+\.\d+)\] - (\d{4}-\d\d-\d\d)", heading)
        if ok and ok.group(2):
            try:
                datetime.date.fromisoformat(ok.group(2))
            except ValueError:
                ok = None
        hold(doc, line, "the heading ## %s is a version's or Unreleased" % heading, bool(ok),
             "Keep a Changelog", do="write ## [x.y.z] - YYYY-MM-DD for a release, with a date"
             " of the calendar, or ## [Unreleased] for what is not released yet")
        if ok and ok.group(1):
            hold(doc, line, "the release %s is made: project() is at it or past it"
                 % ok.group(1), release_tuple(ok.group(1)) <= project,
                 "project() in CMakeLists.txt", facts.args.release,
                 "keep what is not released under ## [Unreleased], or set the version in"
                 " project()")
    first = {}
    for section, line in doc.sections:
        hold(doc, line, "the section [%s] has its link" % section, section in links,
             "the link definitions at the CHANGELOG's end",
             do="add [%s]: ../../releases/tag/%s%s (or ../../compare/<tag>...HEAD for"
             " Unreleased)" % (section, facts.tag_prefix or "", section))
        hold(doc, line, "the section [%s] is the CHANGELOG's one part of it" % section,
             section not in first, "the CHANGELOG's headings",
             "another at line %d" % first[section] if section in first else None,
             "write what is not released under the one ## [Unreleased], and each release"
             " under its one heading")
        first.setdefault(section, line)
    defined = {}
    for label, _, line in doc.definitions:
        hold(doc, line, "the link [%s] is its section's one link" % label,
             label not in defined, "the link definitions at the CHANGELOG's end",
             "another at line %d" % defined[label] if label in defined else None,
             "keep one [%s]: link; GitHub follows the first" % label)
        defined.setdefault(label, line)
        if re.fullmatch(r"Unreleased|\d+\.\d+\.\d+", label):
            hold(doc, line, "the link [%s] is a section's" % label, label in first,
                 "the CHANGELOG's headings", sorted(first),
                 "remove the link, or add its section ## [%s]" % label)


def check_changelog(facts):
    """The release notes of the project's version: .ci/release-notes finds them."""
    run = subprocess.run([os.path.join(facts.source, ".ci/release-notes"), facts.tag],
                         capture_output=True, text=True, check=False)
    check("%s: .ci/release-notes %s finds the notes of the project's version"
          " [from project() in CMakeLists.txt]" % (facts.changelog, facts.tag),
          run.returncode == 0 and run.stdout.strip() != "", run.stderr.strip())
    if run.returncode != 0:
        print("  to do: add the section ## [%s] - YYYY-MM-DD to %s"
              % (facts.args.release, facts.changelog))


CHECKS = [check_tags, check_sections]

# A CHANGELOG of two releases, its Unreleased link's tag left to fill in.
UNRELEASED = ("## [Unreleased]\n\n- next\n\n## [1.0.0] - 2026-12-18\n\n- first\n\n"
              "## [0.9.0] - 2026-11-02\n\n[Unreleased]: ../../compare/%s...HEAD\n"
              "[0.9.0]: ../../releases/tag/v0.9.0\n[1.0.0]: ../../releases/tag/v1.0.0")

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # The CHANGELOG: dates of the calendar, and no release past project()'s.
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- first\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     None),
    ("CHANGELOG.md", "## [1.0.0] - 2026-13-45\n\n- first\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     (1, "Keep a Changelog")),
    ("CHANGELOG.md", "## [1.0.1] - 2026-12-19\n\n- next\n\n[1.0.1]: ../../releases/tag/v1.0.1",
     (1, "project()")),
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- `v1.0.0`\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     None),
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- `v0.9.0`\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     (3, "section's heading")),
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- first", (1, "link definitions")),
    # One part for each heading, and one link: a second Unreleased above today's, a
    # second link for it, a link whose section is gone.
    ("CHANGELOG.md", "## [Unreleased]\n\n- new\n\n" + UNRELEASED % "v1.0.0",
     (5, "CHANGELOG's headings")),
    ("CHANGELOG.md", UNRELEASED % "v1.0.0" + "\n[Unreleased]: ../../compare/v1.0.0...HEAD",
     (14, "link definitions")),
    ("CHANGELOG.md", UNRELEASED % "v1.0.0" + "\n[0.8.0]: ../../releases/tag/v0.8.0",
     (14, "CHANGELOG's headings")),
    # Unreleased compares from the newest release, whatever order the links are in.
    ("CHANGELOG.md", UNRELEASED % "v1.0.0", None),
    ("CHANGELOG.md", UNRELEASED % "v0.9.0", (11, "CHANGELOG's sections")),
    ("README.md", "Push the tag: `git tag\nv1.0.0 && git push origin v1.0.0`.", None),
    ("README.md", "Push the tag: `git tag\nv1.0.1 && git push origin v1.0.0`.", (1, "project()")),
]
