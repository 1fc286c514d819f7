"""Names: every code span names something real. A path of the source, of a
preset's tree or of the release zip; a preset, a test, a group; a command of
the project or a program; a name the source's code has (C++, CMake, the
scripts, the workflow, the presets, among them the environment variables the
scripts set or read), a keyword of one of its languages, CMake's own; a log
line or a message; a placeholder; or a name of the outside world, each a line
of tests/docs/outside_names.txt. A name given with its file is defined there.
The kinds that hold a form in detail (logs, commands, trees, install, ...)
give its verdict; this rule only knows the name."""
import fnmatch
import keyword
import os
import re

from document import PLACEHOLDER, hold, nearest
from source_facts import HOST_LOG, OUTSIDE_NAMES, STAND_IN, WORD

from . import build_setup, links, logs, releases
from .trees import in_source

NAMES = "the names of the source's code (tests/docs/source_facts.py), " + OUTSIDE_NAMES
# The shell's own words, which no file defines.
SH_WORDS = {"if", "then", "else", "elif", "fi", "for", "in", "do", "done", "while", "case",
            "esac", "function", "export", "local", "set", "exit"}
# Made-up parts of a form or a name: <version>, ..., x.y.z, YYYY-MM-DD, N.
LEFT_OUT = re.compile(r"<[^<>]*>|\.\.\.|x\.y\.z\b|\bY+-M+-D+\b|(?<![\w-])[A-Z](?![\w-])")
# A name of a span: a word not inside a number (0xFF, 0Ch, v1.0.0 are numbers).
NAME = re.compile(r"(?<![\w.-])(?![a-z]?\d)[A-Za-z_]\w*(?:[-.]\w+)*")
OPTION = re.compile(r"(?:--?|/)[A-Za-z][\w+-]*(?:[:=]\S*)?")
# A name given with its file: `x` (`f`), `x` from `f`, `x` in `f`, `x` of `f`.
WITH_FILE = re.compile(r"\s*(?:\(`([^`]+)`\)|(?:from|in|of)\s+`([^`]+)`)")


def spans_with_text(doc):
    """(span, line, the text after it) for every code span of the paragraphs,
    list items, tables and headings."""
    texts = doc.texts + [(" | ".join(cells), line) for cells, line in doc.rows()]
    texts += [(" | ".join(header), line)
              for (header, _), line in zip(doc.tables, doc.table_lines)]
    texts += [(heading, line) for _, heading, line in doc.headings]
    for text, first in texts:
        for m in re.finditer(r"`([^`]+)`", text):
            span = " ".join(m.group(1).split())
            if span:
                yield span, first + text.count("\n", 0, m.start()), text[m.end():]


