"""The facts the documents are held to that the source tree states: the host's
log formats, the presets, the workflow (through tests/workflow_model.py), the
build rules, the test groups, the release tag, the figures with a source (the
message types, the entry's ret, the zip's time without git), the source's
paths, headings and names, and the outside world's names (OUTSIDE_NAMES);
read from the files or asked of the source's own readers (.ci/release-notes,
tests/harness/promise.sh).
"""
import glob
import io
import os
import re
import subprocess
import sys
import tokenize

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import workflow_model  # noqa: E402
from document import Document, release_tuple  # noqa: E402
from groups import test_groups  # noqa: E402
from presets import Presets  # noqa: E402
from vs_environments import VS_ENVIRONMENT, entered, refused, vsdevcmd_args  # noqa: E402

# The interface of tests/harness/host_log.h.
LOG_FORMAT = re.compile(r'constexpr char (kLog\w+)\[\] = "((?:[^"\\]|\\.)*)";')
CONVERSION = re.compile(r"%(?:s|u|lu|d|08X|08lX)")
OPTIMISATION = re.compile(r"^(?:/O[a-z0-9]+|-O[a-z0-9]*)$")

SCENARIOS = "the runs of tests/harness/scenarios.h"
PACK = "cmake/pack.cmake"
HOST_LOG = "tests/harness/host_log.h"
CHECK_DLL = "tests/contract/check_dll.py"
STAND_IN = "tests/harness/stand_in.h"
MESSAGE_TYPES = ("affinity/affinity.h", STAND_IN)
RUN_GAME = "tests/harness/run_game.sh"
RELEASE_NOTES = ".ci/release-notes"
WORKFLOW = ".github/workflows/ci.yml"


def host_formats(found):
    """The stand-in host's line formats, [(name, its C string's text)] as host_log.h
    declares them (LOG_FORMAT), as regular expressions."""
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


def log_facts(found):
    """The host's line formats, [(name, its C string's text)]: as regular
    expressions, as patterns, as a document quotes them and as the lines start."""
    formats = host_formats(found)
    return dict(formats=formats, log_forms=log_forms(formats), log_starts=log_starts(formats),
                log_shown=log_shown(formats))


def log_forms(formats):
    """Each line format as a pattern, "*" for each of its fields."""
    return [CONVERSION.sub("*", form.replace("*", "?")) for form, _ in formats.values()]


def log_shown(formats):
    """Each line format as a document quotes it, "..." for each field."""
    return [re.sub(r"(?:\.\.\.)+", "...", CONVERSION.sub("...", text))
            for text, _ in formats.values()]


def log_starts(formats):
    """How each line format starts, "*" after it for the rest: its text up to
    its first field, and where that is one word ("plugin "), up to the next."""
    found = []
    for form in log_forms(formats):
        head, star, rest = form.partition("*")
        if star and len(head.split()) == 1:
            head += star + rest.split("*")[0]
        found.append(head + "*")
    return found


def cmake_messages(source):
    """The configure's stopping messages (the 64-bit one among them), each with
    its arguments joined, as CMake prints it (tests/cmake_messages.py)."""
    from cmake_messages import stopping_messages
    return [message for _, message in stopping_messages(os.path.join(source, "CMakeLists.txt"))]


def size_message(source):
    """The message a 64-bit configure stops at (tests/cmake_messages.py), or None."""
    from cmake_messages import size_message as message
    return message(os.path.join(source, "CMakeLists.txt"))


def epoch_rule(source):
    """(the variable cmake/pack.cmake reads SOURCE_DATE_EPOCH into, the if()
    conditions of the message that stops the pack over it, that message), or Nones."""
    from cmake_messages import stopping_messages
    path = os.path.join(source, PACK)
    with open(path) as f:
        m = re.search(r'set\((\w+) "\$ENV\{SOURCE_DATE_EPOCH\}"\)', f.read())
    for conditions, message in stopping_messages(path) if m else []:
        if any(re.search(r"\b%s\b" % m.group(1), c) for c in conditions):
            return m.group(1), conditions, message
    return None, None, None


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


