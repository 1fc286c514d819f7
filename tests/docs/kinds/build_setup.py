"""The build's set-up: generators and Visual Studio versions, optimisation
levels and the calling convention, the CMake a preset takes, CMake's stopping
messages, the presets' schema and the architecture of Visual Studio's prompts."""
import json
import re

from document import hold, hold_stated, release_tuple, shown
from source_facts import OPTIMISATION
from vs_environments import VS_ENVIRONMENT, environments, told_truly

CONVENTIONS = re.compile(r"^_*(cdecl|stdcall|fastcall|thiscall|vectorcall)$", re.I)
# What a sentence names when it speaks of the test programs, not the DLL.
TEST_PROGRAMS = re.compile(r"test (?:programs?|game|DLLs)|stand-in|harness|benchmark", re.I)


def check_visual_studio(doc, facts):
    """Generators, and a preset row's Visual Studio year and number: CMakePresets.json."""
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
    """A preset row's "N or later" CMake: cmake_minimum_required in CMakeLists.txt."""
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
    """Calling conventions and optimisation levels: host/skse.h and the build rules."""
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


def quoted_messages(doc, facts):
    """The code spans that start as one of CMake's stopping messages does."""
    return [(span, line) for span, line in doc.spans if len(span.split()) >= 6 and any(
        span.split()[:3] == m.split()[:3] for m in facts.messages)]


def check_message(doc, facts):
    """A quoted stopping message of CMake's, whole: CMakeLists.txt's message()."""
    for span, line in quoted_messages(doc, facts):
        hold(doc, line, "the message `%s ...`" % span[:50], span in facts.messages,
             "CMakeLists.txt's message(FATAL_ERROR)", facts.messages,
             "quote the message as CMake prints it")


def check_schema(doc, facts):
    """The presets' schema version, and the presets a user presets file names: CMakePresets.json."""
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


def check_environments(doc, facts):
    """The architecture of a Visual Studio prompt or environment a sentence
    names ("x86 Native Tools Command Prompt"): the one .ci/vs-environment
    enters; where the sentence says a configure there stops, or not to use it,
    one the 64-bit stop of CMakeLists.txt refuses (tests/vs_environments.py)."""
    # A table cell is a sentence of its own.
    for text, first in doc.texts + [(cell, line) for cells, line in doc.rows() for cell in cells]:
        for name, arch, refusing, at in environments(text):
            line = first + text.count("\n", 0, at)
            told = told_truly(arch, refusing, facts.vs_arch, facts.refused_archs)
            if refusing:
                hold(doc, line, "a configure in the %s stops" % name,
                     told, "the 64-bit stop of CMakeLists.txt",
                     "it refuses %s" % ", ".join(sorted(facts.refused_archs)),
                     "say a configure stops only in a prompt of an architecture the stop refuses")
            else:
                hold(doc, line, "the %s is the environment %s enters" % (name, VS_ENVIRONMENT),
                     told, "%s's VsDevCmd.bat -arch= (ARGS)" % VS_ENVIRONMENT,
                     facts.vs_arch, "name the prompt of the architecture the step enters")


def check_size_message_stated(documents, facts):
    """Some document quotes the message a 64-bit configure stops at, whole."""
    hold_stated("the documents quote the message a 64-bit configure stops at",
                ["%s:%d" % (doc.name, line) for doc in documents
                 for span, line in quoted_messages(doc, facts) if span == facts.size_message],
                "CMakeLists.txt's message(FATAL_ERROR), tests/cmake_messages.py",
                "no code span is the message `%s`" % facts.size_message,
                "quote the message whole in a code span where the documents tell of a 64-bit"
                " configure")


CHECKS = [check_visual_studio, check_flags, check_cmake_versions, check_message, check_schema,
          check_environments]
# Facts some document must state, held across all of them.
STATED = [check_size_message_stated]

# The rows' own build rules: what cmake/plugin.cmake, tests/harness/CMakeLists.txt,
# host/skse.h and CMakeLists.txt give, as the rows state them, among them the
# architectures the 64-bit stop refuses (the one the environment's step enters is
# the rows' .ci/vs-environment's, in kinds/commands.py).
SIZE_MESSAGE = ("Merrowdyne.dll is a 32-bit (Win32) DLL for the 32-bit game; configure for"
                " Win32")
