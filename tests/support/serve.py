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
import signal
import subprocess
import sys
from collections import namedtuple
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wine  # noqa: E402
import xservers  # noqa: E402

Kind = namedtuple("Kind", "help add_arguments serve")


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


KINDS = {
    "xvfb": Kind("a virtual X screen", _xvfb_arguments, _xvfb),
    "xorg-heads": Kind("an X server with several heads side by side", _xorg_arguments, _xorg_heads),
    "wine": Kind("a Wine session of a Windows build", _wine_arguments, _wine),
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
        with KINDS[options.kind].serve(options) as environment:
            try:
                child = subprocess.Popen(command, env=environment)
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
