"""Install paths: an install prefix stands for Data, a build path is where the
build lays out its files, the release zip's name is the build's; where a player
puts the zip, and what an uninstall deletes."""
import glob
import os
import re

from document import PLACEHOLDER, VERSION_PATTERN, hold, quoted_commands
from source_facts import SCENARIOS


def stands_for_data(prefix):
    """Whether a folder is where the game reads its Data: a Data folder, or a
    mod manager's mod folder (...\\mods\\<mod>), whose root stands for Data."""
    parts = [p for p in re.split(r"[\\/]", prefix.strip('"')) if p]
    # A mod's own folder is the Data folder: a Data inside it is Data\Data.
    return len(parts) >= 2 and parts[-2] == "mods" or bool(parts) and parts[-1] == "Data" and (
        len(parts) < 3 or parts[-3] != "mods")


def check_prefixes(doc, facts):
    """An install prefix stands for Data: the install rules' layout, as the zip holds it."""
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
             "a mod manager's mod folder (...\\mods\\<mod>) stands for Data itself" if re.search(
                 r"[\\/]mods[\\/]", prefix) else
             "a prefix whose last folder is neither Data nor a mod folder (...\\mods\\<mod>)",
             "give the game's Data folder or a mod manager's mod folder")


def check_zip_names(doc, facts):
    """The release zip's name: the build's zip, or in the CHANGELOG its entry's version."""
    stem, _, rest = facts.zip_name.partition(facts.args.version)
    pattern = stem + VERSION_PATTERN + rest
    source = "the build's release zip (cmake/plugin.cmake, project() in CMakeLists.txt)"
    for m in re.finditer(r"%s[^\s`*)\\/]*?%s" % (re.escape(stem), re.escape(rest)), doc.text):
        name, line = m.group(0), doc.line(m.start())
        if "*" in name:
            continue
        section = doc.section(line) if doc.name == facts.changelog else None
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
    """Paths of the build and the plugin: the trees built here and the zip's files."""
    zip_name = facts.zip_name
    entry = next((f for f in facts.zip_files if f.endswith(".dll")), "")
    words = [(w, line) for text, line in quoted_commands(doc, facts) for w in text.split()]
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
                named = any(tree in facts.scripts.get(p, "")
                            for p in ("tools/deps", "tests/harness/run_game.sh"))
                hold(doc, line, "%s is what the tools write" % span, named,
                     "tools/deps, tests/harness/run_game.sh")
                continue
            preset = next((n for n, d in facts.binary_dirs.items() if d == tree), None)
            hold(doc, line, "%s lies in a preset's tree" % span, preset is not None,
                 "CMakePresets.json", sorted(facts.binary_dirs.values()))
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
                shapes = ["", "...", "package/", "<configuration>/Merrowdyne.dll",
                          "package/<configuration>/", "package/<configuration>/" + zip_name]
                # Where `cmake --install` with no prefix puts the files: the preset's installDir.
                installs = facts.install_dirs.get(preset, "")
                into = installs[len(tree) + 1:] if installs.startswith(tree + "/") else None
                hold(doc, line, "%s is laid out as the build lays it out" % span,
                     rest in shapes or rest.rstrip("/") == into,
                     "cmake/plugin.cmake, and the preset's installDir (CMakePresets.json)",
                     "%s; the preset installs into %s" % (rest, installs))
        elif path.endswith(".dll") and "/" in path:
            hold(doc, line, "%s is where the plugin goes" % span,
                 path in (entry, "Data/" + entry), "the release zip's files", entry)
        elif zip_name[:-4] in path and "/" in path:
            # The folder that "Extract All" adds, the one wrong place the README shows.
            hold(doc, line, "%s is the zip's own folder" % span,
                 path.startswith("Data/%s/" % zip_name[:-4]), "the build's release zip",
                 zip_name)


# Where a sentence puts the zip's files: "into" after the zip, or "in", "to", "inside"
# after a verb that places it (drag the zip's folder in the game folder).
PLACES = re.compile(r"\b(?:(into)|in|to|inside)\b")
PLACING = re.compile(r"\b(?:drag|put|copy|move|unpack|extract|unzip|place|drop)\w*", re.I)
# A destination named again: "open Data and drag the zip's folder into it".
PRONOUN = re.compile(r"\s*(?:it|there|that folder|this folder|that one)\s*$")
FOLDER_NAMED = re.compile(r"`[^`]+`|\bData\b|\bgame folder\b|\bmod's folder\b")
# What an uninstall does with a path: the nearest of these words before it (or,
# with none, after it) says whether it deletes it ("delete x and leave y").
DELETES = re.compile(r"\b(?:(delet|remov|uninstall)\w*|leaves?|keeps?)\b", re.I)
NEGATED = re.compile(r"\b(?:not|never|n't|no need to)\s+(?:\w+\s+)?$", re.I)
# A folder of a mod's own folder (the mod's `SKSE` folder, `SKSE` of the mod) holds
# that mod's files alone: removing the mod takes it.
MODS_OWN = (re.compile(r"\bmod's\s+$"), re.compile(r"^(?:\s+folder)?\s+(?:of|from|in) the mod\b"))


