#!/usr/bin/env python3
"""The documents held to their sources, read as Markdown (markdown-it): code
spans, fenced blocks, tables and headings with their lines, and paragraphs
whole, whatever their line breaks. A document states a fact in a form these
checks know, and each is held where the document states that fact: a
command in a code span or a block, a path, a version (an SKSE release, a
tag, a zip's name, the image's, SKSE's), a table row, a log line in a log
block or a code span. Prose around a number or a word is free. Each fact is
compared with the place it comes from: log blocks with the logs of every
scenario the harness runs (tests/harness/scenarios.h, as this tree registers
them); SKSE releases with those runs' hosts; tags with the release job's
condition and the CHANGELOG's sections; runners, images, generators and
Visual Studio versions with ci.yml and the presets; flags with the build
rules; the 64-bit message with CMake's; test names, binaries and cache
variables with build trees configured here afresh; paths with the build, the
release zip and the source; tool versions with the tools on this host.
A failure names the document and line, the fact, and where it comes from.

  readme.py --source DIR --tree DIR --work DIR --zip ZIP --version V --release V
            --name NAME DOCUMENT...
"""
import argparse
import datetime
import fnmatch
import glob
import json
import os
import re
import subprocess
import sys
import zipfile
from concurrent.futures import ThreadPoolExecutor

import yaml
from markdown_it import MarkdownIt

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from groups import test_groups  # noqa: E402
from presets import Presets  # noqa: E402

# The interface of tests/harness/host_log.h.
LOG_FORMAT = re.compile(r'constexpr char (kLog\w+)\[\] = "((?:[^"\\]|\\.)*)";')
CONVERSION = re.compile(r"%(?:s|u|lu|d|08X|08lX)")
# A release as SKSE's files name it: 1.07.03 is the stand-in's 1.7.3.
RELEASE = r"(?<![\d.])\d+\.\d\d\.\d\d(?![.\d])"
CONVENTIONS = re.compile(r"^_*(cdecl|stdcall|fastcall|thiscall|vectorcall)$", re.I)
OPTIMISATION = re.compile(r"^(?:/O[a-z0-9]+|-O[a-z0-9]*)$")
# The documents make up names for their examples with "my": my-scenario, my-game.
PLACEHOLDER = re.compile(r"(?:^|[-_])my[-_]|^My[A-Z]|<\w+>")
# A version-specific name written for every version: Merrowdyne-<version>.zip.
VERSION_PATTERN = "<version>"
# How each tool of the versions table says its version.
TOOL_VERSION = {"Wine": ["wine", "--version"], "clang": ["clang", "--version"],
                "binutils": ["ld", "--version"], "cppcheck": ["cppcheck", "--version"]}

MARKDOWN = MarkdownIt("commonmark").enable("table")

SCENARIOS = "the runs of tests/harness/scenarios.h"
HOST_LOG = "tests/harness/host_log.h"
NUMBERS = {w: n for n, w in enumerate("zero one two three four five six seven eight nine ten"
                                      " eleven twelve thirteen fourteen fifteen sixteen".split())}
# What a sentence names when it speaks of the test programs, not the DLL.
TEST_PROGRAMS = re.compile(r"test (?:programs?|game|DLLs)|stand-in|harness|benchmark", re.I)


# What a quoted line leaves out: "...", or a <placeholder> such as <path>.
ELISION = re.compile(r"\.\.\.|<\w[\w ]*>")


def elided(text):
    """A quoted line as a pattern: "..." or a <placeholder> stands for what the
    document leaves out."""
    return ".*".join(re.escape(part) for part in ELISION.split(text))


def globs_meet(a, b):
    """Whether two patterns, "*" standing for any text in each, can match one line."""
    seen = {}

    def meet(i, j):
        if (i, j) not in seen:
            if i == len(a) and j == len(b):
                seen[i, j] = True
            elif i < len(a) and a[i] == "*":
                seen[i, j] = meet(i + 1, j) or (j < len(b) and meet(i, j + 1))
            elif j < len(b) and b[j] == "*":
                seen[i, j] = meet(i, j + 1) or (i < len(a) and meet(i + 1, j))
            else:
                seen[i, j] = i < len(a) and j < len(b) and a[i] == b[j] and meet(i + 1, j + 1)
        return seen[i, j]
    return meet(0, 0)


def is_log_line(text, facts):
    """A line is a log line by what it is: it has the shape of one of the host's
    line formats, "..." standing for what it leaves out."""
    quoted = ELISION.sub("*", text.replace("*", "?"))
    # A line is quoted from its start: a leading "..." could be anything's.
    forms = [CONVERSION.sub("*", form.replace("*", "?")) for form, _ in facts.formats.values()]
    return not quoted.startswith("*") and any(globs_meet(form, quoted) for form in forms)


def commands(doc, facts):
    """The document's commands and paths: its code spans and command lines,
    log lines left out; read once for each document."""
    if doc.commands is None:
        doc.commands = [(text, line) for text, line in doc.command_lines()
                        if not is_log_line(text, facts)]
    return doc.commands


def release_tuple(text):
    return tuple(int(n) for n in text.split("."))


def shown(release):
    return ".".join(map(str, release))


def first_version(text):
    """The first version-looking number of a tool's output, whatever its layout."""
    m = re.search(r"\d+(?:\.\d+)*", text)
    return m.group(0) if m else None


def version_holds(stated, reported):
    """8.0 is Wine 8.0.x; 14 is clang 14.0.6."""
    return (reported is not None and
            reported.split(".")[:len(stated.split("."))] == stated.split("."))


# --- The sources.

def host_formats(source):
    """The stand-in host's line formats, as regular expressions."""
    with open(os.path.join(source, HOST_LOG)) as f:
        found = LOG_FORMAT.findall(f.read())
    formats = {}
    for name, c_text in found:
        text = re.sub(r"\\(.)", r"\1", c_text)
        parts = CONVERSION.split(text)
        kinds = CONVERSION.findall(text)
        regex = re.escape(parts[0])
        for kind, part in zip(kinds, parts[1:]):
            regex += {"%s": "(.*)", "%u": r"(\d+)", "%lu": r"(\d+)", "%d": r"(-?\d+)"}.get(
                kind, "([0-9A-F]{8,})") + re.escape(part)
        formats[name] = (text, re.compile(regex))
    return formats


def cmake_messages(source):
    """The configure's stopping messages (the 64-bit one among them), each with
    its arguments joined, as CMake prints it (tests/cmake_messages.py)."""
    from cmake_messages import stopping_messages
    return [message for _, message in stopping_messages(os.path.join(source, "CMakeLists.txt"))]


def host_call(source):
    with open(os.path.join(source, "host/skse.h")) as f:
        m = re.search(r"^#define HOST_CALL (__\w+)$", f.read(), re.M)
    return m.group(1).strip("_") if m else None


def optimisation_flags(text):
    """The optimisation flags a CMake text names."""
    return {t for t in re.findall(r"[\s,(>]([/-]O[a-z0-9]*)(?=[\s,)>])", text)
            if OPTIMISATION.match(t)}


def optimisation(source):
    """Every optimisation flag of the DLL's rules, and the one each configuration gets."""
    with open(os.path.join(source, "cmake/plugin.cmake")) as f:
        text = f.read()
    flags = optimisation_flags(text)
    by_config = {}
    for config, then, other in re.findall(
            r"\$<IF:\$<CONFIG:(\w+)>,([/-]O\w*),([/-]O\w*)>", text):
        by_config[config] = then
        by_config["*"] = other
    return flags, by_config


def test_optimisation(source):
    """The optimisation flags the test programs are built with."""
    with open(os.path.join(source, "tests/harness/CMakeLists.txt")) as f:
        return optimisation_flags(f.read())


