"""The test groups, as tests/groups.cmake reads them: each test folder's
group, as its test_group() names it, and the trees whose test presets run
each group.

  from groups import test_groups
  folders, trees = test_groups(source)  # {"tests/unit/": "unit"}, {"unit": {"unit"}}
"""
import functools
import os
import subprocess

READER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "groups.cmake")


@functools.lru_cache(maxsize=None)
def reader_lines(source):
    """What tests/groups.cmake prints of a source tree, read once for each run."""
    return subprocess.run(["cmake", "-DPRINT=groups", "-DSOURCE=" + source, "-P", READER],
                          check=True, capture_output=True, text=True).stdout.splitlines()


def test_groups(source):
    """Each test folder's group and the trees of each group, from tests/groups.cmake."""
    folders, trees = {}, {}
    for line in reader_lines(os.path.abspath(source)):
        kind, *fields = line.split()
        if kind == "folder":
            folder, group = fields
            folders[folder] = group
        elif kind == "preset":
            tree, _, group = fields
            trees.setdefault(group, set()).add(tree)
    return folders, trees
