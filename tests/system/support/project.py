# SPDX-License-Identifier: GPL-3.0-or-later
"""The project's source and build folders, as CTest passes them."""
import os
import subprocess
from pathlib import Path

ROOT = Path(os.environ.get("BRUCH_SOURCE", Path(__file__).resolve().parents[3]))
BUILD = Path(os.environ.get("BRUCH_BUILD", ROOT / "build-desktop"))
# The browser's folder, as scripts/web builds it.
WEB_DIST = ROOT / "build-web" / "dist"


def run(args, **kwargs):
    """Runs a command to its end; a failure shows its output."""
    result = subprocess.run(args, capture_output=True, text=True, **kwargs)
    assert result.returncode == 0, (
        f"{' '.join(map(str, args))} ended with status {result.returncode}:\n{result.stdout}{result.stderr}"
    )
    return result.stdout


def is_root():
    return os.geteuid() == 0