def promised_mask(source):
    """The load mask the tests promise (tests/harness/promise.h), as its one
    reader, tests/harness/promise.sh, prints it."""
    run = subprocess.run([os.path.join(source, "tests/harness/promise.sh")],
                         capture_output=True, text=True)
    return int(run.stdout.split()[0], 16) if run.returncode == 0 else None


def workflow(source):
    with open(os.path.join(source, ".github/workflows/ci.yml")) as f:
        return yaml.safe_load(f)


def runners(ci):
    """(runner labels, container images, the matrix rows that name a runner)"""
    labels, images, rows = set(), set(), []
    for job in ci.get("jobs", {}).values():
        matrix = (job.get("strategy") or {}).get("matrix") or {}
        entries = list(matrix.get("include") or [])
        for key, values in matrix.items():
            if key != "include" and isinstance(values, list):
                entries += [{key: v} for v in values]
        for key, into in (("runs-on", labels), ("container", images)):
            value = job.get(key)
            if not isinstance(value, str):
                continue
            m = re.fullmatch(r"\$\{\{\s*matrix\.(\w+)\s*\}\}", value)
            if m is None:
                into.add(value)
            else:
                into.update(str(e[m.group(1)]) for e in entries if m.group(1) in e)
                if key == "runs-on":
                    rows += [dict(e, runner=e[m.group(1)]) for e in entries if m.group(1) in e]
    return labels, images, rows


def release_tag_prefix(ci):
    """What a tag starts with for the release job to run, from its own condition."""
    condition = str(ci.get("jobs", {}).get("release", {}).get("if", ""))
    m = re.fullmatch(r"\s*(?:\$\{\{\s*)?startsWith\(github\.ref,\s*'refs/tags/([^']*)'\)"
                     r"(?:\s*\}\})?\s*", condition)
    return m.group(1) if m else None


def checksums(ci):
    """(tool, file) of the release job's checksum step: sha256sum ... >SHA256SUMS."""
    for job in ci.get("jobs", {}).values():
        for step in job.get("steps") or []:
            m = re.search(r"\b(\w+sum) [^\n>]*>\s*(\S+)", str(step.get("run", "")))
            if m:
                return m.group(1), m.group(2)
    return None, None


def bench_defaults(source):
    """The benchmark's rounds and pairs per round when tools/bench gives it none."""
    with open(os.path.join(source, "bench/handler_bench.cpp")) as f:
        text = f.read()
    found = [re.search(r"argc > %d \? atoi\(argv\[%d\]\) : (\d+);" % (n, n), text)
             for n in (1, 2)]
    return tuple(int(m.group(1)) if m else None for m in found)


def source_files(source):
    """The project's files, build/ (trees, the Wine prefix) and dot folders left out."""
    for folder, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not (folder == source and d == "build")
                   and not d.startswith(".")]
        for name in files:
            yield os.path.join(folder, name)


def cmake_files(source):
    """The project's CMake files."""
    return sorted(f for f in source_files(source)
                  if os.path.basename(f) == "CMakeLists.txt" or f.endswith(".cmake"))


def helpers(source):
    """The functions the project's scripts define (a shell's stand_in, a Python
    def): names of the source, not tests."""
    found = set()
    for path in source_files(source):
        if path.endswith((".md", ".json", ".yml", ".cpp", ".h")):
            continue
        try:
            with open(path) as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        found |= set(re.findall(r"^\s*(\w+)\s*\(\)\s*\{", text, re.M))
        found |= set(re.findall(r"^\s*def (\w+)\(", text, re.M))
    return found


def takes_arguments(script):
    with open(script) as f:
        return re.search(r'\$[@*#1-9]|\$\{[@*#1-9]', f.read()) is not None


def zip_files(path):
    """The release zip's files: the layout the install rules give Data."""
    with zipfile.ZipFile(path) as z:
        return sorted(n for n in z.namelist() if not n.endswith("/"))


def run_scenarios(tree, work):
    """Every scenario this tree registers (a game_* test that runs
    run_game.sh), run again as ctest would run it but in a game folder of the
    work folder, so the logs are this build's in a fresh clone and a warm tree
    alike. A run that a machine skips (it will not let the process move to the
    load's processor) runs again without moving, for its host's lines alone.
    Gives {test: log lines} and {test: output} of the runs that failed."""
    listing = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", tree, "-R", "^game_"],
                             capture_output=True, text=True, check=True)
    games = os.path.realpath(os.path.join(tree, "games"))
    runs = {}
    for test in json.loads(listing.stdout)["tests"]:
        command, folder = [], None
        for arg in test.get("command", []):
            if os.path.dirname(os.path.realpath(arg)) == games:
                folder = os.path.join(work, "games", os.path.basename(arg))
                arg = folder
            command.append(arg)
        if folder and any(os.path.basename(a) == "run_game.sh" for a in command[1:2]):
            runs[test["name"]] = (folder, command)

    def run(item):
        name, (folder, command) = item
        done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, check=False)
        skipped = done.returncode == 77
        if skipped:
            subprocess.run([a for a in command if a != "--moves"], capture_output=True,
                           check=False)
        return name, folder, done, skipped

    logs, failed = {}, {}
    with ThreadPoolExecutor(os.cpu_count() or 1) as pool:
        for name, folder, done, skipped in pool.map(run, sorted(runs.items())):
            if skipped:
                print("note: %s skips here; its log is of a run that does not move: %s"
                      % (name, " ".join(done.stdout.split()[-12:])))
            elif done.returncode != 0:
                failed[name] = done.stdout
                continue
            path = os.path.join(folder, "skse.log")
            if os.path.exists(path):
                with open(path, encoding="latin-1") as f:
                    logs[name] = f.read().replace("\r", "").splitlines()
    return logs, failed


class Trees:
    """The Linux presets' build trees: their tests (ctest's own list), their
    commands and cache variables. This tree is the one under test; every other
    one is configured and built afresh in the work folder, so that what an
    earlier build left in build/ changes no verdict."""

    def __init__(self, source, tree, work, presets):
        self.dirs, self.tests, self.labels, self.cache, self.commands = {}, {}, {}, {}, {}
        self.failed = {}
        for name in sorted(presets.names("configurePresets")):
            if presets.enabled_on("configurePresets", name) != "Linux":
                continue
            folder = tree
            if os.path.realpath(os.path.join(source, presets.binary_dir(name))) != \
                    os.path.realpath(tree):
                folder = os.path.join(work, "trees", name)
                for command in (["cmake", "--preset", name, "-B", folder, "-DBUILD_TESTING=ON",
                                 "--log-level=ERROR"],
                                ["cmake", "--build", folder, "-j", str(os.cpu_count() or 1)]):
                    run = subprocess.run(command, cwd=source, capture_output=True, text=True,
                                         check=False)
                    if run.returncode != 0:
                        self.failed[name] = (run.stdout + run.stderr)[-2000:]
                        break
            self.dirs[name] = folder
            listing = subprocess.run(["ctest", "--show-only=json-v1", "--test-dir", folder],
                                     capture_output=True, text=True, check=False)
            try:
                tests = json.loads(listing.stdout)["tests"]
            except ValueError:
                tests = []
            self.tests[name] = {t["name"] for t in tests}
            self.commands.update({t["name"]: t.get("command", []) for t in tests})
            self.labels[name] = {label for t in tests for p in t.get("properties", [])
                                 if p.get("name") == "LABELS" for label in p.get("value", [])}
            self.cache[name] = set()
            cache = os.path.join(folder, "CMakeCache.txt")
            if os.path.exists(cache):
                with open(cache) as f:
                    self.cache[name] = {m.group(1) for m in
                                        re.finditer(r"^(\w+):\w+=", f.read(), re.M)}

    @classmethod
    def given(cls, dirs, tests, labels=None, cache=None, commands=None):
        """Trees as a small document's facts: their folders and test names."""
        trees = cls.__new__(cls)
        trees.dirs, trees.tests, trees.failed = dirs, tests, {}
        trees.labels = labels or {n: set() for n in dirs}
        trees.cache = cache or {n: set() for n in dirs}
        trees.commands = commands or {}
        return trees

    def all_tests(self):
        return set().union(*self.tests.values())


