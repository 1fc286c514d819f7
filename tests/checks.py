"""The ok/FAIL lines and the summary of the Python check scripts, as
tests/checks.sh gives them to the shell ones.

  from checks import check, summary
  check("what holds", condition, what there is instead)
  sys.exit(summary())
"""

failures = 0


def check(what, ok, have=None):
    global failures
    print("%s %s" % ("ok  " if ok else "FAIL", what))
    if not ok:
        failures += 1
        if have is not None:
            print("  have: %s" % (have,))


def summary():
    """1, having said how many failed, or 0."""
    if failures:
        print("FAILED: %d of the checks" % failures)
        return 1
    return 0