def placed_into(sentence):
    """Each destination a sentence gives the zip's files: (the words after the
    preposition, as far as the clause goes)."""
    for m in PLACES.finditer(sentence):
        start = max(sentence.rfind(c, 0, m.start()) for c in ",;:(") + 1
        before = sentence[start:m.start()]
        into = re.split(r"[,;.)]", sentence[m.end():])[0]
        if not re.search(r"\bzip\b", before) or re.search(r"\bzip\b", into):
            continue
        if not m.group(1) and not PLACING.search(before):
            continue
        if PRONOUN.fullmatch(into):
            named = list(FOLDER_NAMED.finditer(sentence[:start]))
            into = " %s%s" % ("" if named[-1].group(0).startswith("`") else "the ",
                                named[-1].group(0)) if named else into
        if re.search(r"\bfolder\b|\bData\b|`", into):
            yield into


def deleted(sentence, spans):
    """The code spans a sentence deletes: those whose nearest word of deleting or
    keeping (before them, or after them if none is before) deletes, not negated."""
    cues = [(m.start(), bool(m.group(1)) and not NEGATED.search(sentence[:m.start()]))
            for m in DELETES.finditer(sentence)]
    at = 0
    for span in spans:
        at = sentence.find("`%s`" % span, at)
        before = [deletes for start, deletes in cues if start < at]
        after = [deletes for start, deletes in cues if start > at]
        mods_own = MODS_OWN[0].search(sentence[:at]) or MODS_OWN[1].search(
            sentence[at + len(span) + 2:])
        if (before or after) and (before[-1] if before else after[0]) and not mods_own:
            yield span
        at += len(span) + 2


def check_player_steps(doc, facts):
    """What a player does with the zip and its files: the zip, or its folder, goes
    into Data (or a mod's folder); an uninstall deletes the files the zip installs."""
    source = "the release zip's files, laid out by cmake/plugin.cmake's install rules"
    files = [f.replace("/", "\\") for f in facts.zip_files]
    folders = {f.split("\\")[0] for f in files if "\\" in f}
    for sentence, line, spans in doc.sentences():
        for into in placed_into(sentence):
            paths = re.findall(r"`([^`]+)`", into)
            named = bool(re.search(r"\bData\b", into)) and all(
                stands_for_data(p) or p == "Data" for p in paths)
            hold(doc, line, "the zip goes into%s" % into,
                 named or any(stands_for_data(p) for p in paths), source,
                 "its files are %s, laid out as the Data folder holds them" % ", ".join(files),
                 "put the zip's folders into the game's Data folder, or a mod manager's mod")
        for span in deleted(sentence, spans):
            path = span.replace("/", "\\")
            parts = [p for p in path.split("\\") if p]
            if not set(parts) & folders or " " in span:
                continue
            hold(doc, line, "deleting %s takes only the files the zip installs" % span,
                 any(path == f or path.endswith("\\" + f) for f in files), source,
                 "the zip installs %s" % ", ".join(files),
                 "name the file the zip installs: a folder holds other plugins' files too")