def promise(source):
    """(the load mask the tests promise, the processor a load runs on), from
    tests/harness/promise.h as its one reader, tests/harness/promise.sh, prints
    them; Nones when it names none."""
    run = subprocess.run([os.path.join(source, "tests/harness/promise.sh")],
                         capture_output=True, text=True)
    if run.returncode != 0:
        return None, None
    mask, processor = run.stdout.split()[:2]
    return int(mask, 16), int(processor)


def message_types(source):
    """{"PreLoadGame": {2}, ...}: the message types by name, as the handler
    (affinity/affinity.h) and the stand-in host (tests/harness/stand_in.h) number them."""
    found = {}
    for path in MESSAGE_TYPES:
        with open(os.path.join(source, path)) as f:
            for name, value in re.findall(r"\bk(?:Message_|Msg)(\w+) = (\d+)[;,]", f.read()):
                found.setdefault(name, set()).add(int(value))
    return found


def entry_ret(source):
    """The operand the contract check wants the library entry's ret to pop
    (tests/contract/check_dll.py), or None."""
    with open(os.path.join(source, CHECK_DLL)) as f:
        m = re.search(r'\bret in \("ret \$0x([0-9a-fA-F]+)"', f.read())
    return int(m.group(1), 16) if m else None


def zip_epoch(source, epoch_variable):
    """The time cmake/pack.cmake gives the zip's entries when it has no other
    (no SOURCE_DATE_EPOCH, no git), in seconds, or None."""
    with open(os.path.join(source, PACK)) as f:
        m = re.search(r"\bset\(%s (\d+)\)" % epoch_variable, f.read()) if epoch_variable else None
    return int(m.group(1)) if m else None


def contracts(workflow):
    """{"Release": {"link"}, "Debug": {"basic"}, ...}: the contract each
    configuration's DLL is checked with in the workflow's steps."""
    found = {}
    for job in workflow.get("jobs", {}).values():
        for step in job.get("steps") or []:
            for kind, config in re.findall(r"check_dll\.py (?:--contract (\w+)|--basic)\b"
                                           r"[^\n]*?[/\\](\w+)[/\\]Merrowdyne\.dll",
                                           str(step.get("run", ""))):
                found.setdefault(config, set()).add(kind or "basic")
    return found


def default_configs(presets, names):
    """{preset: configuration} of each multi-config preset: what `cmake --build`
    builds with no --config. Ninja Multi-Config builds CMAKE_DEFAULT_BUILD_TYPE, else
    the first of CMAKE_CONFIGURATION_TYPES
    (https://cmake.org/cmake/help/latest/variable/CMAKE_DEFAULT_BUILD_TYPE.html); CMake
    builds a Visual Studio solution's Debug when given no --config
    (https://gitlab.kitware.com/cmake/cmake/-/merge_requests/4323)."""
    found = {}
    for name in names:
        generator = presets.field("configurePresets", name, "generator") or ""
        if generator != "Ninja Multi-Config" and not generator.startswith("Visual Studio"):
            continue
        types = presets.configuration_types(name)
        default = presets.cache(name, "CMAKE_DEFAULT_BUILD_TYPE")
        if generator != "Ninja Multi-Config":
            default = None
        found[name] = default or (types[0] if types else "Debug")
    return found


def runners(workflow):
    """(runner labels, container images, the matrix rows that name a runner):
    each job once for each matrix combination, as GitHub crosses the axes."""
    labels, images, rows = set(), set(), []
    for job in workflow.get("jobs", {}).values():
        for combination in workflow_model.combinations(job):
            context = {"matrix": combination}
            for key, into in (("runs-on", labels), ("container", images)):
                value = job.get(key)
                if isinstance(value, str) and workflow_model.substitute(value, context):
                    into.add(workflow_model.substitute(value, context))
            runner = job.get("runs-on")
            if isinstance(runner, str) and "matrix." in runner:
                rows.append(dict(combination, runner=workflow_model.substitute(runner, context)))
    return labels, images, rows


def checksums(workflow):
    """(tool, file) of the checksum step: the file a step writes a *sum's output to,
    in whichever of a shell's ways (>SHA256SUMS, | tee SHA256SUMS)."""
    for job in workflow.get("jobs", {}).values():
        for step in job.get("steps") or []:
            for command, written in workflow_model.writes(str(step.get("run", ""))):
                tool = (command.split() or [""])[0]
                if re.fullmatch(r"\w+sum", tool):
                    return tool, written
    return None, None


