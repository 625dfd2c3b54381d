"""An unprivileged user for the servers that refuse root (sway, KWin, the
XScreenSaver daemon, which starts no module as root) and for their clients.

  USER, GROUP, IDS            who runs them: nobody:nogroup, by name and by id
  AS_USER                     the command prefix that runs a program as that user
  private_dir(parent, prefix) a new folder of mode 0700 that the user owns: a
                              home or an XDG_RUNTIME_DIR of a test's own
"""
import os
import tempfile
from pathlib import Path

USER, GROUP = "nobody", "nogroup"
IDS = (65534, 65534)
AS_USER = ["setpriv", f"--reuid={USER}", f"--regid={GROUP}", "--clear-groups"]


def private_dir(parent=None, prefix="tessellon-"):
    path = Path(tempfile.mkdtemp(prefix=prefix, dir=parent))
    os.chown(path, *IDS)
    path.chmod(0o700)
    return path
