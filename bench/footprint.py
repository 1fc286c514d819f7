#!/usr/bin/env python3
"""Footprint of each built DLL: bytes on disk against the goal, its sections,
and its imports, read from its PE headers by the contract's own reader. It
reports figures; what the DLL must import is the contract's to check.

  footprint.py <dll>...
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                "contract"))
from check_dll import Image  # noqa: E402

GOAL = 6144


def main():
    for path in sys.argv[1:]:
        with open(path, "rb") as f:
            data = f.read()
        image = Image(data)
        print(path)
        print("  size        %5d bytes (goal: at most %d, %s)"
              % (len(data), GOAL, "met" if len(data) <= GOAL else "MISSED"))
        print("  sections    name      file bytes  memory bytes")
        for name, raw, virtual in image.section_sizes:
            print("              %-8s  %10d  %12d" % (name, raw, virtual))
        for dll, functions in image.imports().items():
            print("  imports     %d from %s: %s" % (len(functions), dll, " ".join(functions)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