def published_runs(workflow):
    """The runs whose upload a later job downloads, each by its container image,
    or its runner where it has none (debian:12)."""
    found = set()
    for name, combo in workflow_model.downloaded_runs(workflow):
        job = workflow["jobs"][name]
        where = job.get("container") or job.get("runs-on", "")
        if isinstance(where, dict):
            where = where.get("image", "")
        found.add(workflow_model.substitute(where, {"matrix": combo}))
    return found


def gh_options(workflow):
    """{"release upload": {"--clobber"}, ...}: each gh command of the release
    job's steps, by its subcommand, with the options it passes."""
    found = {}
    for step in workflow.get("jobs", {}).get("release", {}).get("steps") or []:
        text = str(step.get("run", "")).replace("\\\n", " ")
        for m in re.finditer(r"\bgh (\w+) (\w+)([^\n]*)", text):
            found.setdefault("%s %s" % m.group(1, 2), set()).update(
                re.findall(r"(?<!\S)(--[\w-]+)", m.group(3)))
    return found


def script_facts(found):
    """The tools' texts by path, the options .ci/vs-environment gives VsDevCmd.bat
    and the architecture it enters, and the CHANGELOG .ci/release-notes reads."""
    vs_args = vsdevcmd_args(found.get(VS_ENVIRONMENT, ""))
    return dict(scripts=found, vsdevcmd_args=vs_args, vs_arch=entered(vs_args),
                changelog=changelog(found))


def changelog(found):
    """The Markdown file, from the source's top, that .ci/release-notes takes the
    release notes from (CHANGELOG.md), or None."""
    code = "\n".join(line for line in found.get(RELEASE_NOTES, "").split("\n")
                     if not line.lstrip().startswith("#"))
    m = re.search(r"(?<![\w./-])([\w./-]+\.md)\b", code)
    return m.group(1) if m else None


def preset_facts(presets):
    """What the presets give: their schema, configure presets, trees, install
    folders, generators, platforms and build configurations."""
    configure = presets.names("configurePresets")
    return dict(
        presets=presets, schema=presets.version, configure=configure,
        binary_dirs={n: presets.binary_dir(n) for n in configure},
        install_dirs={n: (presets.field("configurePresets", n, "installDir") or "").replace(
            "${sourceDir}/", "").replace("${presetName}", n) for n in configure},
        generators={n: presets.field("configurePresets", n, "generator") for n in configure},
        toolchains={n: os.path.basename(presets.field("configurePresets", n, "toolchainFile")
                                        or "") for n in configure},
        platforms={n: (presets.field("configurePresets", n, "architecture") or {}).get("value")
                   for n in configure},
        configurations={presets.field("buildPresets", n, "configuration")
                        for n in presets.names("buildPresets")} - {None})


def release_tag(source):
    """The tag the project's version is released under, as the release job's own
    script names it (.ci/release-notes --tag), or None."""
    run = subprocess.run([os.path.join(source, ".ci/release-notes"), "--tag"],
                         capture_output=True, text=True, check=False)
    return run.stdout.strip() if run.returncode == 0 else None


def cmake_minimum(source):
    """cmake_minimum_required's version in CMakeLists.txt."""
    with open(os.path.join(source, "CMakeLists.txt")) as f:
        m = re.search(r"cmake_minimum_required\(VERSION (\d+\.\d+)", f.read())
    return release_tuple(m.group(1)) if m else (0,)


def cmake_commands(source):
    """CMake's own commands (set_tests_properties), as this host's cmake lists
    them, and those the project's CMake files call (gtest_discover_tests,
    their own functions): no test names."""
    found = set(subprocess.run(["cmake", "--help-command-list"], check=True,
                               capture_output=True, text=True).stdout.split())
    for path in cmake_files(source):
        with open(path) as f:
            found |= set(re.findall(r"^\s*(\w+)\s*\(", f.read(), re.M))
    return found


