"""The run of a test of a wait's rule on made-up inputs: each case's step sets the inputs
before each look, and its check says whether the wait gave up when it should have."""
import sys


def run_cases(cases, gives_up_after):
    """cases: (name, step, expected(seconds or None)); gives_up_after(step): the seconds
    of looks after which the wait gave up, or None. Prints each case that went wrong and
    exits 1 if any did."""
    failures = []
    for name, step, expected in cases:
        seconds = gives_up_after(step)
        if not expected(seconds):
            failures.append("%s: the wait gave up after %s s of looks" % (name, seconds))
    for failure in failures:
        print(failure)
    sys.exit(1 if failures else 0)