# --- The documents.

class Block:
    def __init__(self, tag, line):
        self.tag, self.line, self.lines = tag, line, []


class Document:
    """A Markdown file as a Markdown parser reads it (markdown-it): its fenced
    blocks (each line with its number), its prose (the blocks' lines left
    empty, so lines keep their numbers), its code spans, its paragraphs and
    list items (each whole, whatever its line breaks), its tables, its
    headings and, in the CHANGELOG, its sections."""

    def __init__(self, path, text=None, name=None):
        self.name = name or os.path.basename(path)
        if text is None:
            with open(path) as f:
                text = f.read()
        self.text = text
        raw = text.split("\n")
        prose = list(raw)
        self.blocks, self.spans, self.tables, self.texts, self.headings = [], [], [], [], []
        self.commands = None  # commands(), once the formats of log lines are known
        self.table_lines = []
        tokens = MARKDOWN.parse(text)
        heading, table, row = None, None, None
        for token in tokens:
            if token.type in ("fence", "code_block") and token.map:
                first, last = token.map
                tag = token.info.split()[0] if token.info.strip() else ""
                block = Block(tag if token.type == "fence" else "", first + 1)
                start = first + 2 if token.type == "fence" else first + 1
                for n, line in enumerate(token.content.split("\n"), start):
                    if line.strip():
                        block.lines.append((n, line.strip()))
                self.blocks.append(block)
                for n in range(first, last):
                    prose[n] = ""
            elif token.type == "heading_open":
                heading = int(token.tag[1:])
            elif token.type == "table_open":
                table = None
            elif token.type == "tr_open":
                row = ([], token.map[0] + 1)
            elif token.type == "tr_close":
                if table is None:
                    table = (row[0], [])
                    self.tables.append(table)
                    self.table_lines.append(row[1])
                else:
                    table[1].append(row)
                row = None
            elif token.type == "inline":
                # A cell's own map is its row's, where the parser gives it one.
                first, last = token.map or (row[1] - 1, row[1])
                line = first + 1
                self._spans(token, raw[first:last], line)
                content = " ".join(token.content.split())
                if row is not None:
                    row[0].append(content)
                elif heading is not None:
                    self.headings.append((heading, content, line))
                    heading = None
                else:
                    self.texts.append((token.content, line))
        self.prose = "\n".join(prose)
        # The CHANGELOG's sections: ## [1.0.0] - date, ## [Unreleased].
        self.sections = [(m.group(1), line) for level, heading, line in self.headings
                         for m in [re.match(r"\[([^\]]+)\]", heading)] if level == 2 and m]

    def _spans(self, token, lines, first):
        """The code spans of an inline run, each with the line it starts on,
        found in the source in order (a span may wrap across lines)."""
        source, at = "\n".join(lines), 0
        for child in token.children or []:
            if child.type != "code_inline":
                continue
            words = child.content.split()
            if not words:
                continue
            regex = re.escape(child.markup) + r"\s*" + r"\s+".join(map(re.escape, words))
            m = re.compile(regex).search(source, at)
            line = first + (source.count("\n", 0, m.start()) if m else 0)
            if m:
                at = m.end()
            self.spans.append((" ".join(words), line))

    def line(self, offset):
        return self.text.count("\n", 0, offset) + 1

    def rows(self):
        return [(cells, line) for _, rows in self.tables for cells, line in rows]

    def command_lines(self):
        """Commands: code spans, and the lines of sh and bat blocks, each with its line."""
        found = list(self.spans)
        found += [(text, n) for b in self.blocks if b.tag in ("sh", "bat") for n, text in b.lines]
        return found

    def section(self, line):
        """The CHANGELOG section a line is in, or None above the first."""
        name = None
        for section, start in self.sections:
            if start <= line:
                name = section
        return name

    def sentences(self, tables=True):
        """The sentences of the paragraphs and list items, each whole on one
        line, and the table rows (a row one sentence), each with the line it
        starts on and its code spans."""
        found = []
        for text, line in self.texts:
            starts = [0] + [m.end() for m in re.finditer(r"(?<=[.;!?])\s+(?=[A-Z(`*])", text)]
            for start, end in zip(starts, starts[1:] + [len(text)]):
                sentence = " ".join(text[start:end].split())
                found.append((sentence, line + text.count("\n", 0, start),
                              re.findall(r"`([^`]+)`", sentence)))
        if not tables:
            return found
        for cells, line in self.rows():
            row = " | ".join(cells)
            found.append((row, line, re.findall(r"`([^`]+)`", row)))
        return found


# Programs not the project's whose options a sentence may give after one of
# the project's tools.
OTHER_PROGRAMS = {"gh", "git", "cmake", "ctest", "ninja", "sudo", "apt-get", "npx", "wine",
                  "taskset", "clang-format", "vswhere", "cmd", "VsDevCmd.bat", "sha256sum",
                  "certutil"}

def hold(doc, line, fact, ok, source, have=None, do=None):
    """One fact of a document: where it stands, what it says, where it comes from."""
    check("%s:%d: %s [from %s]" % (doc.name, line, fact, source), ok, have)
    if not ok and do:
        print("  to do: %s" % do)