class Names:
    """What the facts know by name, built once for every document."""

    def __init__(self, facts):
        self.facts = facts
        self.outside = facts.outside_names
        presets = set().union(*[facts.presets.names(k) for k in facts.presets.kinds])
        self.tests = facts.trees.all_tests()
        self.groups = set(facts.test_folders.values())
        self.words = (facts.code_words | facts.cmake_commands | facts.cmake_names | presets
                      | self.groups | set(keyword.kwlist) | SH_WORDS | facts.labels
                      | {w for o in self.outside | facts.windows_folders for w in WORD.findall(o)})
        # Whole names of the presets and the workflow (held by kinds/build_setup.py, ci.py).
        self.whole = (self.outside | facts.labels | facts.images
                      | set(facts.generators.values()) - {None})
        self.tops = {p.split("/")[0] for p in facts.source_paths}
        self.basenames = {os.path.basename(p.rstrip("/")) for p in facts.source_paths}
        self.extensions = {os.path.splitext(p)[1] for p in facts.source_paths} - {""}
        self.stem = facts.zip_name.split("-")[0]
        self.by_name = {}
        for p in facts.defined:
            self.by_name.setdefault(os.path.basename(p), []).append(p)
        self.everything = sorted(self.words | facts.source_paths | self.outside | self.tests)

    def nearest(self, name, among=None):
        found = nearest(name, among or self.everything)
        return "nearest: %s" % found if found else "no name is near it"

    def word(self, token):
        """A word of a span: a name the source or the outside world has, or made of them."""
        if (token in self.words or token in self.outside or PLACEHOLDER.search(token)
                or re.fullmatch(r"[\d.]+|0x[0-9A-Fa-f]+|\d[0-9A-Fa-f]*h", token)):
            return True
        if any(fnmatch.fnmatchcase(t, token) for t in self.tests):
            return True
        # A name of nested keys (filter.include.label), each a name of its own.
        return "." in token and all(p in self.words for p in token.split(".") if p)

    def unknown_words(self, text):
        return [t for t in NAME.findall(LEFT_OUT.sub(" ", text)) if not self.word(t)]

    def path(self, span):
        """None if a path is real, or (what it must be, where from, the nearest)."""
        path = span.strip('"').replace("\\", "/")
        parts = [p for p in path.split("/") if p]
        glob = LEFT_OUT.sub("*", path)
        if not parts or path.startswith("build/") or self.stem in path and "/" in path:
            return None  # the trees' and the zip's own paths: kinds/install.py
        if any(fnmatch.fnmatchcase(t, glob) for t in self.tests):
            return None
        if in_source(glob, self.facts.source_paths):
            return None
        # A page GitHub gives the repository (releases/tag/vx.y.z), as a link to it is held.
        if "/" in path and any(form.fullmatch(re.sub(r"^(?:\.\./)+", "", path))
                               for form in links.PAGE_FORMS):
            return None
        if "/" not in path.rstrip("/"):
            name = parts[0]
            if (any(fnmatch.fnmatchcase(b, LEFT_OUT.sub("*", name)) for b in self.basenames)
                    or name in self.outside or name.startswith(self.stem)
                    or name in self.facts.windows_folders or name in self.facts.code_words):
                return None
            if re.fullmatch(r"\*?\.\w+", name):
                return (None if name.lstrip("*") in self.extensions else
                        ("an extension of a source file's", "the source tree, " + OUTSIDE_NAMES,
                         self.nearest(name.lstrip("*"), sorted(self.extensions | self.outside))))
        if self.facts.documents in parts:
            at = parts.index(self.facts.documents)
            unknown = self.unknown_words(" ".join(parts[:at]))
            if unknown:  # the folders above it: Proton's, a user's
                return ("a folder of the outside world", NAMES,
                        "%s, %s" % (unknown[0], self.nearest(unknown[0])))
            return self.documents(parts[at + 1:])
        first = parts[0]
        outside = (re.fullmatch(r"[A-Za-z]:|\.\.\.|%\w+%", first) or first in self.outside
                   or first in self.facts.windows_folders)
        if outside:
            unknown = self.unknown_words(" ".join(parts))
            return unknown and ("a folder of the host's or of the outside world", NAMES,
                                "%s, %s" % (unknown[0], self.nearest(unknown[0])))
        if first in self.tops or "/" in path:
            return ("a path of the source", "the source tree",
                    self.nearest(path, sorted(self.facts.source_paths)))
        return ("a file of the source or a name of the outside world",
                "the source tree, " + OUTSIDE_NAMES, self.nearest(path))

    def documents(self, below):
        """A folder below Documents: the stand-in's game folder there (My Games\\Skyrim\\),
        and in it its saves folder or the host's own (SKSE, as in Data\\SKSE\\)."""
        game, saves = self.facts.saves_folder[:-1], self.facts.saves_folder[-1:]
        config = self.facts.formats["kLogConfigPath"][0].replace("\\", "/").split("/")
        folders = set(saves) | {config[-2]}
        if below[:len(game)] == game[:len(below)] and (
                len(below) <= len(game) or below[len(game)] in folders):
            return None
        return ("a folder of the stand-in's Documents folder",
                "%s's Documents and saves folders, the host's folder of %s" % (
                    STAND_IN, HOST_LOG), "Documents\\%s\\ and in it %s" % (
                    "\\".join(game), " or ".join(sorted(folders))),
                "give the folder as the host has it: skse.log in its own folder, the saves in"
                " theirs")

    def resolve(self, span):
        """None if a span names something real, or (what it must be, where from, the nearest,
        and what to do where the word list is no answer)."""
        span = re.sub(r"^(?://|#+)\s*", "", span)  # a comment's or a heading's marker
        words = span.split()
        # A group's label (^lint$) and a release's form (1.07.01 or later) are held as
        # kinds/folders.py and kinds/releases.py read them.
        if (not words or span in self.whole or releases.release_groups(span)
                or re.fullmatch(r"\^\w+\$", span)):
            return None
        if any(fnmatch.fnmatchcase(t, LEFT_OUT.sub("*", span)) for t in self.tests):
            return None
        link = re.fullmatch(r"\[[^\]]+\]: (\S+)", span)
        if link and link.group(1).startswith("../../"):
            return None  # a link to the repository's own pages, held as links are
        if words[0] in self.facts.scripts or words[0] in self.outside or (
                words[0] in self.facts.source_paths):
            # A command: a program, and the source's paths it names.
            for word in words[1:]:
                if "/" in word and not OPTION.fullmatch(word) and (
                        word.split("/")[0] in self.tops or word.startswith("./")):
                    found = self.path(word)
                    if found:
                        return found
            return None
        if all(OPTION.fullmatch(w) for w in words):
            # An option is known by its name, or by its negation (/JMC of /JMC-).
            known = self.facts.option_words | self.outside
            options = [w for w in words if not any(o in known or o + "-" in known for o in (
                w, re.split(r"[:=]", w)[0]))]
            return options and ("an option the source or a program has", NAMES,
                                self.nearest(options[0], sorted(self.facts.option_words)))
        if re.search(r"[/\\]", span) and not re.search(r"[(){}=]", span) or re.fullmatch(
                r"[\w*.<> -]*\.[A-Za-z]\w{0,4}", LEFT_OUT.sub("*", span)):
            return self.path(span)
        unknown = self.unknown_words(span)
        return unknown and ("a name of the source or of the outside world", NAMES + (
            ", ctest's lists of the trees" if "_" in unknown[0] else ""),
            "%s, %s" % (unknown[0], self.nearest(unknown[0])))

    def defined(self, name, given):
        """None if the file given defines the name; or what defines it instead."""
        if not re.search(r"[./]", given):
            return None  # a program's name (`--clobber` (`gh`)), not its file
        files = ([given] if given in self.facts.defined else self.by_name.get(given, []))
        if not files or len(files) > 1 or files[0] not in self.facts.defined:
            return None  # not one file of the source: the general rule holds it
        if name in self.facts.defined[files[0]]:
            return None
        elsewhere = sorted(f for f, names in self.facts.defined.items() if name in names)
        return files[0], elsewhere


