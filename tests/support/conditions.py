"""Waiting on conditions, never on fixed sleeps alone.

  wait_for(condition, what)   polls until condition() is true; returns its value
  stays(condition, what, s)   checks that condition() holds for s seconds
  settled(sample, what)       polls until sample() stops changing; returns it
"""
import time

TIMEOUT = 30.0          # seconds: anything that should happen at all
POLL = 0.05


def wait_for(condition, what, timeout=TIMEOUT, interval=POLL):
    """Polls condition() until it returns something true; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


def stays(condition, what, seconds):
    """Checks that condition() holds throughout the given time (for things that must not happen)."""
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if not condition():
            raise AssertionError(f"{what} no longer held")
        time.sleep(POLL)


def settled(sample, what, quiet=0.5, timeout=TIMEOUT):
    """Polls sample() until it has returned the same value for `quiet` seconds; returns that value
    (for a picture or a count that is still on its way: the condition is that it stopped changing)."""
    deadline = time.monotonic() + timeout
    value, since = sample(), time.monotonic()
    while True:
        time.sleep(POLL)
        now_value, now = sample(), time.monotonic()
        if now_value != value:
            value, since = now_value, now
        elif now - since >= quiet:
            return value
        if now > deadline:
            raise AssertionError(f"timed out after {timeout} s waiting for {what} to settle")
