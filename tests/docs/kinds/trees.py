"""Test names, groups, test binaries, cache variables and source paths: as the
trees, configured here afresh, list them, and as the source has them."""
import fnmatch
import re

from document import PLACEHOLDER, hold, quoted_commands


def check_trees(doc, facts):
    """What commands name: tests, labels, binaries, cache variables and, in a block,
    source paths; held to the trees and the source."""
    trees = facts.trees
    source = "ctest's list of the %s tree, configured here afresh"
    given = quoted_commands(doc, facts)

    def found(regex):
        return [(m.groups(), line) for command, line in given for m in re.finditer(regex, command)]
    for (preset, regex), line in found(r"ctest --preset (\w+).*? -R '?([^'\s]+)'?"):
        if PLACEHOLDER.search(regex):
            continue
        hold(doc, line, "ctest -R %s finds a test of the %s tree" % (regex, preset),
             any(re.search(regex, t) for t in trees.tests.get(preset, ())), source % preset,
             do="name a test `ctest --preset %s -N` lists" % preset)
    for (preset, regex), line in found(r"ctest --preset (\w+).*? -L '?([^'\s]+)'?"):
        hold(doc, line, "ctest -L %s finds a group of the %s tree" % (regex, preset),
             any(re.search(regex, label) for label in trees.labels.get(preset, ())),
             source % preset, sorted(trees.labels.get(preset, ())))
    for (binary, pattern), line in found(r"(build/\S+) --gtest_filter='?([^'\s]+)'?"):
        preset = next((n for n, d in facts.binary_dirs.items() if binary.startswith(d + "/")), None)
        hold(doc, line, "--gtest_filter=%s finds a test of the %s tree"
             % (pattern, preset), any(fnmatch.fnmatchcase(t, p) for p in pattern.split(":")
                                      for t in trees.tests.get(preset, ())), source % preset)
    for command, line in given:
        script = re.search(r"\s-P\s+(\S+)", command)
        for variable in re.findall(r"-D(\w+)=", command):
            if script:
                path = script.group(1)
                hold(doc, line, "%s reads %s" % (path, variable),
                     variable in facts.cmake_scripts.get(path, ()), path)
                continue
            hold(doc, line, "cache variable %s is a tree's" % variable,
                 any(variable in c for c in trees.cache.values()), "the trees' CMakeCache.txt")
    # Paths of the source, first in a command line of a block (a code span's are
    # names.py's, as every name of a span is).
    tops = {p.split("/")[0] for p in facts.source_paths}
    for text, line in doc.blocks_lines("sh", "bat"):
        word = (text.split() or [""])[0].rstrip(":,;")
        path = word.replace("\\", "/")
        if ("/" not in path or path.split("/")[0] not in tops or PLACEHOLDER.search(path)
                or "..." in path):
            continue
        hold(doc, line, "%s is in the source" % word,
             in_source(path, facts.source_paths), "the source tree")


# A test a sentence names by the word beside it: "the `readme` test" (of the
# `mingw` tree), "test `readme`"; no test preset, no test group.
NAMED_TEST = re.compile(r"`([\w*-]+)` test\b(?! preset| group)"
                        r"(?:,? (?:in|of) the `?(\w+)`? tree\b)?|\btest `([\w*-]+)`")


def named_tests(doc, trees):
    """(tests, the trees they are given or None, whether those are all, line):
    each test a sentence names by context ("in the mingw tree": one of them),
    and each row of a table whose first column is `test`, with its `trees` cell
    (all of them; "both" for the two trees that have the table's tests)."""
    found = [([m.group(1) or m.group(3)], {m.group(2)} if m.group(2) in trees else None, False,
              line)
             for sentence, line, _ in doc.sentences(tables=False)
             for m in NAMED_TEST.finditer(sentence)]
    for header, rows in doc.tables:
        if header[:1] != ["test"]:
            continue
        column = header.index("trees") if "trees" in header else None
        named = {t for cells, _ in rows for t in re.findall(r"`([^`]+)`", cells[0])}
        both = {n for n, listed in trees.items() for t in named if t in listed}
        for cells, line in rows:
            given = None
            if column:
                given = (both if cells[column] == "both" else
                         {t for t in re.findall(r"\w+", cells[column]) if t in trees})
            found.append((re.findall(r"`([^`]+)`", cells[0]), given, True, line))
    return found


