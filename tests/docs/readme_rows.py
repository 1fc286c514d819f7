#!/usr/bin/env python3
"""The document readers of readme.py on small documents, each with the
verdict it must get: passes, or fails naming its line and the source of the
fact. The facts that take runs (logs, trees, the zip, this host's tools) are
small ones given here; the rest are the project's own (presets, workflow,
build rules, host_log.h).

  readme_rows.py <source>
"""
import argparse
import contextlib
import io
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import readme  # noqa: E402
from readme import Document, Facts, Trees  # noqa: E402
from checks import check, summary  # noqa: E402

PLUGIN = r"C:\Games\Skyrim\Data\SKSE\Plugins\\Merrowdyne.dll"
# Two runs: a host of release 1.7.3, where the plugin loads, and one of 1.7.0,
# where it declines.
LOGS = {
    "game_identity": [
        "SKSE runtime: initialize (version = 1.7.3 09200000 01DB000000000000, os = 6.2 (9200))",
        "checking plugin " + PLUGIN,
        "plugin %s (00000001 Halvenstrom 00000001) loaded correctly" % PLUGIN,
        "registering plugin listener for SKSE at 1 of 2",
        "dispatch message (2) to plugin listeners",
        "sending message type 2 to plugin 1",
        "dispatched message.",
        "init complete",
    ],
    "game_release-1.7.0": [
        "SKSE runtime: initialize (version = 1.7.0 09200000 01DB000000000000, os = 6.2 (9200))",
        "checking plugin " + PLUGIN,
        "unknown QueryInterface 00000005",
        "plugin %s (00000001 Halvenstrom 00000001) reported as incompatible during load" % PLUGIN,
        "init complete",
    ],
}
TOOLS = {"Wine": "8.0", "clang": "14.0.6", "binutils": "2.40", "cppcheck": "2.10"}
RELEASES = ("| SKSE | `skse.log` |\n| --- | --- |\n"
            "| 1.07.01, 1.07.02, 1.07.03 | `Halvenstrom ... loaded correctly` |\n"
            "| 1.06.12 to 1.07.00 | `unknown QueryInterface 00000005`, then"
            " `Halvenstrom ... reported as incompatible during load` |\n\n")
CODE = "tests/harness/host_log.h"
PROMISE = "tests/harness/promise.h"

# The map of the test folders, as the project's folders and presets have it.
MAP = ("| folder | group | trees | what |\n| --- | --- | --- | --- |\n"
       "| `tests/unit/` | `unit` | `unit` | unit |\n"
       "| `tests/lint/` | `lint` | `unit` | lint |\n"
       "| `tests/tools/` | `tools` | `unit` | tools |\n"
       "| `tests/contract/` | `contract` | `mingw`, `msvc` | contract |\n"
       "| `tests/harness/` | `scenario` | `mingw`, `msvc` | scenarios |\n"
       "| `tests/docs/` | `docs` | `mingw` | documents |\n")
GROUPS = "test_group() in tests/*/CMakeLists.txt"

