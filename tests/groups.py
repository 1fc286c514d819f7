"""The test groups, as tests/groups.cmake reads them: each test folder's
group, as its test_group() names it, and the trees whose test presets run
each group.

  from groups import test_groups
  folders, trees = test_groups(source)  # {"tests/unit/": "unit"}, {"unit": {"unit"}}
"""
import os
import subprocess

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "groups.cmake")


def test_groups(source):
    """Each test folder's group and the trees of each group, from tests/groups.cmake."""
    lines = subprocess.run(["cmake", "-DPRINT=groups", "-DSOURCE=" + os.path.abspath(source),
                            "-P", READER], check=True, capture_output=True, text=True).stdout
    folders, trees = {}, {}
    for line in lines.splitlines():
        kind, *fields = line.split()
        if kind == "folder":
            folder, group = fields
            folders[folder] = group
        elif kind == "preset":
            tree, _, group = fields
            trees.setdefault(group, set()).add(tree)
    return folders, trees