def check_named_tests(doc, facts):
    """A test a sentence or a test table names, and its trees: the trees' test lists."""
    source = "ctest's lists of the trees, configured here afresh"
    trees = facts.trees.tests
    for tests, given, every, line in named_tests(doc, trees):
        for test in tests:
            if PLACEHOLDER.search(test):
                continue
            having = {n for n, listed in trees.items()
                      if any(fnmatch.fnmatchcase(t, test) for t in listed)}
            hold(doc, line, "test %s is a test of a tree" % test, bool(having), source,
                 do="name a test as `ctest -N` lists it")
            if having and given is not None:
                hold(doc, line, "the trees %s %shave test %s" % (
                    ", ".join(sorted(given)), "and no others " if every else "", test),
                    given == having if every else given <= having, source, sorted(having),
                    "give the trees whose lists have the test")


def in_source(path, paths):
    """Whether a path, "*" and "?" as a glob takes them, names one of the source's paths."""
    regex = "".join("[^/]*" if c == "*" else "[^/]" if c == "?" else re.escape(c) for c in path)
    return any(re.fullmatch(regex + ("" if path.endswith("/") else "/?"), p) for p in paths)


CHECKS = [check_trees, check_named_tests]

# The rows' own source: the paths their documents name, there or not, the
# CMake's commands and what a CMake script reads.
ROW_FACTS = {"source_paths": {
    ".ci/release-notes", "host/", "host/plugin.cpp", "affinity/", "affinity/affinity.cpp",
    "affinity/affinity.h", "tools/build", "tools/test", "tests/groups.cmake", "CMakePresets.json",
    ".github/workflows/ci.yml", "tests/checks.sh", "tests/checks.py", "tests/harness/promise.h",
    "tests/tools/stand_ins/gh", "CHANGELOG.md", "tests/unit/", "tests/lint/", "tests/tools/",
    "tests/contract/", "tests/harness/", "tests/docs/"},
    "cmake_commands": {"add_test", "set_tests_properties"},
    "cmake_scripts": {"tests/groups.cmake": {"PRINT", "groups"}}}

# A table of tests and their trees, as readme_rows.py's trees list them.
TESTS = ("| test | trees | what it checks |\n| --- | --- | --- |\n"
         "| `contract` | both | the DLL |\n| `readme` | `mingw` | the documents |\n"
         "| `bench` | `msvc` | the benchmark |\n")

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Names: a helper of the scripts is no test; a test is the trees'.
    ("CONTRIBUTING.md", "The helper `stand_in` puts a script in place of a tool.", None),
    ("CONTRIBUTING.md", "`set_tests_properties` gives each test its time.", None),
    ("CONTRIBUTING.md", "`set_test_properties` gives each test its time.", (1, "ctest's lists")),
    ("CONTRIBUTING.md", "The test `game_identiti` runs one load.", (1, "ctest's lists")),
    # A variable of a CMake script is the script's; any other is a tree's cache's.
    ("CONTRIBUTING.md", "`cmake -DPRINT=groups -P tests/groups.cmake` prints them.", None),
    ("CONTRIBUTING.md", "`cmake -DPRINTS=groups -P tests/groups.cmake` prints them.",
     (1, "tests/groups.cmake")),
    ("CONTRIBUTING.md", "`cmake -DPRINT=groups -B build/unit` prints them.",
     (1, "CMakeCache.txt")),
    ("README.md", "The source is in `host/plugin.cpp`.", None),
    ("README.md", "The source is in `host/plugins.cpp`.", (1, "source tree")),
    ("README.md", "The source is in `host/plugin`.", (1, "source tree")),
    # A test named by the word beside it, and the trees a sentence or a table gives it.
    ("CONTRIBUTING.md", "The `readme` test of the mingw tree holds them. So does test `bench`.",
     None),
    ("CONTRIBUTING.md", "The `workflows` test holds the jobs.", (1, "ctest's lists")),
    ("CONTRIBUTING.md", "It runs as test `nosuchtest`.", (1, "ctest's lists")),
    ("CONTRIBUTING.md", "The `bench` test, in the `mingw` tree, measures it.",
     (1, "ctest's lists")),
    ("CONTRIBUTING.md", "The `unit` test preset and the `docs` test group are no tests; nor is\n"
     "`bench` in the `unit` tree.", None),
    ("CONTRIBUTING.md", TESTS, None),
    ("CONTRIBUTING.md", TESTS.replace("| `bench` | `msvc` |", "| `bench` | `mingw` |"),
     (5, "ctest's lists")),
    ("CONTRIBUTING.md", TESTS.replace("| `readme` | `mingw` |", "| `readme` | both |"),
     (4, "ctest's lists")),
    ("CONTRIBUTING.md", TESTS.replace("| `readme` |", "| `readmes` |"), (4, "ctest's lists")),
    ("CONTRIBUTING.md", "Run one with `ctest --preset mingw\n-R readme --output-on-failure`.",
     None),
    ("CONTRIBUTING.md", "Run one with `ctest --preset mingw\n-R readmee --output-on-failure`.",
     (1, "ctest's list of the mingw tree")),
]
