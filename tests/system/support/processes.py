# SPDX-License-Identifier: GPL-3.0-or-later
"""Processes a check starts, each with its output in a log file, all ended
when the check's fixture ends, also when the check failed; with them the
temporary folders they were given."""
import os
import shutil
import signal
import subprocess
import tempfile
from pathlib import Path

from .waits import GiveUp, scaled, wait_until


class Processes:
    def __init__(self, log_dir):
        self.log_dir = Path(log_dir)
        self.log_dir.mkdir(parents=True, exist_ok=True)
        self.started = []
        self.folders = []

    def temp_dir(self, prefix):
        """A private temporary folder, removed once these processes have ended."""
        folder = Path(tempfile.mkdtemp(prefix=f"bruch-{prefix}-"))
        self.folders.append(folder)
        return folder

    def start(self, name, args, env=None, **kwargs):
        """Starts args in a process group of its own; its standard output and
        error go to LOG_DIR/NAME.log unless given."""
        log = self.log_dir / f"{name}.log"
        kwargs.setdefault("stdout", open(log, "wb"))
        kwargs.setdefault("stderr", subprocess.STDOUT)
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        process = subprocess.Popen(args, env=env, start_new_session=True, **kwargs)
        process.name = name
        process.log = log
        self.started.append(process)
        return process

    def start_announcing(self, name, args, what, timeout, env=None):
        """Starts a server that writes one line to a descriptor once it takes
        clients (args names it as FD, replaced by its number): the process and
        that line. A server that ends first, or says nothing in time, fails
        the check with its log."""
        read, write = os.pipe()
        process = self.start(name, [arg.replace("FD", str(write)) for arg in args], env=env, pass_fds=(write,))
        os.close(write)
        os.set_blocking(read, False)
        received = b""

        def announced():
            nonlocal received
            if process.poll() is not None:
                raise GiveUp(f"{name} ended with status {process.returncode}")
            try:
                received += os.read(read, 4096)
            except BlockingIOError:
                pass
            return received.endswith(b"\n") and received.strip().decode()

        try:
            return process, wait_until(what, announced, timeout)
        except AssertionError as error:
            raise AssertionError(f"{name} did not start: {error}; its log {process.log}:\n{tail(process.log)}") from None
        finally:
            os.close(read)

    def stop(self, process, timeout=5):
        """Ends the process and what it started: SIGTERM, then SIGKILL."""
        if process.poll() is None:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                try:
                    os.killpg(process.pid, sig)
                except ProcessLookupError:
                    break
                try:
                    process.wait(scaled(timeout))
                    break
                except subprocess.TimeoutExpired:
                    continue
        else:
            # Its group may outlive it.
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        for stream in (process.stdout, process.stderr):
            if stream and not stream.closed:
                stream.close()

    def stop_all(self):
        for process in reversed(self.started):
            self.stop(process)
        self.started.clear()
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)
        self.folders.clear()


def tail(path, lines=10):
    try:
        text = Path(path).read_text(errors="replace").splitlines()
    except OSError:
        return f"(no log at {path})"
    return "\n".join(text[-lines:]) or "(empty)"
