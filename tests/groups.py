"""The test groups: each test folder's group, as its test_group() names it,
and the trees whose test presets run each group.

  from groups import test_groups
  folders, trees = test_groups(source)  # {"tests/unit/": "unit"}, {"unit": {"unit"}}
"""
import glob
import os
import re

from presets import Presets


def test_groups(source):
    """Each test folder's group, as its test_group() names it, and the trees
    whose test presets run that group (`<tree>-<group>`, label ^group$)."""
    presets = Presets(os.path.join(source, "CMakePresets.json"))
    folders = {}
    for path in sorted(glob.glob(os.path.join(source, "tests", "*", "CMakeLists.txt"))):
        with open(path) as f:
            m = re.search(r"^\s*test_group\((\w+)\)", f.read(), re.M)
        if m:
            folders["tests/%s/" % os.path.basename(os.path.dirname(path))] = m.group(1)
    trees = {}
    for name in presets.names("testPresets"):
        label = presets.nested("testPresets", name, "filter", "include", "label")
        tree = presets.field("testPresets", name, "configurePreset")
        m = re.fullmatch(r"\^(\w+)\$", label or "")
        if m and tree:
            trees.setdefault(m.group(1), set()).add(tree)
    return folders, trees