INDEXES = {}


def index(facts):
    """The names of these facts, gathered once for all the documents (and rows) they hold."""
    key = tuple(id(getattr(facts, n))
                for n in ("code_words", "trees", "outside_names", "source_paths", "defined"))
    if key not in INDEXES:
        INDEXES[key] = Names(facts)
    return INDEXES[key]


def check_names(doc, facts):
    """Every code span: a name the source, its trees, its runs or the outside world has."""
    names = index(facts)
    rows = {line for _, line, _ in releases.release_rows(doc)}
    messages = set(build_setup.quoted_messages(doc, facts))
    for span, line, after in spans_with_text(doc):
        if (line in rows or (span, line) in messages or logs.log_like(span, facts)):
            continue  # held as a whole by kinds/releases.py, build_setup.py, logs.py
        found = names.resolve(span)
        if found:
            what, source, near = found[:3]
            hold(doc, line, "`%s` is %s" % (span, what), False, source, near, found[3] if len(
                found) > 3 else "name it as the source has it; or, for a name of the outside"
                 " world, add a line \"name | what it is\" to %s" % OUTSIDE_NAMES)
            continue
        given = WITH_FILE.match(after)
        word = WORD.search(LEFT_OUT.sub(" ", span))
        if not given or not word:
            continue
        folder = given.group(1) or given.group(2)
        if folder.endswith("/") and folder in facts.source_paths and "/" not in span:
            # A file given with its folder is in it: `skse.h` in `host/`.
            hold(doc, line, "%s is in %s" % (span, folder),
                 in_source(folder + LEFT_OUT.sub("*", span), facts.source_paths),
                 "the source tree", names.nearest(span, sorted(
                     os.path.basename(p) for p in facts.source_paths if p.startswith(folder))),
                 "give the folder the file is in")
            continue
        wrong = names.defined(word.group(0), folder.rstrip("/"))
        if wrong:
            hold(doc, line, "%s is defined in %s" % (word.group(0), wrong[0]), False,
                 wrong[0], "defined in %s" % (", ".join(wrong[1]) or "no file of the source"),
                 "give the file that defines it")


CHECKS = [check_names]

# The rows' own source: the names their documents give, there or not.
DEFINED = {"tests/checks.sh": {"stand_in", "pass", "fail"},
           "tests/checks.py": {"check", "quietly", "summary"},
           "affinity/affinity.cpp": {"HandleHostMessage"},
           "affinity/affinity.h": {"HandleHostMessage"},
           "host/plugin.cpp": {"SKSEPlugin_Load", "SKSEPlugin_Query", "Setup"},
           "tests/harness/promise.h": {"kPromisedLoadMask"},
           "tests/tools/stand_ins/gh": {"STAND_IN_GH"}, "CHANGELOG.md": {"Unreleased"}}
