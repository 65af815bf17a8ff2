# SPDX-License-Identifier: GPL-3.0-or-later
"""The one way the checks wait.

Every wait has a budget in seconds, multiplied by BRUCH_TIME_SCALE (default 1)
for the whole run, so that a slow machine is given more time in one place.
Each wait says in the log what it waited for and how long it took; one that
runs out raises WaitTimeout naming the wait.
"""
import os
import time

TIME_SCALE = float(os.environ.get("BRUCH_TIME_SCALE", "1"))


class WaitTimeout(AssertionError):
    pass


class GiveUp(AssertionError):
    """Raised by a condition when what it waits for can no longer come (the
    process that would bring it has ended): the wait ends at once."""


def scaled(seconds):
    return seconds * TIME_SCALE


def wait_until(what, condition, timeout, interval=0.05):
    """Calls condition until it returns something true, and returns that.

    condition may raise: that counts as not yet, and the last such error is
    named if the wait runs out; but GiveUp ends the wait at once."""
    budget = scaled(timeout)
    start = time.monotonic()
    last_error = None
    while True:
        try:
            result = condition()
        except GiveUp as error:
            raise GiveUp(f"gave up waiting for {what}: {error}") from None
        except Exception as error:  # noqa: BLE001 - any other failure means "not yet"
            result, last_error = None, error
        if result:
            print(f"waited {time.monotonic() - start:.2f} s for {what}")
            return result
        if time.monotonic() - start > budget:
            detail = f" (last error: {last_error})" if last_error else ""
            raise WaitTimeout(f"timed out after {budget:.0f} s waiting for {what}{detail}")
        time.sleep(interval)
