"""An unprivileged user for the servers that refuse root (sway, KWin, the
XScreenSaver daemon, which starts no module as root) and for their clients.

  USER, GROUP, IDS            who runs them: nobody:nogroup, by name and by id,
                              when run as root; otherwise the caller
  AS_USER                     the command prefix that runs a program as that user
                              (empty when not run as root)
  private_dir(parent, prefix) a new folder of mode 0700 that the user owns: a
                              home or an XDG_RUNTIME_DIR of a test's own
"""
import grp
import os
import pwd
import tempfile
from pathlib import Path

ROOT = os.geteuid() == 0
if ROOT:
    USER, GROUP = "nobody", "nogroup"
    IDS = (65534, 65534)
    AS_USER = ["setpriv", f"--reuid={USER}", f"--regid={GROUP}", "--clear-groups"]
else:  # already unprivileged: the servers run as the caller
    IDS = (os.getuid(), os.getgid())
    try:
        USER, GROUP = pwd.getpwuid(IDS[0]).pw_name, grp.getgrgid(IDS[1]).gr_name
    except KeyError:  # ids that name no one in the system's lists
        USER, GROUP = map(str, IDS)
    AS_USER = []


def private_dir(parent=None, prefix="tessellon-"):
    path = Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
    os.chown(path, *IDS)
    path.chmod(0o700)
    return path
