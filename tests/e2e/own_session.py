"""An X screen and a Wine prefix of a test module's own, for tests whose
screen the shared session cannot have (a size of its own, a size that
changes): the prefix is made once in the build tree, the screen is an Xvfb
of its own (tests/support/wine.py's WineSession).

  PREFIX = own_session.use_prefix("wineprefix-NAME")   # at import, before fixtures look it up
  def setUpModule(): own_session.start("WxH", prepare=[["reg", "add", ...]])
  def tearDownModule(): own_session.stop()
"""
import os

import harness
from wine import WineSession

_session = None


def use_prefix(name):
    prefix = harness.BUILD / name
    os.environ["WINEPREFIX"] = str(prefix)
    return prefix


def start(screen, prepare=()):
    """The prefix made if need be, an Xvfb of that screen size, then each Wine
    command of `prepare` (before the desktop starts), then the desktop."""
    global _session
    _session = WineSession(harness.BUILD, prefix=os.environ["WINEPREFIX"], screen=f"{screen}x24",
                           prepare=prepare).start().use()


def stop():
    if _session:
        _session.stop()