def bench_defaults(source):
    """The benchmark's rounds and pairs per round when tools/bench gives it none."""
    with open(os.path.join(source, "bench/handler_bench.cpp")) as f:
        text = f.read()
    found = [re.search(r"argc > %d \? atoi\(argv\[%d\]\) : (\d+);" % (n, n), text)
             for n in (1, 2)]
    return tuple(int(m.group(1)) if m else None for m in found)


def footprint_goal(source):
    """The size bench/footprint.py reports each DLL against, in bytes, or None."""
    with open(os.path.join(source, "bench/footprint.py")) as f:
        m = re.search(r"^GOAL = (\d+)$", f.read(), re.M)
    return int(m.group(1)) if m else None


def source_files(source):
    """The project's files, build/ (trees, the Wine prefix) and dot folders left out."""
    for folder, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not (folder == source and d == "build")
                   and not d.startswith(".")]
        for name in files:
            yield os.path.join(folder, name)


def source_paths(source):
    """Every file and folder (with its "/") of the source, relative to it, build/
    and .git left out."""
    found = set()
    for folder, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not (folder == source and d == "build") and d != ".git"]
        at = os.path.relpath(folder, source)
        prefix = "" if at == "." else at + "/"
        found |= {prefix + d + "/" for d in dirs} | {prefix + f for f in files}
    return found


def anchors(source, paths):
    """The anchors GitHub makes of each Markdown file's headings, by its path."""
    return {path: Document(os.path.join(source, path)).anchors
            for path in paths if path.endswith(".md")}


def scripts(source):
    """The text of each of the project's tools (tools/*, .ci/*) and of the
    scenarios' runner, by its path."""
    found = {}
    for path in glob.glob(os.path.join(source, "tools", "*")) + glob.glob(
            os.path.join(source, ".ci", "*")) + [os.path.join(source, RUN_GAME)]:
        if os.path.isfile(path):
            with open(path) as f:
                found[os.path.relpath(path, source)] = f.read()
    return found


def cmake_scripts(source):
    """The words of each CMake script (a .cmake file), by its path: what a
    `cmake -D<name>=... -P <script>` may set."""
    return {os.path.relpath(f, source): set(re.findall(r"\w+", open(f).read()))
            for f in cmake_files(source) if f.endswith(".cmake")}


def cmake_files(source):
    """The project's CMake files."""
    return sorted(f for f in source_files(source)
                  if os.path.basename(f) == "CMakeLists.txt" or f.endswith(".cmake"))


# --- The names the source has, for the rule that a code span names something real.

# A word of code: an identifier, with the hyphens and dots of a name (vs-x86-debug).
WORD = re.compile(r"[A-Za-z_]\w*(?:[-.]\w+)*")
C_FAMILY = (".cpp", ".h", ".c", ".in", ".def", ".rc")
# C++'s words after which a name is used, not declared (return Foo(x)).
NOT_A_TYPE = {"return", "else", "case", "goto", "throw", "delete", "new", "sizeof", "do",
              "co_return", "typedef", "operator"}
# A C++ declaration: a name after a type (int kAlone, Foo& Bar(), ::Bar) or a keyword that
# names one (struct, enum, #define).
C_DECLARED = re.compile(r"(?:#\s*define\s+|\b(?:struct|class|enum(?:\s+class)?|union|namespace)"
                        r"\s+|(?:(\w+)|[\w>\]][*&]+)\s+[*&]*|::)([A-Za-z_]\w*)\b(?=\s*[(\[=;{,:)])")
# A macro is defined whatever follows its name (#define HOST_CALL __cdecl).
C_MACRO = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)", re.M)
C_ENUM = re.compile(r"\benum\s+(?:class\s+)?\w*\s*(?::\s*\w+\s*)?\{([^}]*)\}")
SH_DEFINED = re.compile(r"^\s*(?:function\s+)?(\w+)\s*\(\)|(?:^|[\s;(])(?:export\s+|local\s+|"
                        r"readonly\s+|declare\s+(?:-\w+\s+)*)?([A-Za-z_]\w*)=|\bfor\s+(\w+)\s+in\b"
                        r"|\bread\s+(?:-\w+\s+)*(\w+)|\$\{?([A-Za-z_]\w*)", re.M)