# document | text | want: None (passes) or (line, a part of the source it names)
ROWS = [
    # A log line is one by what it is, wherever it is quoted.
    ("README.md", "| when | in `skse.log` |\n| --- | --- |\n"
     "| start | `checking plugin ...\\Data\\SKSE\\Plugins\\\\Merrowdyne.dll` |", None),
    ("README.md", "| when | in `skse.log` |\n| --- | --- |\n"
     "| start | `checking plugin ...\\Data\\SKSE\\Plugin\\\\Merrowdyne.dll` |", (3, CODE)),
    ("README.md", "The handle is the `registering plugin listener for SKSE at\n1 of 2` line's.",
     None),
    ("README.md", "The handle is the `registering plugin listener for SKSE at 1 of 1` line's.",
     (1, CODE)),
    ("README.md", "```\nsending message type 2 to plugin 1\ndispatched message.\n```", None),
    ("CONTRIBUTING.md", "For each plugin the host writes `checking plugin <path>`.", None),
    ("CONTRIBUTING.md", "For each plugin the host writes `checking plugin <path>.esp`.", (1, CODE)),
    ("README.md", "```\nsending message type 2 to plugin 9\n```", (2, CODE)),
    ("README.md", "```log\nplugin ... loaded correctly\nplugin ... loaded correctly\n```",
     (3, CODE)),
    # A fenced block of the layout is no log.
    ("CONTRIBUTING.md", "```\nhost/\n  skse.h\ntests/\n```", None),
    # The releases table: each row's spans are its releases' lines, in order;
    # every release the runs show has a row.
    ("README.md", RELEASES, None),
    ("README.md", RELEASES.replace("`unknown QueryInterface 00000005`, then",
                                   "`unknown QueryInterface 00000005` and again"
                                   " `unknown QueryInterface 00000005`, then"),
     (4, "host releases")),
    ("README.md", RELEASES.replace(
        "| 1.06.12 to 1.07.00 | `unknown QueryInterface 00000005`, then"
        " `Halvenstrom ... reported as incompatible during load` |\n", ""),
     (3, "host releases")),
    # Releases in prose: a list names all that fare alike; a range holds one fare.
    ("README.md", RELEASES + "With **SKSE\n1.07.01, 1.07.02 or 1.07.03** it acts.", None),
    ("README.md", RELEASES + "With **SKSE\n1.07.01 or 1.07.03** it acts.",
     (6, "releases table")),
    ("README.md", RELEASES + "With an older SKSE (1.06.12 to 1.07.00) it does nothing.", None),
    ("README.md", RELEASES + "With an older SKSE (1.06.12 to 1.07.01) it does nothing.",
     (6, "releases table")),
    # Masks: the load mask where a sentence gives it; a machine's example by its processors.
    ("README.md", "A player's own set (`0xFF` on an eight-processor machine) is back.", None),
    ("README.md", "A player's own set (`0xFE` on an eight-processor machine) is back.",
     (1, "processors it names")),
    ("README.md", "While the game loads its mask is 0x2.", (1, PROMISE)),
    ("README.md", "It shows the player's set (`taskset -c 3,7 tools/build` shows\n0x88).", None),
    ("README.md", "It shows the player's set (`taskset -c 3,7 tools/build` shows 0x8).",
     (1, "processors it names")),
    # Optimisation levels: the test programs' and the DLL's apart.
    ("CONTRIBUTING.md", "The test programs are built with `-O2`.", None),
    ("CONTRIBUTING.md", "The DLL is built with `-O2`.", (1, "cmake/plugin.cmake")),
    ("CONTRIBUTING.md", "The DLL is built with `-Os` and the test programs with `-O2`.", None),
    ("CONTRIBUTING.md", "The test programs are built with `-O2` and the DLL with `-O2`.",
     (1, "cmake/plugin.cmake")),
    # Names: a helper of the scripts is no test; a test is the trees'.
    ("CONTRIBUTING.md", "The helper `stand_in` puts a script in place of a tool.", None),
    ("CONTRIBUTING.md", "The test `game_identiti` runs one load.", (1, "ctest's lists")),
    # Paths: a placeholder stands for any one name.
    ("CONTRIBUTING.md", "Each scenario's log is\n`build/mingw/games/<name>/skse.log`.", None),
    ("CONTRIBUTING.md", "Each scenario's log is `build/mingw/games/<name>/skse.txt`.",
     (1, "game folders")),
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
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 12 | 8.0 | 14 |",
     None),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 12 | 8.1 | 14 |",
     (3, "wine --version")),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 12 | 8.0 or 8.1 | 14 |",
     (3, "wine --version")),
    ("CONTRIBUTING.md", "| Debian | Wine | clang |\n| --- | --- | --- |\n| 13 | 10 | 19 |",
     (1, "/etc/os-release")),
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
    # The CHANGELOG: dates of the calendar, and no release past project()'s.
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- first\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     None),
    ("CHANGELOG.md", "## [1.0.0] - 2026-13-45\n\n- first\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     (1, "Keep a Changelog")),
    ("CHANGELOG.md", "## [1.0.1] - 2026-12-19\n\n- next\n\n[1.0.1]: ../../releases/tag/v1.0.1",
     (1, "project()")),
    # The other readers, each with a row it passes and one it fails.
    ("README.md", "It runs on `windows-2022` and in `debian:12`.", None),
    ("README.md", "It runs on `windows-2019`.", (1, "ci.yml")),
    ("README.md", "It runs in `debian:11`.", (1, "ci.yml")),
    ("README.md", "| runner | Visual Studio |\n| --- | --- |\n"
     "| `windows-2022` | Visual Studio 2022 |",
     None),
    ("README.md", "| runner | Visual Studio |\n| --- | --- |\n"
     "| `windows-2022` | Visual Studio 2026 |",
     (3, "matrix")),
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
    ("README.md", "The release is `Merrowdyne-1.0.0.0.zip`, or `Merrowdyne-<version>.zip`.", None),
    ("README.md", "The release is `Merrowdyne-1.0.1.0.zip`.", (1, "release zip")),
    ("README.md", "The plugin goes to `Data\\SKSE\\Plugins\\Merrowdyne.dll`.", None),
    ("README.md", "The plugin goes to `Data\\SKSE\\Plugin\\Merrowdyne.dll`.", (1, "zip's files")),
    ("README.md", "It lands in `build/mingw/Merrowdyne.dll`.", None),
    ("README.md", "It lands in `build/mingw/Merrowdyn.dll`.", (1, "mingw tree")),
    ("README.md", "It lands in `build/mingx/Merrowdyne.dll`.", (1, "CMakePresets.json")),
    ("README.md", "Check it with `sha256sum -c SHA256SUMS`.", None),
    ("README.md", "Check it with `sha512sum -c SHA512SUMS`.", (1, "checksum step")),
    ("README.md", "It measures 1001 rounds of 10 pairs.", None),
    ("README.md", "It measures 1000 rounds of 10 pairs.", (1, "handler_bench.cpp")),
    ("README.md", "`CMakePresets.json` is schema version 5.", None),
    ("README.md", "`CMakePresets.json` is schema version 6.", (1, "CMakePresets.json")),
    ("README.md", "```json\n{\"version\": 5, \"configurePresets\": [{\"name\": \"my-game\",\n"
     "\"inherits\": \"vs-x87\"}]}\n```", (1, "CMakePresets.json")),
    ("README.md", "Build it: `cmake -S . -B build\\vs2022 -G \"Visual Studio 17 2022\" -A Win32`.",
     None),
    ("README.md", "Build it: `cmake -S . -B build\\vs2022 -G \"Visual Studio 17 2022\" -A x64`.",
     (1, "CMakePresets.json")),
    ("README.md", "It stops with `Merrowdyne.dll is a 32-bit (Win32) DLL for the game`.",
     (1, "message(FATAL_ERROR)")),
    ("README.md", "The source is in `host/plugin.cpp`.", None),
    ("README.md", "The source is in `host/plugins.cpp`.", (1, "source tree")),
    ("README.md", "`tools/build` takes no arguments.", None),
    ("README.md", "Run `tools/build --quick`.", (1, "tools/build")),
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- `v1.0.0`\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     None),
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- `v0.9.0`\n\n[1.0.0]: ../../releases/tag/v1.0.0",
     (3, "section's heading")),
    ("CHANGELOG.md", "## [1.0.0] - 2026-12-18\n\n- first", (1, "link definitions")),
    # Commands: the one that works.
    ("README.md", "Push the tag: `git tag\nv1.0.0 && git push origin v1.0.0`.", None),
    ("README.md", "Push the tag: `git tag\nv1.0.1 && git push origin v1.0.0`.", (1, "project()")),
    ("README.md", "Configure with `cmake --preset\nvs-x86`.", None),
    ("README.md", "Configure with `cmake --preset\nvs-x87`.", (1, "CMakePresets.json")),
    ("CONTRIBUTING.md", "Run one with `ctest --preset mingw\n-R readme --output-on-failure`.",
     None),
    ("CONTRIBUTING.md", "Run one with `ctest --preset mingw\n-R readmee --output-on-failure`.",
     (1, "ctest's list of the mingw tree")),
    ("CONTRIBUTING.md", "Format what you changed with `clang-format -i <files>`.", None),
    ("CONTRIBUTING.md", "Format what you changed with `clang-format <files>`.",
     (1, "lint_clang_format")),
    ("CONTRIBUTING.md", "`tools/test` runs each group with `--no-tests=error`.", None),
    ("CONTRIBUTING.md", "`tools/test` runs each group with `--no-tests=ignore`.",
     (1, "tools/test")),
    ("CONTRIBUTING.md", "`tools/test` builds each tree.\nThen it runs each group with\n"
     "`--no-tests=ignore`.", (3, "tools/test")),
    # The map of the test folders: each folder's group and trees, every folder a row.
    ("CONTRIBUTING.md", MAP, None),
    ("CONTRIBUTING.md", MAP.replace("| `lint` | `unit` |", "| `lints` | `unit` |"), (4, GROUPS)),
    ("CONTRIBUTING.md", MAP.replace("| `docs` | `mingw` |", "| `docs` | `mingw`, `msvc` |"),
     (8, GROUPS)),
    ("CONTRIBUTING.md", MAP.replace("| `tests/tools/` | `tools` | `unit` | tools |\n", ""),
     (1, GROUPS)),
    ("README.md", "| folder | what |\n| --- | --- |\n| `tests/unit/` | unit tests |\n",
     (1, GROUPS)),
    # An option is the program's named last before it, the project's or not.
    ("README.md", "`tools/test` runs the release job's lines, where `gh` gets `--clobber`.",
     None),
    ("README.md", "`.ci/release-notes` prints a tag's notes, or with\n`--tags` every tag.",
     (2, ".ci/release-notes")),
]