ROW_FACTS = {
    "defined": DEFINED,
    "code_words": set().union(*DEFINED.values()) | {
        "SOURCE_DATE_EPOCH", "cdecl", "stdcall", "HOST_CALL", "int", "const", "s", "Halvenstrom",
        "CHECKS", "ROWS", "skse.log", "SHA256SUMS"},
    "option_words": {"--no-tests", "-O2", "-Os", "/O1", "/Od", "--clobber", "-arch",
                     "-host_arch", "/JMC-", "--config"},
    "windows_folders": {"Data", "SKSE", "Plugins", "Documents", "My Games", "Skyrim", "Saves"},
    "outside_names": {"TESV.exe", "cmake", "ctest", "git", "gh", "clang-format", "sha256sum",
                      "taskset", "VsDevCmd.bat", "Games", "MO2", "mods", "Merrowdyne", "steamuser",
                      "ret", "certutil", "cl.exe", "link.exe"},
    "cmake_names": {"CMAKE_CONFIGURATION_TYPES", "BUILD_TESTING"},
    "documents": "Documents", "saves_folder": ["My Games", "Skyrim", "Saves"],
}
SOURCE = "the source tree"
NAMED = "source_facts.py"

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # A path is the source's, to its dot and its letters.
    ("CONTRIBUTING.md", "CI runs `.ci/release-notes`, and `tools/build` builds.", None),
    ("CONTRIBUTING.md", "CI runs `ci/release-notes`.", (1, SOURCE)),
    ("CONTRIBUTING.md", "The workflow is `.github/workflows/ci.yml`.", None),
    ("CONTRIBUTING.md", "The workflow is `.github/workflows/ci.yaml`.", (1, SOURCE)),
    ("CONTRIBUTING.md", "The harness is in\n`tests/harnes/`.", (2, SOURCE)),
    ("CONTRIBUTING.md", "The entry points are in `hots/plugin.cpp`.", (1, SOURCE)),
    # A page of the repository on GitHub is one of the pages GitHub gives it.
    ("CONTRIBUTING.md", "Its link is `releases/tag/vx.y.z`, or\n`compare/vx.y.z...HEAD`.", None),
    ("CONTRIBUTING.md", "Its link is `relases/tag/vx.y.z`.", (1, SOURCE)),
    # A name of the code, the environment variables of the scripts among them.
    ("CONTRIBUTING.md", "Each call is logged where `STAND_IN_GH` says.", None),
    ("CONTRIBUTING.md", "Each call is logged where `STAND_IN_GX` says.", (1, NAMED)),
    ("CONTRIBUTING.md", "A new one is `int MyScenario(const Setup& s)`, `kMyKind` of"
     " `OTHER_MY_KIND`.", None),
    ("CONTRIBUTING.md", "A new one is `int MyScenario(cnost Setup& s)`.", (1, NAMED)),
    ("CONTRIBUTING.md", "The solution has `CMAKE_CONFIGURATION_TYPES`.", None),
    ("CONTRIBUTING.md", "The solution has `CMAKE_CONFIGURATIONS_TYPES`.", (1, NAMED)),
    # A name given with its file is defined there.
    ("CONTRIBUTING.md", "One is written by `stand_in <file> <code>` from\n`tests/checks.sh`.",
     None),
    ("CONTRIBUTING.md", "One is written by `stand_in <file> <code>` from\n`tests/checks.py`.",
     (1, "tests/checks.py")),
    ("CONTRIBUTING.md", "Stop in `HandleHostMessage` (`affinity/affinity.cpp`), as `checks.sh`'s"
     " `pass` does; `kPromisedLoadMask` in `tests/harness/promise.h`.", None),
    ("CONTRIBUTING.md", "Stop in `HandleHostMessage` (`host/plugin.cpp`).", (1, "host/plugin.cpp")),
    ("CONTRIBUTING.md", "`fail` of `checks.py` says so.", (1, "tests/checks.py")),
    # A file given with its folder is in it.
    ("CONTRIBUTING.md", "`plugin.cpp` in `host/` has them.", None),
    ("CONTRIBUTING.md", "`plugin.cpp` in `affinity/` has them.", (1, SOURCE)),
    # An option is one the source or a program has: /JMC is /JMC-'s.
    ("CONTRIBUTING.md", "The plugin's `/JMC-` turns `/JMC` off.", None),
    ("CONTRIBUTING.md", "The plugin's `/JMX-` turns it off.", (1, NAMED)),
    # The outside world's names are the word list's.
    ("README.md", "In Task Manager, right-click `TESV.exe`.", None),
    ("README.md", "In Task Manager, right-click `SkyrimSE.exe`.", (1, "outside_names.txt")),
    # The folder of skse.log: the stand-in's Documents folder, the host's folder in it.
    ("README.md", "It is in `Documents\\My Games\\Skyrim\\SKSE\\`, saves in\n"
     "`Documents\\My Games\\Skyrim\\Saves\\`; under Proton in\n"
     "`steamuser/Documents/My Games/Skyrim/SKSE/`.", None),
    ("README.md", "It is in `Documents\\My Games\\Skyrim\\Logs\\`.", (1, "stand_in.h")),
    ("README.md", "It is in\n`Documents\\My Games\\Skyrim Special Edition\\SKSE\\`.",
     (2, "stand_in.h")),
]