PY_DEFINED = re.compile(r"^\s*(?:def|class)\s+(\w+)|^\s*([\w, ]+?)\s*(?::[^=\n]+)?=(?!=)"
                        r"|^\s*(?:from\s+\S+\s+)?import\s+([\w, ]+)|\bfor\s+([\w, ]+?)\s+in\b"
                        r"|[\"']([A-Z][A-Z0-9_]{2,})[\"']", re.M)


def language(path):
    """What a source file is written in: by its name, or by its first line."""
    name = os.path.basename(path)
    if name == "CMakeLists.txt" or name.endswith(".cmake"):
        return "cmake"
    for ends, lang in ((C_FAMILY, "c"), ((".py",), "python"), ((".sh",), "sh"),
                       ((".yml", ".yaml"), "yaml"), ((".json",), "json")):
        if name.endswith(ends):
            return lang
    try:
        with open(path) as f:
            first = f.readline()
    except (UnicodeDecodeError, OSError):
        return None
    if first.startswith("#!"):
        return "python" if "python" in first else "sh" if re.search(r"\b(?:ba)?sh\b", first) \
            else None
    return None


def without_comments(text, lang):
    """A file's code: its comments left out (a Python file's strings too, but one-word ones)."""
    if lang == "c":
        return re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
    if lang == "python":
        kept = []
        try:
            for token in tokenize.generate_tokens(io.StringIO(text).readline):
                if token.type == tokenize.NAME or token.type == tokenize.OP:
                    kept.append(token.string)
                elif token.type == tokenize.STRING and re.fullmatch(r"[rbuf]*(['\"])[\w.:/=-]+\1",
                                                                    token.string):
                    kept.append(token.string)
                elif token.type == tokenize.NEWLINE:
                    kept.append("\n")
        except (tokenize.TokenError, IndentationError, SyntaxError):
            pass
        return " ".join(kept)
    return re.sub(r"(?:^|(?<=\s))#[^\n]*", " ", text)


def defined_names(code, lang):
    """The names a file's code defines: C++'s declarations, a script's functions and variables
    (its environment's, read or set, among them); every word of a CMake, YAML or JSON file."""
    if lang == "c":
        found = {m.group(2) for m in C_DECLARED.finditer(code) if m.group(1) not in NOT_A_TYPE}
        found |= set(C_MACRO.findall(code))
        for body in C_ENUM.findall(code):
            found |= set(re.findall(r"(?:^|,)\s*([A-Za-z_]\w*)", body))
        return found
    regex = {"sh": SH_DEFINED, "python": PY_DEFINED}.get(lang)
    if regex is None:
        return set(WORD.findall(code))
    return {name for m in regex.finditer(code) for group in m.groups() if group
            for name in re.findall(r"\w+", group)}


def source_names(source):
    """(every word of the source's code, {file: the names it defines}, the options its
    files name (-x, --xy, /Xy), the folders and files of the Windows paths of its C++):
    the C++, CMake, scripts, workflow and presets. The documents are no source of names,
    and neither are the strings of a Python file, its small documents among them."""
    words, defined, options, folders = set(), {}, set(), set()
    for path in sorted(source_paths(source)):
        full = os.path.join(source, path)
        if path.endswith("/"):
            continue
        lang = language(full)
        try:
            with open(full, encoding="utf-8") as f:
                text = f.read()
        except (UnicodeDecodeError, OSError):
            continue
        if path.endswith(".md"):
            defined[path] = set(WORD.findall(text))  # what a document has in it, no more
            continue
        options |= set(re.findall(r"(?<![\w/.-])(?:--?|/)[A-Za-z][\w+-]*", text))
        if lang is None:
            continue
        code = without_comments(text, lang)
        if lang == "c":
            # The Windows paths the C++ writes ("%sData\\SKSE\\Plugins\\"), by their parts.
            for written in re.findall(r"(?:%s)?((?:[\w .-]+\\\\)+[\w .-]*)", code):
                folders |= {p for p in written.split("\\\\") if p}
        # A printf field is no part of a word: "%sskse.log" names skse.log.
        found = set(WORD.findall(re.sub(r"%[-\d.]*l*[a-zA-Z]", " ", code)))
        # A Python file's one-word strings are names its code takes (os.environ["STAND_IN_GH"]).
        found |= {w for s in re.findall(r"(['\"])([\w.:/=-]+)\1", code) if lang == "python"
                  for w in WORD.findall(s[1])}
        words |= found | {part for w in found for part in re.split(r"[-.]", w) if part}
        defined[path] = defined_names(code, lang)
    return words, defined, options, folders