class Facts:
    """What the documents are held to. The facts that take runs (the
    scenarios' logs, the trees, the release zip's files, this host's tools)
    are measured unless given, so a small document can be held to small ones."""

    def __init__(self, args, measured=None):
        self.args = args
        self.source = args.source
        self.formats = host_formats(self.source)
        measured = measured or {}
        if "logs" in measured:
            self.logs, failed = measured["logs"], {}
        else:
            self.logs, failed = run_scenarios(args.tree, args.work)
        for name, output in sorted(failed.items()):
            print(output.rstrip())
            check("the scenario %s runs, for its log" % name, False)
        check("the scenarios of this tree wrote logs to hold log blocks to", bool(self.logs))
        # Each run's host release is the first field of its first line.
        self.run_release = {n: self.host_release(log) for n, log in self.logs.items()}
        self.outcomes = {}
        self.release_table = (None, [])
        for name, log in self.logs.items():
            mine = [m.group(1) for line in log for m in
                    [re.search(r"\([0-9A-F]{8} %s [0-9A-F]{8}\) (.*)$" % re.escape(args.name),
                               line)] if m]
            release = self.run_release[name]
            if release and mine:
                self.outcomes.setdefault(release, set()).update(mine)
        self.presets = Presets(os.path.join(self.source, "CMakePresets.json"))
        with open(os.path.join(self.source, "CMakePresets.json")) as f:
            self.schema = json.load(f)["version"]
        self.ci = workflow(self.source)
        self.labels, self.images, self.matrix = runners(self.ci)
        self.sum_tool, self.sum_file = checksums(self.ci)
        self.tag_prefix = release_tag_prefix(self.ci)
        self.tag = (self.tag_prefix or "") + args.release
        self.messages = cmake_messages(self.source)
        # CMake's own commands (set_tests_properties), and those the project's
        # CMake files call (gtest_discover_tests, their own functions), are no
        # test names.
        self.cmake_commands = set(subprocess.run(
            ["cmake", "--help-command-list"], check=True, capture_output=True,
            text=True).stdout.split())
        for path in cmake_files(self.source):
            with open(path) as f:
                self.cmake_commands |= set(re.findall(r"^\s*(\w+)\s*\(", f.read(), re.M))
        self.convention = host_call(self.source)
        with open(os.path.join(self.source, "CMakeLists.txt")) as f:
            m = re.search(r"cmake_minimum_required\(VERSION (\d+\.\d+)", f.read())
        self.cmake_minimum = release_tuple(m.group(1)) if m else (0,)
        self.helpers = helpers(self.source)
        self.load_mask = promised_mask(self.source)
        self.optimisation, self.config_optimisation = optimisation(self.source)
        self.test_optimisation = test_optimisation(self.source)
        self.rounds = bench_defaults(self.source)
        self.zip_name = os.path.basename(args.zip)
        self.zip_files = measured.get("zip_files") or zip_files(args.zip)
        self.trees = measured.get("trees") or Trees(self.source, args.tree, args.work, self.presets)
        self.debian = measured.get("debian", debian_release())
        self.tools = measured.get("tools") or {tool: tool_version(command)
                                               for tool, command in TOOL_VERSION.items()}
        # The scenarios' game folders, as the runs here made them.
        self.games = measured.get("games", os.path.join(args.work, "games"))
        for name, output in sorted(self.trees.failed.items()):
            print(output.rstrip())
            check("the %s tree configures and builds afresh in %s" % (name, args.work), False)
        test = self.trees.commands.get("lint_clang_format", [])
        # The test runs from the source, by a cd of its own.
        m = re.search(r"^(?:cd \S+ && )?(.*?)\|\s*xargs\s+'?([^'\s]+)'?\s*(.*)$",
                      " ".join((test[-1] if test else "").split()))
        check("tests/lint/CMakeLists.txt's lint_clang_format test runs clang-format through xargs",
              m is not None, test)
        self.formatter = m and (m.group(1).strip(), os.path.basename(m.group(2)),
                                m.group(3).split())
        configure = self.presets.names("configurePresets")
        self.configure = configure
        self.folders = {n: self.presets.binary_dir(n) for n in configure}
        self.generators = {n: self.presets.field("configurePresets", n, "generator")
                           for n in configure}
        self.platforms = {n: (self.presets.field("configurePresets", n, "architecture") or {})
                          .get("value") for n in configure}
        self.configurations = {self.presets.field("buildPresets", n, "configuration")
                               for n in self.presets.names("buildPresets")} - {None}

    def host_release(self, log):
        for _, regex in self.formats.values():
            m = regex.fullmatch(log[0]) if log else None
            if m and m.groups() and re.fullmatch(r"\d+\.\d+\.\d+", m.group(1)):
                return release_tuple(m.group(1))
        return None


def check_logs(doc, facts):
    """Every line of a log block (a `log` block, or one with no language or
    `text` that quotes a log line) is a line of one run's log, in the block's
    order, "..." or a <placeholder> standing for what the block leaves out. A
    log line quoted in a code span is a line of a run's log too."""
    in_rows = {line for _, line, _ in release_rows(doc)}
    for span, line in doc.spans:
        if line in in_rows or not is_log_line(span, facts):
            continue
        runs = [n for n, log in sorted(facts.logs.items())
                if any(re.fullmatch(elided(span), l) for l in log)]
        hold(doc, line, "the log line `%s` is a line of a run's log" % span, bool(runs),
             SCENARIOS + ", written as " + HOST_LOG, "no run's log has it",
             "quote the line as a scenario's skse.log has it, with ... for what is left out")
    for block in doc.blocks:
        if not block.lines or not (block.tag == "log" or block.tag in ("", "text") and any(
                is_log_line(text, facts) for _, text in block.lines)):
            continue
        best, found = (0, ""), None
        for name, log in sorted(facts.logs.items()):
            at, matched = 0, 0
            for _, line in block.lines:
                while at < len(log) and not re.fullmatch(elided(line), log[at]):
                    at += 1
                if at == len(log):
                    break
                at += 1
                matched += 1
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
             if best[1] else "no run's log has the block's first line",
             "quote the lines as one scenario's skse.log has them, in its order, with ... for"
             " what is left out; or add the scenario that logs them")


def release_groups(text):
    """The SKSE releases a text names, as tests: "1.06.12 to 1.07.00",
    "before 1.07.01", "1.07.01, 1.07.02 or 1.07.03"."""
    found = []
    for lo, hi in re.findall(r"(%s) to (%s)" % (RELEASE, RELEASE), text):
        found.append(("%s to %s" % (lo, hi),
                      lambda v, lo=release_tuple(lo), hi=release_tuple(hi): lo <= v <= hi,
                      {release_tuple(lo), release_tuple(hi)}, "range"))
    text = re.sub(r"(%s) to (%s)" % (RELEASE, RELEASE), "", text)
    for hi in re.findall(r"before (%s)" % RELEASE, text):
        found.append(("before " + hi, lambda v, hi=release_tuple(hi): v < hi, set(), "range"))
    text = re.sub(r"before (%s)" % RELEASE, "", text)
    for group in re.findall(r"%s(?:(?:,| or|, or|, and| and) %s)*" % (RELEASE, RELEASE), text):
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


def check_releases(doc, facts):
    """SKSE releases. A table row that names releases in its first cell says
    in its code spans what SKSE's log shows for them: each span is in the log
    of every run whose host is one of them.
    Every release the runs show has its row. Elsewhere, a group of releases
    (a list, a range) never mixes releases where the plugin fares differently."""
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
    # How the plugin fares in each release a row names: as in its row's runs.
    table = []
    for cells, line, groups in rows:
        fare = frozenset().union(*[facts.outcomes.get(r, ()) for r in releases
                                   if any(test(r) for _, test, _, _ in groups)])
        table += [(test, named, fare) for _, test, named, _ in groups]
    if table:
        facts.release_table = (doc.name, table)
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
            hold(doc, line, "SKSE %s are releases where the plugin fares alike" % text,
                 len(set(fares.values())) <= 1, source,
                 {r: sorted(f) for r, f in fares.items()},
                 "name the releases where it loads apart from those where it declines")
            if kind != "list" or len(named) < 2 or len(set(fares.values())) != 1:
                continue
            fare = next(iter(fares.values()))
            left_out = sorted(r for r in named_by_table
                              if fare_of(r) == fare and r not in named)
            hold(doc, line, "SKSE %s names every release where the plugin fares so" % text,
                 not left_out, source, "leaves out %s" % ", ".join(map(shown, left_out)),
                 "name them all, or give them as a range")


def check_load_mask(doc, facts):
    """A mask in the prose (0x...) is the load mask the tests promise; a
    player's set shown for taskset is that set's."""
    check("tests/harness/promise.h names the load mask", facts.load_mask)
    if not facts.load_mask:
        return
    for sentence, line, _ in doc.sentences():
        sentence = re.sub(r"tools/build` shows 0x[0-9A-Fa-f]+", "", sentence)
        # A player's mask given as an example of a machine's: all its processors.
        example = r"`?(0x[0-9A-Fa-f]+)`?\W{0,3} on an? (\w+)-processor machine"
        for mask, count in re.findall(example, sentence):
            n = int(count) if count.isdigit() else NUMBERS.get(count.lower())
            hold(doc, line, "%s is the mask of every processor of %s" % (mask, count),
                 n is not None and int(mask, 16) == (1 << n) - 1, "the processors it names",
                 n and "0x%X" % ((1 << n) - 1))
        for mask in re.findall(r"\b0x[0-9A-Fa-f]+\b", re.sub(example, "", sentence)):
            hold(doc, line, "the load mask %s" % mask, int(mask, 16) == facts.load_mask,
                 "tests/harness/promise.h", "0x%X" % facts.load_mask)
    for sentence, line, _ in doc.sentences():
        for cpus, shows in re.findall(r"taskset -c ([0-9,]+) tools/build` shows (0x[0-9A-Fa-f]+)",
                                      sentence):
            mask = sum(1 << int(c) for c in cpus.split(","))
            hold(doc, line, "taskset -c %s shows %s" % (cpus, shows),
                 int(shows, 16) == mask, "the processors it names", "0x%X" % mask)


