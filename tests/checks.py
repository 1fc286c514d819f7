"""The verdicts of the Python check scripts: ok/FAIL lines and a summary, as
tests/checks.sh gives them to the shell ones. A table of rows runs each row
quietly and keeps what failed, to judge the row by it.

  from checks import check, quietly, summary
  check("what holds", condition, what there is instead)
  with quietly() as row:      # the checks of one row, kept, not printed
      ...
  row.failed                  # [(what, have, fault)] of those that failed
  sys.exit(summary())
"""
import contextlib


class Verdicts:
    """One collector: loud, printing each check, or quiet, only keeping the failures."""

    def __init__(self, quiet=False):
        self.quiet, self.failed = quiet, []

    def __call__(self, what, ok, have=None, fault=None):
        if not ok:
            self.failed.append((what, have, fault))
        if self.quiet:
            return
        print("%s %s" % ("ok  " if ok else "FAIL", what))
        if not ok and have is not None:
            print("  have: %s" % (have,))

    def said(self):
        """Each failure as a line: what failed, and what there was instead."""
        return ["%s (have: %s)" % (what, have) if have is not None else what
                for what, have, _ in self.failed]

    def faults(self):
        """The fault each failure names, or its text."""
        return [fault or what for what, _, fault in self.failed]


_script = Verdicts()
_current = [_script]


def check(what, ok, have=None, fault=None):
    _current[-1](what, ok, have, fault)


@contextlib.contextmanager
def quietly():
    """The checks made inside, kept in a quiet collector rather than printed."""
    row = Verdicts(quiet=True)
    _current.append(row)
    try:
        yield row
    finally:
        _current.pop()


def summary():
    """1, having said how many of the script's checks failed, or 0."""
    if _script.failed:
        print("FAILED: %d of the checks" % len(_script.failed))
        return 1
    return 0
