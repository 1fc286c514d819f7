#!/usr/bin/env python3
"""check_dll.py shown copies of the built DLL, each with one fault patched in
and named as the DLL is: each copy fails it, by the check of its fault.

  bad_copies.py <check_dll.py> <its arguments...> Merrowdyne.dll
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from checks import check, summary  # noqa: E402
from check_dll import Image  # noqa: E402


def export_name_of_another_file(data):
    """The export directory's name string, of the same length, naming another file."""
    image = Image(bytes(data))
    directory = image.offset(image.directory(0)[0])
    at = image.offset(image.u32(directory + 12))
    name = image.text(image.u32(directory + 12))
    stem, dot, extension = name.rpartition(".")
    other = "x" * len(stem) + dot + extension
    data[at:at + len(name)] = other.encode("latin-1")
    return "%s, not %s" % (other, name)


# what is wrong with the copy | the patch | how the line of the check that fails starts
ROWS = [
    ("export directory names another file", export_name_of_another_file,
     "exports exactly"),
]


def main():
    checker, args, dll = sys.argv[1], sys.argv[2:-1], sys.argv[-1]
    with open(dll, "rb") as f:
        original = f.read()
    with tempfile.TemporaryDirectory() as work:
        copy = os.path.join(work, os.path.basename(dll))
        for what, patch, failing in ROWS:
            data = bytearray(original)
            patched = patch(data)
            with open(copy, "wb") as f:
                f.write(data)
            run = subprocess.run([sys.executable, checker] + args + [copy],
                                 capture_output=True, text=True)
            fails = [line[5:] for line in run.stdout.splitlines() if line.startswith("FAIL ")]
            check("a copy whose %s (%s) fails, by the check \"%s ...\" alone"
                  % (what, patched, failing),
                  run.returncode == 1 and len(fails) == 1 and fails[0].startswith(failing),
                  (run.returncode, fails, run.stderr.strip()))
    return summary()


if __name__ == "__main__":
    sys.exit(main())