def stands_for_data(prefix):
    """Whether a folder is where the game reads its Data: a Data folder, or a
    mod manager's mod folder (...\\mods\\<mod>), whose root stands for Data."""
    parts = [p for p in re.split(r"[\\/]", prefix.strip('"')) if p]
    return bool(parts) and (parts[-1] == "Data" or len(parts) >= 2 and parts[-2] == "mods")


def check_prefixes(doc, facts):
    """An install prefix gets the layout the game reads: what the install
    rules lay out (the zip's files) lands under it, so it must stand for Data."""
    found = [(m.group(1) or m.group(2), m.start()) for m in
             re.finditer(r'--prefix\s+(?:"([^"]+)"|(\S+?))`?(?:\s|$)', doc.text)]
    found += [(m.group(1), m.start()) for m in
              re.finditer(r'"installDir"\s*:\s*"([^"]+)"', doc.text)]
    found += [(m.group(1), m.start()) for m in
              re.finditer(r"CMAKE_INSTALL_PREFIX[=:](?:\w+=)?([^\s`]+)", doc.text)]
    lands = ", ".join(f.replace("/", "\\") for f in facts.zip_files)
    found = [(prefix, doc.line(at)) for prefix, at in found]
    # The folder a sentence gives as the prefix, in prose: the first after the word.
    for sentence, line, _ in doc.sentences():
        said = re.search(r"(?<!Wine )\bprefix\b", sentence)
        folders = [span for span in re.findall(r"`([^`]+)`", sentence[said.end():] if said else "")
                   if "\\" in span and not re.match(r"cmake\b|-", span)
                   and not re.search(r"\.\w+$", span)]
        found += [(folders[0], line)] if folders else []
    for prefix, line in found:
        if PLACEHOLDER.search(prefix):
            continue
        hold(doc, line, "installing into %s gives %s\\%s, the layout the game reads"
             % (prefix, prefix.rstrip("\\/"), lands), stands_for_data(prefix),
             "cmake/plugin.cmake's install rules, as the release zip holds them",
             "a prefix whose last folder is neither Data nor a mod folder (...\\mods\\<mod>)",
             "give the game's Data folder or a mod manager's mod folder")


def tag_uses(doc):
    """(tag, line) for each tag the document names: in git and release-notes
    commands, release links, and code spans written as a tag (v1.0.0)."""
    found = [(tag, line) for command, line in doc.command_lines() for tag in
             re.findall(r"(?:git tag|git push origin|release-notes) (\S+)", command)]
    for regex in (r"releases/tag/([^\s)`]+)", r"compare/([^\s.)]+(?:\.\d+)*)\.\.\."):
        found += [(m.group(1), doc.line(m.start())) for m in re.finditer(regex, doc.text)]
    found += [(span, line) for span, line in doc.spans if re.fullmatch(r"[a-z]+\d+(\.\d+)+", span)]
    return found


def check_tags(doc, facts, history):
    """Tags: of the form the release job's condition takes; one with numbers
    names the project's version, or in the CHANGELOG the version of the
    section (or link) it stands in, a version the CHANGELOG has."""
    check("the release job's condition is read (startsWith(github.ref, 'refs/tags/...'))",
          facts.tag_prefix is not None)
    source = ".github/workflows/ci.yml's release condition"
    prefix = facts.tag_prefix or ""
    for tag, line in sorted(set(tag_uses(doc)), key=lambda t: t[1]):
        if tag.startswith('"'):
            continue
        hold(doc, line, "the tag %s starts the release job (refs/tags/%s...)" % (tag, prefix),
             facts.tag_prefix is not None and tag.startswith(prefix), source)
        if not re.search(r"\d", tag):
            continue
        if not history:
            hold(doc, line, "the tag %s names the project's version" % tag, tag == facts.tag,
                 "project() in CMakeLists.txt", facts.tag,
                 "name the version's tag, or write it as %sx.y.z" % prefix)
            continue
        link = re.match(r"^\[([^\]]+)\]: ", doc.text.split("\n")[line - 1])
        section = link.group(1) if link else doc.section(line)
        released = [s for s, _ in doc.sections if s != "Unreleased"]
        if section and section != "Unreleased":
            hold(doc, line, "the tag %s is its section's, %s" % (tag, section),
                 tag == prefix + section, "the section's heading", prefix + section,
                 "an entry names its own version's tag, as it was released")
        else:
            hold(doc, line, "the tag %s is a released version's" % tag,
                 tag[len(prefix):] in released, "the CHANGELOG's sections", released)
def check_runners(doc, facts):
    """Runner labels and container images as ci.yml names them; a table row
    with a runner gives it the Visual Studio and the preset of its matrix row."""
    source = ".github/workflows/ci.yml"
    systems = {label.split("-")[0] for label in facts.labels}
    image_names = {i.split(":")[0] for i in facts.images}
    for span, line in doc.spans:
        if re.fullmatch(r"[a-z]+-[\w.-]+", span) and span.split("-")[0] in systems:
            hold(doc, line, "runner label %s" % span, span in facts.labels, source,
                 sorted(facts.labels))
        if re.fullmatch(r"[a-z]+:[\w.-]+", span) and span.split(":")[0] in image_names:
            hold(doc, line, "container image %s" % span, span in facts.images, source,
                 sorted(facts.images))
    for cells, line in doc.rows():
        spans = [c.strip("`") for c in cells]
        runner = next((s for s in spans if s in facts.labels), None)
        rows = [r for r in facts.matrix if r["runner"] == runner]
        for row in rows:
            values = [str(v) for v in row.values()]
            want_year = next((y for v in values for y in re.findall(r"Visual Studio (\d{4})", v)),
                             None)
            want_preset = next((v for v in values if v in facts.configure), None)
            for year in re.findall(r"Visual Studio (\d{4})", " ".join(cells)):
                hold(doc, line, "on %s: Visual Studio %s" % (runner, year), year == want_year,
                     source + "'s matrix", want_year)
            for preset in (s for s in spans if s in facts.configure):
                hold(doc, line, "on %s: preset %s" % (runner, preset), preset == want_preset,
                     source + "'s matrix", want_preset)


def check_visual_studio(doc, facts):
    """Generators are the presets'; in a preset's table row, a Visual Studio
    year and its version number are its generator's."""
    numbers = {}
    for g in facts.generators.values():
        m = re.fullmatch(r"Visual Studio (\d+) (\d{4})", g or "")
        if m:
            numbers[m.group(2)] = m.group(1)
    for m in re.finditer(r"Visual Studio\s+\d+\s+\d{4}", doc.text):
        generator = " ".join(m.group(0).split())
        hold(doc, doc.line(m.start()), 'generator "%s" is a preset\'s' % generator,
             generator in facts.generators.values(), "CMakePresets.json",
             sorted(set(facts.generators.values()) - {None}))
    for row, line in doc.rows():
        names = [c.strip("`") for c in row if c.strip("`") in facts.configure]
        if not names or not facts.generators.get(names[0]):
            continue
        generator = facts.generators[names[0]]
        for cell in row:
            for g in re.findall(r"Visual Studio \d+ \d{4}", cell):
                hold(doc, line, "%s's generator is %s" % (names[0], g), g == generator,
                     "CMakePresets.json", generator)
            # A year in a code span is a name's (windows-2025), not Visual Studio's.
            for year in re.findall(r"\b20\d\d\b", re.sub(r"`[^`]*`", "", cell)):
                hold(doc, line, "%s is Visual Studio %s" % (names[0], year),
                     generator.endswith(year), "CMakePresets.json", generator)
            for year, number in re.findall(r"\b(20\d\d)\b\W{0,3}(\d\d)\.(?:\d+|x)\b", cell):
                if year in numbers:
                    hold(doc, line, "Visual Studio %s is version %s" % (year, number),
                         numbers[year] == number, "CMakePresets.json", numbers[year])