OUTSIDE_NAMES = "tests/docs/outside_names.txt"


def outside_names(source):
    """The outside world's names the documents may give, one a line: "name | what it is"."""
    with open(os.path.join(source, OUTSIDE_NAMES)) as f:
        return {line.split(" | ")[0].strip() for line in f
                if line.strip() and not line.startswith("#")}


def cmake_names():
    """CMake's own variables and properties, as this host's cmake lists them."""
    found = set()
    for kind in ("variable", "property"):
        run = subprocess.run(["cmake", "--help-%s-list" % kind], check=True,
                             capture_output=True, text=True)
        found |= set(run.stdout.split())
    # CMAKE_<LANG>_COMPILER for each language, a variable of every configuration.
    for name in list(found):
        for lang in ("C", "CXX", "RC", "ASM"):
            found.add(name.replace("<LANG>", lang))
        for config in ("DEBUG", "RELEASE", "MINSIZEREL", "RELWITHDEBINFO"):
            found.add(name.replace("<CONFIG>", config))
    return found


def documents_folder(source):
    """The folders below the stand-in's Documents folder (tests/harness/stand_in.h): the
    game's own (My Games, Skyrim) and its saves folder, where the real host's SKSE folder is."""
    with open(os.path.join(source, STAND_IN)) as f:
        text = f.read()
    folder = re.search(r'kDocumentsFolder\[\] = "(\w[^"\\]*)\\\\";', text)
    saves = re.search(r'snprintf\(path, MAX_PATH, "%s((?:[^"\\%]+\\\\)+)\\\\', text)
    if not folder or not saves:
        return None, []
    return folder.group(1), [p for p in saves.group(1).split("\\\\") if p]


def workflow_facts(workflow):
    """The facts of the workflow the documents are held to, by name."""
    labels, images, matrix = runners(workflow)
    sum_tool, sum_file = checksums(workflow)
    return dict(labels=labels, images=images, matrix=matrix, sum_tool=sum_tool,
                sum_file=sum_file, published=published_runs(workflow),
                gh_options=gh_options(workflow))


def read(source):
    """Every fact of the source the document checks hold, by name."""
    with open(os.path.join(source, HOST_LOG)) as f:
        logs = log_facts(LOG_FORMAT.findall(f.read()))
    presets = Presets(os.path.join(source, "CMakePresets.json"))
    workflow = workflow_model.load(os.path.join(source, WORKFLOW))
    flags, config_optimisation = optimisation(source)
    test_folders, group_trees = test_groups(source)
    paths = source_paths(source)
    configure = presets.names("configurePresets")
    load_mask, load_processor = promise(source)
    epoch = epoch_rule(source)
    code_words, defined, option_words, windows_folders = source_names(source)
    documents, saves = documents_folder(source)
    return dict(
        code_words=code_words, defined=defined, option_words=option_words,
        windows_folders=windows_folders,
        cmake_names=cmake_names(), outside_names=outside_names(source), documents=documents,
        saves_folder=saves,
        source=source, tag=release_tag(source), messages=cmake_messages(source),
        size_message=size_message(source),
        cmake_commands=cmake_commands(source), convention=host_call(source),
        cmake_minimum=cmake_minimum(source),
        epoch_rule=epoch, zip_epoch=zip_epoch(source, epoch[0]),
        load_mask=load_mask, load_processor=load_processor, optimisation=flags,
        message_types=message_types(source), entry_ret=entry_ret(source),
        contracts=contracts(workflow), default_configs=default_configs(presets, configure),
        config_optimisation=config_optimisation, test_optimisation=test_optimisation(source),
        rounds=bench_defaults(source), footprint_goal=footprint_goal(source), source_paths=paths, anchors=anchors(source, paths),
        cmake_scripts=cmake_scripts(source), test_folders=test_folders, group_trees=group_trees,
        **logs, **preset_facts(presets), **script_facts(scripts(source)),
        refused_archs=refused(source),
        **workflow_facts(workflow))
