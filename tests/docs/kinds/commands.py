"""Commands a code span or a block gives: presets, trees and generators of
CMakePresets.json, the clang-format of the lint test, the options and arguments
the project's own tools take, and those it gives gh and VsDevCmd.bat."""
import re

import source_facts
from document import PLACEHOLDER, hold, quoted_commands
from presets import Presets

# Programs not the project's whose options a sentence may give after one of
# the project's tools (gh and VsDevCmd.bat are CALLED's).
OTHER_PROGRAMS = {"git", "cmake", "ctest", "ninja", "sudo", "apt-get", "npx", "wine", "taskset",
                  "clang-format", "vswhere", "cmd", "sha256sum", "certutil"}

# Programs the project calls, whose options a document gives: held to that call.
CALLED = {"gh": "the release job's gh commands (.github/workflows/ci.yml)",
          "VsDevCmd.bat": ".ci/vs-environment's call of VsDevCmd.bat (ARGS)"}
OPTION = re.compile(r"--?\w[\w-]*(?:=\S+)?")


def check_called(doc, line, words, facts):
    """A program the project calls, with options: as the project calls it (CALLED)."""
    program, words = words[0], words[1:]
    options = [w for w in words if OPTION.fullmatch(w)]
    if program == "VsDevCmd.bat":
        passed, what = facts.vsdevcmd_args, program
    else:
        sub = " ".join([w for w in words if not OPTION.fullmatch(w)][:2])
        if sub:
            hold(doc, line, "the release job runs gh %s" % sub, sub in facts.gh_options,
                 CALLED[program], sorted(facts.gh_options))
        passed = facts.gh_options.get(sub) if sub else set().union(*facts.gh_options.values())
        what = " ".join([program] + sub.split())
    for option in options:
        hold(doc, line, "%s gets %s" % (what, option), option in (passed or ()), CALLED[program],
             sorted(passed or ()), "give the options as the project passes them")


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
                 span in visible["configurePresets"] or span in visible["buildPresets"], presets,
                 do="name a configure or build preset of CMakePresets.json")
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
            words = span.split()
            if re.fullmatch(r"(?:tools|\.ci)/[\w-]+", span) and span in facts.scripts:
                program = span
            elif words[0] in CALLED:
                program = words[0]
                check_called(doc, line, words, facts)
            elif program in CALLED and all(OPTION.fullmatch(w) for w in words):
                check_called(doc, line, [program] + words, facts)
            elif span in OTHER_PROGRAMS:
                program = None
            elif re.fullmatch(r"--[\w-]+(?:=\S+)?", span) and program in facts.scripts:
                hold(doc, line, "%s passes %s" % (program, span),
                     span in facts.scripts[program], program,
                     do="give the option as the tool passes it")
    for text, line in doc.blocks_lines("sh", "bat"):
        if text.split()[0] in CALLED:
            check_called(doc, line, text.split(), facts)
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
    source = "the lint_clang_format test, as ctest lists it"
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

# The rows' own presets and tools, read as CMakePresets.json and the scripts are:
# a tree per preset (the DLLs' with their toolchain files), Visual Studio's with
# their generators, and what each tool reads of its arguments.
TREE = {"binaryDir": "${sourceDir}/build/${presetName}",
        "installDir": "${sourceDir}/build/${presetName}/Data"}
ROW_PRESETS = {
    "version": 5,
    "configurePresets": [
        dict(TREE, name="mingw", toolchainFile="${sourceDir}/cmake/mingw-i686.cmake"),
        dict(TREE, name="msvc", toolchainFile="${sourceDir}/cmake/clang-msvc-i686.cmake"),
        dict(TREE, name="unit"),
        dict(TREE, name="vs-x86", generator="Ninja Multi-Config"),
        dict(TREE, name="vs2022", generator="Visual Studio 17 2022",
             architecture={"value": "Win32"}),
        dict(TREE, name="vs2026", generator="Visual Studio 18 2026",
             architecture={"value": "Win32"})],
    "buildPresets": [{"name": "%s-%s" % (preset, config.lower()), "configurePreset": preset,
                      "configuration": config}
                     for preset in ("vs-x86", "vs2022", "vs2026")
                     for config in ("Debug", "Release", "RelWithDebInfo", "MinSizeRel")],
    "testPresets": [{"name": n, "configurePreset": n} for n in ("mingw", "msvc", "unit")]}
ROW_SCRIPTS = {
    "tools/build": "tools/deps build\ntools/preset mingw\n",
    "tools/test": 'for group in unit mingw; do\n  ctest --preset "$group" --no-tests=error\ndone\n',
    ".ci/release-notes": 'tag=${1:?usage: .ci/release-notes TAG | --tag}\n'
                         'if [ "$tag" = --tag ]; then echo v1.0.0; fi\n'
                         'awk -v tag="$tag" -f notes.awk CHANGELOG.md\n',
    ".ci/vs-environment": 'ARGS = ["-arch=x86", "-host_arch=amd64", "-no_logo"]\n'}
ROW_FACTS = dict(source_facts.preset_facts(Presets(data=ROW_PRESETS)),
                 **source_facts.script_facts(ROW_SCRIPTS))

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
    # A program the project calls gets the options the project gives it.
    ("README.md", "Start it with `VsDevCmd.bat -arch=x86 -host_arch=amd64`.", None),
    ("README.md", "Start it with `VsDevCmd.bat -arch=x64 -host_arch=amd64`.", (1, "ARGS")),
    ("README.md", "CI asks `VsDevCmd.bat` for the same\n(`-arch=x86 -host_arch=x86`).",
     (2, "vs-environment")),
    ("README.md", "It uploads again (`gh release upload --clobber`).", None),
    ("README.md", "It uploads again (`gh release upload --force`).", (1, "gh commands")),
    ("README.md", "It uploads again (`gh release push --clobber`).", (1, "gh commands")),
    ("README.md", "A stand-in `gh` refuses it without\n`--clobber`.", None),
    ("README.md", "```sh\ngh release upload v1.0.0 --clobber Merrowdyne-1.0.0.0.zip\n```", None),
    ("README.md", "```sh\ngh release upload v1.0.0 --force Merrowdyne-1.0.0.0.zip\n```",
     (2, "gh commands")),
    ("README.md", "A stand-in `gh` refuses it without\n`--overwrite`.", (2, "gh commands")),
]