def check_cmake_versions(doc, facts):
    """A preset's table row that says which CMake it takes ("3.25 or later")
    asks no less than the project does."""
    for header, rows in doc.tables:
        if "CMake" not in header:
            continue
        column = header.index("CMake")
        for cells, line in rows:
            if cells[0].strip("`") not in facts.configure or column >= len(cells):
                continue
            for stated in re.findall(r"(\d+\.\d+) or later", cells[column]):
                hold(doc, line, "%s takes CMake %s or later" % (cells[0], stated),
                     release_tuple(stated) >= facts.cmake_minimum,
                     "cmake_minimum_required in CMakeLists.txt", shown(facts.cmake_minimum))


def check_flags(doc, facts):
    """A calling convention in a code span is the host link's; optimisation
    levels are the DLL's rules', each configuration's own in its table row."""
    for span, line in doc.spans:
        m = CONVENTIONS.match(span)
        if m:
            hold(doc, line, "the calling convention %s" % span,
                 m.group(1).lower() == facts.convention, "host/skse.h's HOST_CALL",
                 facts.convention)
    for sentence, line, spans in doc.sentences():
        for m in re.finditer(r"`([^`]+)`", sentence):
            span = m.group(1)
            if not OPTIMISATION.match(span):
                continue
            # The level is of what the sentence last names before it.
            named = [(n.start(), bool(n.group(1))) for n in re.finditer(
                r"(%s)|\bDLL\b|\bplugin\b|Merrowdyne" % TEST_PROGRAMS.pattern,
                sentence[:m.start()], re.I)]
            if named and max(named)[1]:
                hold(doc, line, "%s is an optimisation level of the test programs" % span,
                     span in facts.test_optimisation, "tests/harness/CMakeLists.txt",
                     sorted(facts.test_optimisation))
            else:
                hold(doc, line, "%s is an optimisation level of the DLL" % span,
                     span in facts.optimisation, "cmake/plugin.cmake",
                     sorted(facts.optimisation))
    for row, line in doc.rows():
        if row[0] not in facts.configurations:
            continue
        want = facts.config_optimisation.get(row[0], facts.config_optimisation.get("*"))
        for span in re.findall(r"`([^`]+)`", " ".join(row)):
            if OPTIMISATION.match(span):
                hold(doc, line, "%s builds with %s" % (row[0], span), span == want,
                     "cmake/plugin.cmake", want)


def check_message(doc, facts):
    """CMake's stopping messages, the 64-bit one among them: a code span that
    starts as one does is that message, whole."""
    quoted = [(span, line) for span, line in doc.spans if len(span.split()) >= 6 and any(
        span.split()[:3] == m.split()[:3] for m in facts.messages)]
    for span, line in quoted:
        hold(doc, line, "the message `%s ...`" % span[:50], span in facts.messages,
             "CMakeLists.txt's message(FATAL_ERROR)", facts.messages,
             "quote the message as CMake prints it")
    return bool(quoted)


def check_trees(doc, facts):
    """Test names, groups, test binaries, cache variables and source paths exist."""
    trees = facts.trees
    every = trees.all_tests()
    source = "ctest's list of the %s tree, configured here afresh"
    given = commands(doc, facts)

    def found(regex):
        return [(m.groups(), line) for command, line in given for m in re.finditer(regex, command)]
    for (preset, regex), line in found(r"ctest --preset (\w+).*? -R '?([^'\s]+)'?"):
        if PLACEHOLDER.search(regex):
            continue
        hold(doc, line, "ctest -R %s finds a test of the %s tree" % (regex, preset),
             any(re.search(regex, t) for t in trees.tests.get(preset, ())), source % preset)
    for (preset, regex), line in found(r"ctest --preset (\w+).*? -L '?([^'\s]+)'?"):
        hold(doc, line, "ctest -L %s finds a group of the %s tree" % (regex, preset),
             any(re.search(regex, label) for label in trees.labels.get(preset, ())),
             source % preset, sorted(trees.labels.get(preset, ())))
    for (binary, pattern), line in found(r"(build/\S+) --gtest_filter='?([^'\s]+)'?"):
        preset = next((n for n, d in facts.folders.items() if binary.startswith(d + "/")), None)
        hold(doc, line, "--gtest_filter=%s finds a test of the %s tree"
             % (pattern, preset), any(fnmatch.fnmatchcase(t, p) for p in pattern.split(":")
                                      for t in trees.tests.get(preset, ())), source % preset)
    for span, line in doc.spans:
        if span in facts.cmake_commands or span in facts.helpers:
            continue
        if re.fullmatch(r"[a-z][a-z0-9]*(?:_[a-z0-9*-]+)+", span) and not PLACEHOLDER.search(span):
            hold(doc, line, "test %s is a test of a tree" % span,
                 any(fnmatch.fnmatchcase(t, span) for t in every),
                 "ctest's lists of the trees, configured here afresh",
                 do="name a test as `ctest -N` lists it, or write a CMake command as it is called")
    for (variable,), line in found(r"-D(\w+)="):
        hold(doc, line, "cache variable %s is a tree's" % variable,
             any(variable in c for c in trees.cache.values()), "the trees' CMakeCache.txt")
    # Paths of the source, first in a code span or a command line.
    tops = set(os.listdir(facts.source)) - {"build"}
    for text, line in commands(doc, facts):
        word = (text.split() or [""])[0].rstrip(":,;")
        path = word.replace("\\", "/")
        if ("/" not in path or path.split("/")[0] not in tops or PLACEHOLDER.search(path)
                or "..." in path):
            continue
        hold(doc, line, "%s is in the source" % word,
             bool(glob.glob(os.path.join(facts.source, path))), "the source tree")


def check_zip_names(doc, facts, history):
    """The release zip's name: the build's, or written as the pattern
    Merrowdyne-<version>.zip; in the CHANGELOG, an entry's own version's."""
    stem, _, rest = facts.zip_name.partition(facts.args.version)
    pattern = stem + VERSION_PATTERN + rest
    source = "the build's release zip (cmake/plugin.cmake, project() in CMakeLists.txt)"
    for m in re.finditer(r"%s[^\s`*)\\/]*?%s" % (re.escape(stem), re.escape(rest)), doc.text):
        name, line = m.group(0), doc.line(m.start())
        if "*" in name:
            continue
        section = doc.section(line) if history else None
        if section and section not in ("Unreleased", facts.args.release):
            want = r"%s%s(?:\.\d+)?%s" % (re.escape(stem), re.escape(section), re.escape(rest))
            hold(doc, line, "the zip %s is its section's version, %s" % (name, section),
                 re.fullmatch(want, name) is not None, "the section's heading",
                 do="an entry names the zip its own version was released as")
            continue
        hold(doc, line, "the zip %s is the one the build makes" % name,
             name in (facts.zip_name, pattern), source, facts.zip_name,
             "name it %s, or %s to hold for every version" % (facts.zip_name, pattern))