def small_facts(source, work):
    """The project's own facts, with small logs, trees and tools."""
    tree = os.path.join(work, "mingw")
    games = os.path.join(work, "games")
    for folder in (os.path.join(tree, "package"), os.path.join(games, "identity")):
        os.makedirs(folder)
    for path in (os.path.join(tree, "Merrowdyne.dll"),
                 os.path.join(tree, "package", "Merrowdyne-1.0.0.0.zip"),
                 os.path.join(games, "identity", "skse.log")):
        open(path, "w").close()
    formatting = ("cd '%s' && find host affinity tests bench -name '*.cpp' -o -name '*.h' |"
                  " xargs '/usr/bin/clang-format' --dry-run --Werror" % source)
    trees = Trees.given({"mingw": tree}, {"mingw": set(LOGS) | {"readme"}, "unit": set()},
                        commands={"lint_clang_format": ["sh", "-c", formatting]})
    args = argparse.Namespace(source=source, tree=tree, work=work,
                              zip=os.path.join(tree, "package", "Merrowdyne-1.0.0.0.zip"),
                              version="1.0.0.0", release="1.0.0", name="Halvenstrom")
    return Facts(args, {"logs": LOGS, "trees": trees, "debian": "12", "tools": TOOLS,
                        "games": games, "zip_files": ["SKSE/Plugins/Merrowdyne.dll"]})


def main():
    source = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as work:
        facts = small_facts(source, work)
        seen = []
        readme.check = lambda what, ok, have=None: seen.append((what, ok, have))
        for name, text, want in ROWS:
            del seen[:]
            facts.release_table = (None, [])
            with contextlib.redirect_stdout(io.StringIO()):
                readme.check_document(Document(name, text, name), facts)
            failed = ["%s (have: %s)" % (what, have) if have is not None else what
                      for what, ok, have in seen if not ok]
            shown = "%s: %s" % (name, " / ".join(
                text.replace(RELEASES, "<the releases table> ").split("\n")))
            if want is None:
                check("%s: passes" % shown, not failed, failed)
            else:
                line, source_part = want
                at = "%s:%d: " % (name, line)
                check("%s: fails at line %d, from %s" % (shown, line, source_part),
                      failed and all(f.startswith(at) for f in failed) and
                      any("[from " in f and source_part in f.split("[from ", 1)[1]
                          for f in failed), failed)
    return summary()


if __name__ == "__main__":
    sys.exit(main())
