#!/usr/bin/env python3
"""Starts the servers of one kind, runs a command pointed at them, and stops
them again when it ends (or when this is sent SIGINT or SIGTERM, which the
command is sent too).

    tests/support/serve.py KIND [OPTIONS] -- COMMAND [ARGS...]

  xvfb [--screen WxHxD] [--private-ipc]
      an Xvfb (default 1024x768x24); DISPLAY, and TESSELLON_X_SERVER_PID
  xorg-heads WxH+L+T [WxH+L+T...]
      Xorg with the dummy driver, the heads joined by Xinerama (needs root);
      DISPLAY
  wine --build DIR [--screen WxHxD] [--use-display]
      a Wine session of that Windows build in its prefix, on an Xvfb of its
      own (TESSELLON_X_SERVER_PID), or on $DISPLAY with --use-display when it
      is set; DISPLAY, WINEPREFIX, WINEARCH, WINEDEBUG, WINEDLLOVERRIDES,
      and TESSELLON_BUILD (the build tree, as the Windows tests read it)
  sway [--outputs N] [--mode WxH] [--scale S] [--desktop PNG]
      a headless sway, N outputs (default 1) of that mode (default 1024x768)
      side by side, each showing the picture (default a gradient of its own)
  kwin [--outputs N] [--width W --height H] [--scale S] [--allow PROGRAM]...
       [--build-dir DIR]
      a headless KWin in a session bus of its own, N outputs (default 1) of
      W x H logical pixels (default 1024 x 768) each showing a gradient;
      PROGRAM (by path) may take its screen pictures; DIR is the native
      build with its test tools (default $TESSELLON_WAYLAND_BUILD or
      build/native)
  The compositors and COMMAND run as an unprivileged user (nobody) when this
  runs as root; COMMAND gets WAYLAND_DISPLAY, XDG_RUNTIME_DIR and HOME (and
  for KWin DBUS_SESSION_BUS_ADDRESS), and no DISPLAY.

The exit status is the command's (128 + N for one ended by signal N); a
server that does not start is said in one line, with status 1; a bad option
gives status 2.

A kind is one entry of KINDS: its name, a line of help, a function that adds
its options to an argparse parser, and a function that takes the parsed
options and returns a context manager that starts the servers and yields the
command's whole environment.
"""
import argparse
import contextlib
import os
import shutil
import signal
import subprocess
import sys
from collections import namedtuple
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import compositors  # noqa: E402
import unprivileged  # noqa: E402
import wine  # noqa: E402
import xservers  # noqa: E402

# as_user: the command runs as the servers' unprivileged user (when this runs as root).
Kind = namedtuple("Kind", "help add_arguments serve as_user", defaults=(False,))


def _xvfb_arguments(parser):
    parser.add_argument("--screen", default="1024x768x24", type=_checked(xservers.parse_geometry),
                        help="WIDTHxHEIGHTxDEPTH (default 1024x768x24)")
    parser.add_argument("--private-ipc", action="store_true",
                        help="in an IPC namespace of its own: no client's shared memory can be attached")


@contextlib.contextmanager
def _xvfb(options):
    with xservers.Xvfb(options.screen, options.private_ipc) as server:
        yield server.env({**os.environ, "TESSELLON_X_SERVER_PID": str(server.process.pid)})


def _xorg_arguments(parser):
    parser.add_argument("heads", nargs="+", metavar="WxH+L+T", type=_checked(xservers.parse_head),
                        help="a head's size and place; the first one is the primary")


@contextlib.contextmanager
def _xorg_heads(options):
    with xservers.XorgHeads([xservers.parse_head(h) for h in options.heads]) as server:
        yield server.env()


def _wine_arguments(parser):
    parser.add_argument("--build", required=True, help="the Windows build tree (its wineprefix and winearch)")
    parser.add_argument("--screen", default="1024x768x24", type=_checked(xservers.parse_geometry),
                        help="the size of its own Xvfb (default 1024x768x24)")
    parser.add_argument("--use-display", action="store_true", help="on $DISPLAY, when it is set, not an Xvfb")


@contextlib.contextmanager
def _wine(options):
    display = os.environ.get("DISPLAY") if options.use_display else None
    with wine.WineSession(options.build, display=display or None, screen=options.screen) as session:
        extra = {"TESSELLON_BUILD": str(session.build)}  # the Windows harness's build tree
        if session.server:
            extra["TESSELLON_X_SERVER_PID"] = str(session.server.process.pid)
        yield session.env({**os.environ, **extra})


def _positive(convert):
    def parse(text):
        if convert(text) <= 0:
            raise ValueError(f"{text} is not above 0")
    return parse