def check_build_paths(doc, facts):
    zip_name = facts.zip_name
    entry = next((f for f in facts.zip_files if f.endswith(".dll")), "")
    words = [(w, line) for text, line in commands(doc, facts) for w in text.split()]
    words = [(w.replace(VERSION_PATTERN, facts.args.version), line) for w, line in words]
    for span, line in words:
        path = span.replace("\\", "/")
        if " " in path.strip() or "Merrowdyne" not in path and not path.startswith("build/"):
            continue
        if path == "build/":
            continue
        if path.startswith("build/"):
            parts = path.split("/")
            tree = "/".join(parts[:2])
            if tree in ("build/deps.log", "build/wineprefix"):
                named = any(tree in open(os.path.join(facts.source, p)).read()
                            for p in ("tools/deps", "tests/harness/run_game.sh"))
                hold(doc, line, "%s is what the tools write" % span, named,
                     "tools/deps, tests/harness/run_game.sh")
                continue
            preset = next((n for n, d in facts.folders.items() if d == tree), None)
            hold(doc, line, "%s lies in a preset's tree" % span, preset is not None,
                 "CMakePresets.json", sorted(facts.folders.values()))
            rest = "/".join(parts[2:])
            if preset in facts.trees.dirs:
                folder, where = facts.trees.dirs[preset], "the %s tree, built here" % preset
                # The games folder of the tree under test, as its scenarios make it.
                if (rest.split("/")[0] == "games" and
                        os.path.realpath(folder) == os.path.realpath(facts.args.tree)):
                    folder, rest = facts.games, "/".join(rest.split("/")[1:])
                    where = "the game folders of %s" % SCENARIOS
                # A <placeholder> stands for any one name: a path of that shape.
                shape = "/".join("*" if PLACEHOLDER.search(part) else glob.escape(part)
                                 for part in rest.split("/"))
                hold(doc, line, "%s is there in the %s tree" % (span, preset),
                     bool(glob.glob(os.path.join(folder, shape))), where)
            elif preset is not None:
                shapes = ["", "...", "Data", "package/", "<configuration>/Merrowdyne.dll",
                          "package/<configuration>/", "package/<configuration>/" + zip_name]
                hold(doc, line, "%s is laid out as the build lays it out" % span, rest in shapes,
                     "cmake/plugin.cmake", rest)
        elif path.endswith(".dll") and "/" in path:
            hold(doc, line, "%s is where the plugin goes" % span,
                 path in (entry, "Data/" + entry), "the release zip's files", entry)
        elif zip_name[:-4] in path and "/" in path:
            # The folder that "Extract All" adds, the one wrong place the README shows.
            hold(doc, line, "%s is the zip's own folder" % span,
                 path.startswith("Data/%s/" % zip_name[:-4]), "the build's release zip",
                 zip_name)


def check_commands(doc, facts):
    """Commands as a code span or a block gives them, whatever their line breaks."""
    visible = {k: facts.presets.names(k) for k in facts.presets.kinds}
    given = commands(doc, facts)
    presets = "CMakePresets.json"
    for regex, kind, what in ((r"cmake --preset (\S+?)`?(?:\s|$)", "configurePresets",
                               "cmake --preset %s: a configure preset"),
                              (r"cmake --build --preset (\S+?)`?(?:\s|$)", "buildPresets",
                               "cmake --build --preset %s: a build preset"),
                              (r"ctest --preset (\S+?)`?(?:\s|$)", "testPresets",
                               "ctest --preset %s: a test preset"),
                              (r"tools/preset (\w+)", "configurePresets",
                               "tools/preset %s: a configure preset")):
        for command, line in given:
            for m in re.finditer(regex, command):
                hold(doc, line, what % m.group(1), m.group(1) in visible[kind],
                     presets, sorted(visible[kind]))
    for span, line in doc.spans:
        if re.fullmatch(r"vs(?:20\d\d|-[a-z0-9]+)(?:-\w+)?", span):
            hold(doc, line, "%s: a preset" % span,
                 span in visible["configurePresets"] or span in visible["buildPresets"], presets)
    found = [(m.groups(), line) for command, line in given
             for m in re.finditer(r"-B (\S+) -G \"([^\"]+)\" -A (\S+?)`?(?:\s|$)", command)]
    for (tree, generator, platform), line in found:
        tree = tree.replace("\\", "/")
        match = [n for n in facts.generators if facts.generators[n] == generator]
        hold(doc, line, "-G \"%s\" is a preset's generator" % generator, bool(match), presets)
        for n in match:
            hold(doc, line, "-A %s is %s's platform" % (platform, n),
                 facts.platforms[n] == platform, presets, facts.platforms[n])
            hold(doc, line, "-B %s is %s's tree" % (tree, n), facts.folders[n] == tree, presets,
                 facts.folders[n])
    for command, line in given:
        for tree in re.findall(r"cmake --install (\S+)", command):
            tree = tree.replace("\\", "/")
            hold(doc, line, "cmake --install %s: a preset's tree" % tree,
                 tree in facts.folders.values(), presets)
    # An option a paragraph gives to a tool of the project is one that tool
    # passes: the option belongs to the program named last before it in the
    # paragraph or table row ("`tools/test` ... Then it runs ... with"), which
    # may be another's (`gh` ... `--clobber`).
    texts = doc.texts + [(" | ".join(cells), line) for cells, line in doc.rows()]
    for text, first in texts:
        program = None
        for m in re.finditer(r"`([^`]+)`", text):
            span, line = m.group(1), first + text.count("\n", 0, m.start())
            if re.fullmatch(r"(?:tools|\.ci)/[\w-]+", span) and \
                    os.path.isfile(os.path.join(facts.source, span)):
                program = span
            elif span in OTHER_PROGRAMS:
                program = None
            elif re.fullmatch(r"--[\w-]+(?:=\S+)?", span) and program:
                with open(os.path.join(facts.source, program)) as f:
                    script = f.read()
                hold(doc, line, "%s passes %s" % (program, span), span in script, program,
                     do="give the option as the tool passes it")
    # The project's own commands take arguments only where their scripts read some.
    for command, line in commands(doc, facts):
        for m in re.finditer(r"(?:^|\s)(tools/\w+)((?:\s+[^\s#&|;]+)*)", command):
            script = os.path.join(facts.source, m.group(1))
            if not os.path.isfile(script) or not m.group(2).strip():
                continue
            if PLACEHOLDER.search(m.group(2)) and m.group(1) != "tools/test":
                continue
            hold(doc, line, "%s takes the arguments %s" % (m.group(1), m.group(2).strip()),
                 takes_arguments(script), m.group(1), "it reads no arguments",
                 "quote the command as the script takes it")


def check_formatter(doc, facts):
    """A quoted clang-format command formats as the lint test checks: the same
    program, the test's files where it names them, the test's own options or
    -i to write the result."""
    source = "the lint_clang_format test (tests/lint/CMakeLists.txt)"
    if facts.formatter is None:
        return
    files, program, options = facts.formatter
    for command, line in commands(doc, facts):
        found = re.fullmatch(r"(?:(.*?)\|\s*xargs\s+)?(clang-format[\w.-]*)((?:\s+\S+)*)",
                             command)
        if found is None:
            continue
        hold(doc, line, "`%s` runs %s" % (command, found.group(2)), found.group(2) == program,
             source, program)
        extra = [o for o in found.group(3).split()
                 if o.startswith("-") and o != "-i" and o not in options]
        hold(doc, line, "`%s` formats as the test checks" % command, not extra, source,
             "%s; the test's own: %s" % (" ".join(extra), " ".join(options)))
        given = found.group(3).split()
        if given or found.group(1):
            hold(doc, line, "`%s` writes the formatted files (-i) or checks as the test does"
                 % command, "-i" in given or all(o in given for o in options), source,
                 "neither -i nor %s: it prints the files formatted and changes none"
                 % " ".join(options), "give -i to format the files in place")
        if found.group(1):
            hold(doc, line, "`%s` formats the files the test checks" % command,
                 " ".join(found.group(1).split()) == files, source, files)


