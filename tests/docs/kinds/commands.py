"""Commands a code span or a block gives: presets, trees and generators of
CMakePresets.json, the clang-format of the lint test, the options and arguments
the project's own tools take."""
import re

from document import PLACEHOLDER, hold, quoted_commands

# Programs not the project's whose options a sentence may give after one of
# the project's tools.
OTHER_PROGRAMS = {"gh", "git", "cmake", "ctest", "ninja", "sudo", "apt-get", "npx", "wine",
                  "taskset", "clang-format", "vswhere", "cmd", "VsDevCmd.bat", "sha256sum",
                  "certutil"}


def takes_arguments(script):
    """Whether a script's text reads its arguments."""
    return re.search(r'\$[@*#1-9]|\$\{[@*#1-9]', script) is not None


def check_commands(doc, facts):
    """Presets, trees, generators and tools' options in commands: the presets, the scripts."""
    visible = {k: facts.presets.names(k) for k in facts.presets.kinds}
    given = quoted_commands(doc, facts)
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
            hold(doc, line, "-B %s is %s's tree" % (tree, n), facts.binary_dirs[n] == tree, presets,
                 facts.binary_dirs[n])
    for command, line in given:
        for tree in re.findall(r"cmake --install (\S+)", command):
            tree = tree.replace("\\", "/")
            hold(doc, line, "cmake --install %s: a preset's tree" % tree,
                 tree in facts.binary_dirs.values(), presets)
    # An option a paragraph gives to a tool of the project is one that tool
    # passes: the option belongs to the program named last before it in the
    # paragraph or table row ("`tools/test` ... Then it runs ... with"), which
    # may be another's (`gh` ... `--clobber`).
    texts = doc.texts + [(" | ".join(cells), line) for cells, line in doc.rows()]
    for text, first in texts:
        program = None
        for m in re.finditer(r"`([^`]+)`", text):
            span, line = m.group(1), first + text.count("\n", 0, m.start())
            if re.fullmatch(r"(?:tools|\.ci)/[\w-]+", span) and span in facts.scripts:
                program = span
            elif span in OTHER_PROGRAMS:
                program = None
            elif re.fullmatch(r"--[\w-]+(?:=\S+)?", span) and program:
                hold(doc, line, "%s passes %s" % (program, span),
                     span in facts.scripts[program], program,
                     do="give the option as the tool passes it")
    # The project's own commands take arguments only where their scripts read some.
    for command, line in quoted_commands(doc, facts):
        for m in re.finditer(r"(?:^|\s)(tools/\w+)((?:\s+[^\s#&|;]+)*)", command):
            script = facts.scripts.get(m.group(1))
            if script is None or not m.group(2).strip():
                continue
            if PLACEHOLDER.search(m.group(2)) and m.group(1) != "tools/test":
                continue
            hold(doc, line, "%s takes the arguments %s" % (m.group(1), m.group(2).strip()),
                 takes_arguments(script), m.group(1), "it reads no arguments",
                 "quote the command as the script takes it")


def check_formatter(doc, facts):
    """A quoted clang-format command: the lint_clang_format test's program, files, options."""
    source = "the lint_clang_format test (tests/lint/CMakeLists.txt)"
    if facts.formatter is None:
        return
    files, program, options = facts.formatter
    for command, line in quoted_commands(doc, facts):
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


CHECKS = [check_commands, check_formatter]

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    ("README.md", "Build it: `cmake -S . -B build\\vs2022 -G \"Visual Studio 17 2022\" -A Win32`.",
     None),
    ("README.md", "Build it: `cmake -S . -B build\\vs2022 -G \"Visual Studio 17 2022\" -A x64`.",
     (1, "CMakePresets.json")),
    ("README.md", "`tools/build` takes no arguments.", None),
    ("README.md", "Run `tools/build --quick`.", (1, "tools/build")),
    ("README.md", "Configure with `cmake --preset\nvs-x86`.", None),
    ("README.md", "Configure with `cmake --preset\nvs-x87`.", (1, "CMakePresets.json")),
    ("CONTRIBUTING.md", "Format what you changed with `clang-format -i <files>`.", None),
    ("CONTRIBUTING.md", "Format what you changed with `clang-format <files>`.",
     (1, "lint_clang_format")),
    ("CONTRIBUTING.md", "`tools/test` runs each group with `--no-tests=error`.", None),
    ("CONTRIBUTING.md", "`tools/test` runs each group with `--no-tests=ignore`.",
     (1, "tools/test")),
    ("CONTRIBUTING.md", "`tools/test` builds each tree.\nThen it runs each group with\n"
     "`--no-tests=ignore`.", (3, "tools/test")),
    # An option is the program's named last before it, the project's or not.
    ("README.md", "`tools/test` runs the release job's lines, where `gh` gets `--clobber`.",
     None),
    ("README.md", "`.ci/release-notes` prints a tag's notes, or with\n`--tags` every tag.",
     (2, ".ci/release-notes")),
]