ROW_FACTS = {"optimisation": {"/O1", "/Od", "-Os"}, "config_optimisation": {"Debug": "/Od",
                                                                            "*": "/O1"},
             "test_optimisation": {"-O2"}, "convention": "cdecl", "cmake_minimum": (3, 25),
             "messages": [SIZE_MESSAGE, "Merrowdyne.dll is built for Windows alone"],
             "size_message": SIZE_MESSAGE, "refused_archs": {"x64", "arm64"}}

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Optimisation levels: the test programs' and the DLL's apart.
    ("CONTRIBUTING.md", "The test programs are built with `-O2`.", None),
    ("CONTRIBUTING.md", "The DLL is built with `-O2`.", (1, "cmake/plugin.cmake")),
    ("CONTRIBUTING.md", "The DLL is built with `-Os` and the test programs with `-O2`.", None),
    ("CONTRIBUTING.md", "The test programs are built with `-O2` and the DLL with `-O2`.",
     (1, "cmake/plugin.cmake")),
    ("README.md", "| preset | CMake |\n| --- | --- |\n| `vs2022` | 3.25 or later |\n"
     "| `vs2026` | 4.2 or later |", None),
    ("README.md", "| preset | CMake |\n| --- | --- |\n| `vs2022` | 3.20 or later |",
     (3, "cmake_minimum_required")),
    ("README.md", "The generator is `Visual Studio 17\n2022`.", None),
    ("README.md", "The generator is `Visual Studio 16 2019`.", (1, "CMakePresets.json")),
    ("README.md", "It exports `SKSEPlugin_Load` (`cdecl`).", None),
    ("README.md", "It exports `SKSEPlugin_Load` (`stdcall`).", (1, "HOST_CALL")),
    ("README.md", "| configuration | what |\n| --- | --- |\n| Release | small (`/O1`) |", None),
    ("README.md", "| configuration | what |\n| --- | --- |\n| Release | unoptimised (`/Od`) |",
     (3, "cmake/plugin.cmake")),
    ("README.md", "`CMakePresets.json` is schema version 5.", None),
    ("README.md", "`CMakePresets.json` is schema version 6.", (1, "CMakePresets.json")),
    ("README.md", "```json\n{\"version\": 5, \"configurePresets\": [{\"name\": \"my-game\",\n"
     "\"inherits\": \"vs-x87\"}]}\n```", (1, "CMakePresets.json")),
    ("README.md", "It stops with `Merrowdyne.dll is a 32-bit (Win32) DLL for the game`.",
     (1, "message(FATAL_ERROR)")),
    # A prompt to configure in is of the architecture the environment's step enters.
    ("docs/building-on-windows.md", "Run it in the \"x86 Native Tools Command Prompt\".", None),
    ("docs/building-on-windows.md", "Run it in the \"x64 Native Tools Command Prompt\".",
     (1, ".ci/vs-environment")),
    ("README.md", "`vs-x86` needs the x86 build environment: the\nx64 Native Tools Command Prompt.",
     (2, ".ci/vs-environment")),
    ("README.md", "Or an x64_x86 Cross Tools Command Prompt (x64 tools, x86 code).", None),
    ("README.md", "Or an x86_x64 Cross Tools Command Prompt.", (1, ".ci/vs-environment")),
    ("CONTRIBUTING.md",
     "| prompt | for |\n| --- | --- |\n| x64 Developer Command Prompt | `vs-x86` |",
     (3, ".ci/vs-environment")),
    ("README.md", "On the command line, run it in an x86 Developer PowerShell.", None),
    ("README.md", "On the command line, run it in an x64 Developer PowerShell.",
     (1, ".ci/vs-environment")),
    ("README.md", "Or in a 32-bit Developer Command Prompt.", None),
    ("README.md", "Or in a 64-bit Developer Command Prompt.", (1, ".ci/vs-environment")),
    # One the sentence says a configure stops in, or not to use, is one the stop refuses.
    ("README.md", "Start VS Code from an x86 prompt, not an x64 prompt.", None),
    ("README.md", "Don't start VS Code from an x64 prompt.", None),
    ("README.md", "Started from an x64 Developer Command Prompt, it keeps that prompt's x64\n"
     "`cl.exe`, and the configure stops at the 64-bit check.", None),
    ("README.md", "In an x86 Developer Command Prompt the configure stops at once.",
     (1, "64-bit stop")),
    ("README.md", "Never start it from an x86 prompt.", (1, "64-bit stop")),
    # The 64-bit message is held wherever it is quoted, on whichever page.
    ("docs/windows.md", "A 64-bit configure stops with `Merrowdyne.dll is a 32-bit (Win32) DLL"
     "\nfor the 32-bit game; configure for Win32`.", None),
    ("docs/windows.md", "A 64-bit configure stops with `Merrowdyne.dll is a 32-bit (Win32) DLL"
     "\nfor the 32-bit game; configure for x86`.", (1, "message(FATAL_ERROR)")),
]