def check_checksums(doc, facts):
    """The checksum file and the hash the commands compute are the release job's."""
    source = ".github/workflows/ci.yml's checksum step"
    want = facts.sum_tool[:-len("sum")].upper() if facts.sum_tool else None
    for command, line in commands(doc, facts):
        m = re.search(r"certutil -hashfile \S+ (\w+)", command)
        if m:
            hold(doc, line, "certutil computes %s" % m.group(1), m.group(1).upper() == want,
                 source, want, "name the hash the release's checksum file holds")
        m = re.search(r"\b(\w+sum) -c (\S+)", command)
        if m:
            hold(doc, line, "%s checks %s" % m.groups(),
                 m.groups() == (facts.sum_tool, facts.sum_file), source,
                 "%s -c %s" % (facts.sum_tool, facts.sum_file))
    for span, line in doc.spans:
        if re.fullmatch(r"[A-Z0-9]+SUMS", span):
            hold(doc, line, "the checksum file %s" % span, span == facts.sum_file, source,
                 facts.sum_file)


def check_versions(doc, facts):
    """Versions a sentence states: the DLL's image version is project()'s first
    two numbers, the one SKSE shows its first; a release's file version is
    its three numbers and a 0, and SKSE shows that release's first."""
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


def check_bench(doc, facts):
    """The benchmark's rounds, as tools/bench runs it: its own defaults."""
    for m in re.finditer(r"\b(\d+)\s+rounds\s+of\s+(\d+)\s+pairs\b", doc.prose):
        stated = (int(m.group(1)), int(m.group(2)))
        hold(doc, doc.line(m.start()), "the benchmark runs %d rounds of %d pairs" % stated,
             stated == facts.rounds, "bench/handler_bench.cpp's defaults",
             "%s rounds of %s pairs" % facts.rounds)


def debian_release():
    """This host's Debian release (12), or None on another system."""
    if not os.path.exists("/etc/os-release"):
        return None
    with open("/etc/os-release") as f:
        text = f.read()
    m = re.search(r'^VERSION_ID="?(\d+)', text, re.M)
    return m.group(1) if re.search(r"^ID=debian$", text, re.M) and m else None


def tool_version(command):
    try:
        run = subprocess.run(command, capture_output=True, text=True, check=False)
        return first_version(run.stdout + run.stderr)
    except OSError as e:
        return str(e)


def check_tool_versions(doc, facts):
    """A table of Debian releases and the versions of their tools: the row of
    the release this runs on holds the versions the tools report here, every
    number a cell states."""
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


def check_groups(doc, facts):
    """A map of the test folders (folder, group, trees): each row's group is
    its folder's test_group(), its trees those whose test presets run it, and
    every test folder has a row; a layout table (folder, what) has a row for
    every test folder."""
    folders, trees = test_groups(facts.source)
    source = "test_group() in tests/*/CMakeLists.txt and the test presets of CMakePresets.json"
    for (header, rows), line in zip(doc.tables, doc.table_lines):
        if header[:1] != ["folder"]:
            continue
        named = {span for cells, _ in rows for span in re.findall(r"`([^`]+)`", cells[0])}
        for folder in sorted(f for f in folders if f not in named):
            hold(doc, line, "the table of folders has a row for %s" % folder, False, source,
                 do="add a row for %s" % folder)
        if header[:3] != ["folder", "group", "trees"]:
            continue
        for cells, row_line in rows:
            for folder in re.findall(r"`([^`]+)`", cells[0]):
                group = folders.get(folder)
                stated = re.findall(r"`([^`]+)`", cells[1])
                hold(doc, row_line, "%s is the folder of group %s" % (folder, ", ".join(stated)),
                     group is not None and stated == [group], source, group)
                stated_trees = set(re.findall(r"`([^`]+)`", cells[2]))
                hold(doc, row_line, "the trees %s run the group of %s" % (
                    ", ".join(sorted(stated_trees)), folder),
                    stated_trees == trees.get(group, set()), source,
                    sorted(trees.get(group, set())))


def check_schema(doc, facts):
    """The presets' schema version, in prose and in a user presets file shown."""
    for m in re.finditer(r"schema\s+version\s+(\d+)", doc.prose):
        hold(doc, doc.line(m.start()), "schema version %s" % m.group(1),
             int(m.group(1)) == facts.schema, "CMakePresets.json", facts.schema)
    for block in doc.blocks:
        if block.tag != "json":
            continue
        body = "\n".join(text for _, text in block.lines)
        try:
            shown_json = json.loads(body)
        except ValueError as e:
            hold(doc, block.line, "the JSON shown is JSON", False, "json", e)
            continue
        if "configurePresets" not in shown_json:
            continue
        hold(doc, block.line, "the user presets' version", shown_json.get("version") ==
             facts.schema, "CMakePresets.json", facts.schema)
        names = {p["name"] for p in shown_json.get("configurePresets", [])}
        for p in shown_json.get("configurePresets", []):
            parents = p.get("inherits", [])
            for parent in [parents] if isinstance(parents, str) else parents:
                hold(doc, block.line, "%s inherits a configure preset: %s" % (p["name"], parent),
                     parent in facts.configure | names, "CMakePresets.json")
        for p in shown_json.get("buildPresets", []):
            hold(doc, block.line, "%s builds a configure preset" % p["name"],
                 p.get("configurePreset") in facts.configure | names, "CMakePresets.json")


def check_sections(doc, facts):
    """The CHANGELOG's headings as Keep a Changelog writes them, and its link
    of every section."""
    links = dict(re.findall(r"^\[([^\]]+)\]: (\S+)$", doc.text, re.M))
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
    for section, line in doc.sections:
        hold(doc, line, "the section [%s] has its link" % section, section in links,
             "the link definitions at the CHANGELOG's end",
             do="add [%s]: ../../releases/tag/%s%s (or ../../compare/<tag>...HEAD for"
             " Unreleased)" % (section, facts.tag_prefix or "", section))


def check_changelog(facts):
    """The release job's own script finds the current version's notes."""
    run = subprocess.run([os.path.join(facts.source, ".ci/release-notes"), facts.tag],
                         capture_output=True, text=True, check=False)
    check("CHANGELOG.md: .ci/release-notes %s finds the notes of the project's version"
          " [from project() in CMakeLists.txt]" % facts.tag,
          run.returncode == 0 and run.stdout.strip() != "", run.stderr.strip())
    if run.returncode != 0:
        print("  to do: add the section ## [%s] - YYYY-MM-DD to CHANGELOG.md" % facts.args.release)


def check_document(doc, facts):
    """Every fact of one document; whether it quotes a stopping message of CMake's."""
    history = doc.name == "CHANGELOG.md"
    check_logs(doc, facts)
    check_releases(doc, facts)
    check_load_mask(doc, facts)
    check_prefixes(doc, facts)
    check_tags(doc, facts, history)
    check_runners(doc, facts)
    check_visual_studio(doc, facts)
    check_flags(doc, facts)
    check_cmake_versions(doc, facts)
    quoted = check_message(doc, facts)
    check_trees(doc, facts)
    check_zip_names(doc, facts, history)
    check_build_paths(doc, facts)
    check_commands(doc, facts)
    check_formatter(doc, facts)
    check_checksums(doc, facts)
    check_bench(doc, facts)
    check_versions(doc, facts)
    check_tool_versions(doc, facts)
    check_groups(doc, facts)
    check_schema(doc, facts)
    if history:
        check_sections(doc, facts)
    return quoted


def main():
    parser = argparse.ArgumentParser()
    for option in ("source", "tree", "work", "zip", "version", "release", "name"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("documents", nargs="+")
    args = parser.parse_args()
    facts = Facts(args)
    for path in args.documents:
        print("== %s" % os.path.basename(path))
        doc = Document(path)
        quoted = check_document(doc, facts)
        if doc.name == "building-on-windows.md":
            check("docs/building-on-windows.md quotes the 64-bit message of CMakeLists.txt",
                  quoted)
    print("== the CHANGELOG and the release job")
    check_changelog(facts)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
