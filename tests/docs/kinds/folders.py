"""The map of the test folders: each folder's group and the trees that run it,
as tests/groups.py reads them; every test folder has a row."""
import re

from document import hold


def check_groups(doc, facts):
    """A folder table's rows, groups and trees: the test groups of tests/groups.py."""
    folders, trees = facts.test_folders, facts.group_trees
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


def check_named_groups(doc, facts):
    """A group a sentence names (the `lint` group, group `lint`, `^lint$`), and
    the folder it gives in parentheses: tests/groups.py's groups and folders."""
    folders = facts.test_folders
    source = "test_group() in tests/*/CMakeLists.txt (tests/groups.py)"
    for sentence, line, _ in doc.sentences():
        for m in re.finditer(r"`(\w+)` group\b|\b[Gg]roup `(\w+)`|`\^(\w+)\$`", sentence):
            group = next(g for g in m.groups() if g)
            hold(doc, line, "%s is a test group" % group, group in folders.values(), source,
                 sorted(set(folders.values())), "name the group as its folder's test_group()")
            folder = re.match(r" \(`(tests/[\w-]+)/?`", sentence[m.end():])
            if folder:
                hold(doc, line, "%s/ is the folder of group %s" % (folder.group(1), group),
                     folders.get(folder.group(1) + "/") == group, source,
                     folders.get(folder.group(1) + "/"))


# The rows' own folders and groups, as the map below states them: a folder or
# a group renamed in the source changes none of these verdicts.
ROW_FACTS = {
    "test_folders": {"tests/unit/": "unit", "tests/lint/": "lint", "tests/tools/": "tools",
                     "tests/contract/": "contract", "tests/harness/": "scenario",
                     "tests/docs/": "docs"},
    "group_trees": {"unit": {"unit"}, "lint": {"unit"}, "tools": {"unit"},
                    "contract": {"mingw", "msvc"}, "scenario": {"mingw", "msvc"},
                    "docs": {"mingw"}},
}
MAP = ("| folder | group | trees | what |\n| --- | --- | --- | --- |\n"
       "| `tests/unit/` | `unit` | `unit` | unit |\n"
       "| `tests/lint/` | `lint` | `unit` | lint |\n"
       "| `tests/tools/` | `tools` | `unit` | tools |\n"
       "| `tests/contract/` | `contract` | `mingw`, `msvc` | contract |\n"
       "| `tests/harness/` | `scenario` | `mingw`, `msvc` | scenarios |\n"
       "| `tests/docs/` | `docs` | `mingw` | documents |\n")
GROUPS = "test_group() in tests/*/CMakeLists.txt"

CHECKS = [check_groups, check_named_groups]

# Small documents, each with its verdict (kinds/__init__.py).
ROWS = [
    # The map of the test folders: each folder's group and trees, every folder a row.
    ("CONTRIBUTING.md", MAP, None),
    ("CONTRIBUTING.md", MAP.replace("| `lint` | `unit` |", "| `lints` | `unit` |"), (4, GROUPS)),
    ("CONTRIBUTING.md", MAP.replace("| `docs` | `mingw` |", "| `docs` | `mingw`, `msvc` |"),
     (8, GROUPS)),
    ("CONTRIBUTING.md", MAP.replace("| `tests/tools/` | `tools` | `unit` | tools |\n", ""),
     (1, GROUPS)),
    ("README.md", "| folder | what |\n| --- | --- |\n| `tests/unit/` | unit tests |\n",
     (1, GROUPS)),
    # A group a sentence names, and the folder it gives.
    ("CONTRIBUTING.md", "The `scenario` group runs the DLL. Group `lint` is the linters.", None),
    ("CONTRIBUTING.md", "The `scenarios` group runs the DLL.", (1, GROUPS)),
    ("CONTRIBUTING.md", "It runs group `lints`.", (1, GROUPS)),
    ("CONTRIBUTING.md", "Its label is the group (`^lint$`).", None),
    ("CONTRIBUTING.md", "Its label is the group\n(`^lints$`).", (1, GROUPS)),
    ("CONTRIBUTING.md", "The `tools` group (`tests/tools/`) runs the tools.", None),
    ("CONTRIBUTING.md", "The `tools` group (`tests/lint/`) runs the tools.", (1, GROUPS)),
]