CHECKS = [check_prefixes, check_zip_names, check_build_paths, check_player_steps]

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # Paths: a placeholder stands for any one name.
    ("CONTRIBUTING.md", "Each scenario's log is\n`build/mingw/games/<name>/skse.log`.", None),
    ("CONTRIBUTING.md", "Each scenario's log is `build/mingw/games/<name>/skse.txt`.",
     (1, "game folders")),
    # Install prefixes: a Data folder or one mod's own folder.
    ("README.md", "Give the mod's folder as the prefix (for\n`...\\MO2\\mods\\Merrowdyne`).", None),
    ("README.md", "Give the mod's folder as the prefix (for example `...\\MO2\\mods`).",
     (1, "install rules")),
    ("README.md", "It lands in `SKSE\\Plugins\\` under the prefix `C:\\Games\\Skyrim\\Data`, as\n"
     "`C:\\Games\\Skyrim\\Data\\SKSE\\Plugins\\`.", None),
    ("README.md", "It lands in `SKSE\\Plugins\\` under the prefix `C:\\Games\\Skyrim`.",
     (1, "install rules")),
    ("README.md", "```bat\ncmake --install build\\vs-x86 --prefix \"C:\\MO2\\mods\"\n```",
     (2, "install rules")),
    ("README.md", "The release is `Merrowdyne-1.0.0.0.zip`, or `Merrowdyne-<version>.zip`.", None),
    ("README.md", "The release is `Merrowdyne-1.0.1.0.zip`.", (1, "release zip")),
    # In the CHANGELOG an entry names the zip of its own version, not the build's.
    ("CHANGELOG.md", "## [0.9.0] - 2026-11-02\n\n- `Merrowdyne-0.9.0.0.zip`\n\n"
     "[0.9.0]: ../../releases/tag/v0.9.0", None),
    ("CHANGELOG.md", "## [0.9.0] - 2026-11-02\n\n- `Merrowdyne-0.9.1.0.zip`\n\n"
     "[0.9.0]: ../../releases/tag/v0.9.0", (3, "section's heading")),
    ("README.md", "The plugin goes to `Data\\SKSE\\Plugins\\Merrowdyne.dll`.", None),
    ("README.md", "The plugin goes to `Data\\SKSE\\Plugin\\Merrowdyne.dll`.", (1, "zip's files")),
    # With no prefix, a Visual Studio tree installs into its preset's installDir.
    ("README.md", "Without a prefix it goes to `build\\vs-x86\\Data`, or `build\\vs2022\\Data`.",
     None),
    ("README.md", "By default it installs into `build\\vs-x86\\install`.", (1, "installDir")),
    ("README.md", "With Mod Organizer 2 the prefix is `...\\MO2\\mods\\Merrowdyne\\Data`.",
     (1, "install rules")),
    # Where the zip's folder goes, and what an uninstall deletes.
    ("README.md", "**By hand:** drag the zip's `SKSE` folder into the game's `Data` folder.",
     None),
    ("README.md", "It unpacks the zip into the `Data` folder of a game folder, or into\n"
     "`...\\mods\\Merrowdyne`.", None),
    ("README.md", "**By hand:** drag the zip's `SKSE` folder into the game folder.",
     (1, "release zip's files")),
    ("README.md", "Unpack the zip into `C:\\Games\\Skyrim`.", (1, "release zip's files")),
    ("README.md", "In the game folder, open `Data`, and drag the zip's `SKSE` folder into it.",
     None),
    ("README.md", "Open the game folder, and drag the zip's `SKSE` folder into it.",
     (1, "release zip's files")),
    ("README.md", "**By hand:** put the zip's `SKSE` folder in the game's `Data` folder.", None),
    ("README.md", "**By hand:** put the zip's `SKSE` folder in the game folder.",
     (1, "release zip's files")),
    ("README.md", "Unpack the zip to see what is in it.", None),
    ("README.md", "To uninstall, delete `Data\\SKSE\\Plugins\\Merrowdyne.dll`.", None),
    ("README.md", "Remove `SKSE\\Plugins\\Merrowdyne.dll` from the mod's folder.", None),
    ("README.md", "To uninstall, delete `Data\\SKSE\\Plugins\\`.", (1, "release zip's files")),
    ("README.md", "Delete `Data\\SKSE\\Plugins\\Merrowdyne.dll`, and leave the\n"
     "`Data\\SKSE\\Plugins` folder: other plugins live in it.", None),
    ("README.md", "Never delete `Data\\SKSE\\Plugins`, only `Data\\SKSE\\Plugins\\Merrowdyne.dll`.",
     None),
    ("README.md", "Keep `Data\\SKSE\\Plugins\\Merrowdyne.dll`, and delete `Data\\SKSE\\Plugins`.",
     (1, "release zip's files")),
    ("README.md", "The `Data\\SKSE` folder can be deleted.", (1, "release zip's files")),
    ("README.md", "Remove the mod in your mod manager (the `SKSE` folder of the mod goes with it).",
     None),
    ("README.md", "Remove the mod in your mod manager, and the `SKSE` folder of the game.",
     (1, "release zip's files")),
    ("README.md", "It lands in `build/mingw/Merrowdyne.dll`.", None),
    ("README.md", "It lands in `build/mingw/Merrowdyn.dll`.", (1, "mingw tree")),
    ("README.md", "It lands in `build/mingx/Merrowdyne.dll`.", (1, "CMakePresets.json")),
]
