"""Versions a sentence states (the image version, SKSE's version of the plugin,
a release's file version), and the tools' versions in the table of Debian
releases."""
import re

from document import hold
from measured import TOOL_VERSION


def version_holds(stated, reported):
    """8.0 is Wine 8.0.x; 14 is clang 14.0.6."""
    return (reported is not None and
            reported.split(".")[:len(stated.split("."))] == stated.split("."))


def check_versions(doc, facts):
    """Versions a sentence states: project()'s version, as the DLL and SKSE show it."""
    image = ".".join(facts.args.version.split(".")[:2])
    identity = "cmake/plugin_identity.h.in's kPluginVersion, project()'s first number"
    for sentence, line, _ in doc.sentences():
        plain = sentence.replace("*", "")
        m = re.search(r"\b[Rr]elease (\d+\.\d+\.\d+) is file version (\d+(?:\.\d+)*)", plain)
        if m:
            hold(doc, line, "release %s is file version %s" % m.groups(),
                 m.group(2) == m.group(1) + ".0", ".ci/release-notes, which takes a release's"
                 " version as project() gives it with a fourth number 0", m.group(1) + ".0")
        shows = [(n, m.group(1) if m else facts.args.release) for n in re.findall(
            r"\bversion (\d+) in SKSE's log", plain)]
        shows += [(n, facts.args.release) for n in re.findall(
            r"SKSE knows it as %s, version (\d+)" % re.escape(facts.args.name), plain)]
        # An example of the rule: "the release's first number (1 for 1.0.0)".
        shows += re.findall(r"first number \((\d+) for (\d+\.\d+\.\d+)\)", plain)
        for stated, release in shows:
            hold(doc, line, "SKSE shows release %s as version %s" % (release, stated),
                 stated == release.split(".")[0], identity, release.split(".")[0])
        for stated in re.findall(r"image\s+version\s+(\d+(?:\.\d+)*)", sentence):
            hold(doc, line, "the image version %s" % stated, stated == image,
                 "project() in CMakeLists.txt, its first two numbers", image,
                 "write the image version so that a release cannot leave it behind:"
                 " the first two numbers of project()'s version")


# The game's version as a sentence states it: "game version 1.9.32.0.8", "game 1.9.32.0.8".
GAME_VERSION = re.compile(r"\bgame(?: version)? (\d+(?:\.\d+){3,4})\b")
HOST_RUNTIME = "the stand-in host's runtime version (tests/harness/stand_in_host.cpp), in its log"


def game_versions(doc):
    """(version, line) for each game version the document states."""
    return [(v, line) for sentence, line, _ in doc.sentences()
            for v in GAME_VERSION.findall(sentence.replace("*", ""))]


def stated_game_version(documents):
    """The game version the documents state first (the README's): the one the others state."""
    return next((v for doc in documents for v, _ in game_versions(doc)), None)


def host_runtime(facts):
    """The runtime the stand-in host reports in its initialize line, as a game
    version: 0x09200000 is 1.9.32.0, the bytes from the top its 9, 32 and 0."""
    regex = facts.formats["kLogInitialize"][1]
    for log in facts.logs.values():
        m = regex.fullmatch(log[0]) if log else None
        if m:
            word = int(m.group(2), 16)
            return "1.%d.%d.%d" % (word >> 24, word >> 16 & 0xFF, word >> 8 & 0xFF)
    return None


def check_game_version(doc, facts):
    """The game's version: the stand-in host's runtime, and one version in every document."""
    runtime, first = host_runtime(facts), facts.game_version
    for stated, line in game_versions(doc):
        hold(doc, line, "the game version %s is the runtime the host reports" % stated,
             runtime is not None and stated.split(".")[:4] == runtime.split("."), HOST_RUNTIME,
             runtime, "name the game version SKSE's runtime is, %s.<build>" % runtime)
        hold(doc, line, "the game version %s is the one the documents state first" % stated,
             stated == first, "the first game version of the documents, the README's", first,
             "state one game version everywhere: %s" % first)


def check_tool_versions(doc, facts):
    """The Debian table's row of this host: the versions its tools report."""
    release = facts.debian
    for (header, rows), line in zip(doc.tables, doc.table_lines):
        tools = [(i, h) for i, h in enumerate(header) if h in TOOL_VERSION]
        if not tools or header[0] != "Debian":
            continue
        mine = [(cells, line) for cells, line in rows if cells[0].split()[0] == release]
        hold(doc, line, "the table of Debian releases has this host's, Debian %s" % release,
             release is None or bool(mine), "/etc/os-release",
             do="add a row for Debian %s with its tools' versions" % release)
        for cells, line in mine:
            for i, tool in tools:
                reported = facts.tools.get(tool)
                for stated in re.findall(r"\d+(?:\.\d+)*", cells[i]) or [cells[i]]:
                    hold(doc, line, "Debian %s has %s %s" % (release, tool, stated),
                         version_holds(stated, reported), "`%s` on this host"
                         % " ".join(TOOL_VERSION[tool]), reported)


CHECKS = [check_versions, check_game_version, check_tool_versions]

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Versions a sentence states.
    ("CONTRIBUTING.md", "The DLL has image version\n1.0 from the project.", None),
    ("CONTRIBUTING.md", "The DLL has image version\n1.1 from the project.", (1, "project()")),
    ("README.md", "SKSE knows it as **Halvenstrom**,\nversion 1.", None),
    ("README.md", "SKSE knows it as **Halvenstrom**, version 2.", (1, "kPluginVersion")),
    ("README.md", "Its version is the release's first number\n(2 for 2.1.0).", None),
    ("README.md", "Its version is the release's first number (1 for 2.1.0).",
     (1, "kPluginVersion")),
    ("CHANGELOG.md", "Release 2.1.0 is file version 2.1.0.0 and\nversion 2 in SKSE's log.", None),
    ("CHANGELOG.md", "Release 2.1.0 is file version 2.1.0.0 and version 1 in SKSE's log.",
     (1, "kPluginVersion")),
    ("CHANGELOG.md", "Release 2.1.0 is file version 2.1.0.1 in Windows.", (1, ".ci/release-notes")),
    # The game's version: the host's runtime, the same in every sentence.
    ("README.md", "It needs Skyrim at game version **1.9.32.0.8**. Sold as game 1.9.32.0.8.", None),
    ("README.md", "It needs Skyrim at game version 1.9.32.0.8.\nSold as game 1.9.32.0.9.",
     (2, "first game version")),
    ("CHANGELOG.md", "For the game (game 1.9.31.0.8).", (1, "stand_in_host.cpp")),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 12 | 8.0 | 14 |",
     None),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 12 | 8.1 | 14 |",
     (3, "wine --version")),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 12 | 8.0 or 8.1 | 14 |",
     (3, "wine --version")),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 13 | 10 | 19 |",
     (1, "/etc/os-release")),
]