def _existing(text):
    if not Path(text).is_file():
        raise ValueError(f"{text}: no such file")


def _sway_arguments(parser):
    parser.add_argument("--outputs", default="1", type=_checked(_positive(int)), help="how many (default 1)")
    parser.add_argument("--mode", default="1024x768", type=_checked(compositors.parse_mode), metavar="WxH",
                        help="each output's mode (default 1024x768)")
    parser.add_argument("--scale", default="1", type=_checked(_positive(float)), help="each output's scale")
    parser.add_argument("--desktop", type=_checked(_existing), metavar="PNG", help="the picture every output shows")


def _sway(options):
    return compositors.sway_with_desktops(int(options.outputs), compositors.parse_mode(options.mode),
                                          float(options.scale), options.desktop)


def _kwin_arguments(parser):
    parser.add_argument("--outputs", default="1", type=_checked(_positive(int)), help="how many (default 1)")
    parser.add_argument("--width", default="1024", type=_checked(_positive(int)), help="logical (default 1024)")
    parser.add_argument("--height", default="768", type=_checked(_positive(int)), help="logical (default 768)")
    parser.add_argument("--scale", default="1", type=_checked(_positive(float)), help="each output's scale")
    parser.add_argument("--allow", action="append", default=[], metavar="PROGRAM",
                        help="a program that may take screen pictures; again for more")
    parser.add_argument("--build-dir", default=str(compositors.BUILD), metavar="DIR",
                        help="the native build with KWin's test tools")


def _kwin(options):
    allowed = [shutil.which(p) or os.path.abspath(p) for p in options.allow]
    return compositors.kwin_with_desktops(int(options.outputs), int(options.width), int(options.height),
                                          float(options.scale), allowed, options.build_dir)


KINDS = {
    "xvfb": Kind("a virtual X screen", _xvfb_arguments, _xvfb),
    "xorg-heads": Kind("an X server with several heads side by side", _xorg_arguments, _xorg_heads),
    "wine": Kind("a Wine session of a Windows build", _wine_arguments, _wine),
    "sway": Kind("a headless sway", _sway_arguments, _sway, as_user=True),
    "kwin": Kind("a headless KWin in a session bus of its own", _kwin_arguments, _kwin, as_user=True),
}


def _checked(parse):
    """An argparse type that checks the text with parse but keeps the text."""
    def check(text):
        try:
            parse(text)
        except ValueError as error:
            raise argparse.ArgumentTypeError(str(error))
        return text
    return check


class _Stopped(BaseException):
    """A signal that came before the command ran: the servers are stopped on the way out."""

    def __init__(self, number):
        super().__init__(number)
        self.number = number


def parse(argv):
    parser = argparse.ArgumentParser(prog="serve.py", usage="serve.py KIND [OPTIONS] -- COMMAND [ARGS...]",
                                     description="Starts servers, runs COMMAND pointed at them, stops them.")
    kinds = parser.add_subparsers(dest="kind", required=True, metavar="KIND")
    for name, kind in KINDS.items():
        sub = kinds.add_parser(name, help=kind.help, description=kind.help, prog=f"serve.py {name}",
                               usage=f"serve.py {name} [OPTIONS] -- COMMAND [ARGS...]")
        kind.add_arguments(sub)
    if "--" not in argv or argv.index("--") == len(argv) - 1:
        parser.parse_args([a for a in argv if a != "--"])  # --help, or a bad kind or option
        parser.error("the command to run comes after --")
    split = argv.index("--")
    return parser.parse_args(argv[:split]), argv[split + 1:]


def main(argv):
    options, command = parse(argv)
    child = None

    def on_signal(number, _frame):
        if child is not None and child.poll() is None:
            child.send_signal(number)  # it ends, and then the servers do
        else:
            raise _Stopped(number)

    for number in (signal.SIGINT, signal.SIGTERM):
        signal.signal(number, on_signal)
    try:
        kind = KINDS[options.kind]
        with kind.serve(options) as environment:
            try:
                child = subprocess.Popen([*(unprivileged.AS_USER if kind.as_user else []), *command],
                                         env=environment)
            except OSError as error:
                print(f"serve.py: cannot run {command[0]}: {error.strerror}", file=sys.stderr)
                return 127
            while True:
                try:
                    status = child.wait()
                    break
                except _Stopped:
                    continue  # the command has it too
            return 128 - status if status < 0 else status
    except _Stopped as stopped:
        return 128 + stopped.number
    except (RuntimeError, OSError) as error:
        print(f"serve.py: {options.kind}: {' '.join(str(error).split())}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
