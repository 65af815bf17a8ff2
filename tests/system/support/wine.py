# SPDX-License-Identifier: GPL-3.0-or-later
"""A Wine prefix in a virtual X server, Wine drawing Windows' own frames,
and the probe (tests/windows/winprobe.cpp) that asks Windows about the
program's windows and types into them: one Wine process for a whole check,
fed a command a line."""
import os
import select
import subprocess
import tempfile
import time
from pathlib import Path

from .processes import tail
from .waits import scaled
from .x11 import XServer


class WinePrefix:
    def __init__(self, processes, folder):
        self.processes = processes
        self.xserver = XServer(processes, name="xvfb-wine", screen="1280x1024x24")
        self.path = Path(folder) / "wine"
        # No Mono or Gecko to offer, no menu entries of the host's written for
        # shortcuts. No debugger: a program that crashes ends at once, where
        # winedbg would wait beside it, and every later wait for Wine's
        # processes with it, until that wait ran out in some other check.
        self.overrides = "mscoree,mshtml=;winemenubuilder.exe,winedbg.exe=d"
        self.env = dict(self.xserver.env, WINEPREFIX=str(self.path), WINEDEBUG="-all",
                        WINEDLLOVERRIDES=self.overrides)
        log = Path(folder) / "wineboot.log"
        with open(log, "wb") as out:
            booted = subprocess.run(["wineboot", "-i"], env=self.env, stdout=out, stderr=subprocess.STDOUT)
        if booted.returncode != 0 or not (self.path / "drive_c/windows").is_dir():
            raise AssertionError(f"Wine does not start ({self.version()}): its log {log}:\n{tail(log, 20)}")
        self.server_wait()
        # Wine draws the frames and places the windows itself, as Windows does.
        self.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Decorated", "/d", "N", "/f")
        self.reg("add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        # The checks begin with no Wine process and no server.
        self.server_wait()

    def version(self):
        try:
            return subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
        except FileNotFoundError:
            return "no wine"

    def run(self, *args, env=None, check=True, text=False, **kwargs):
        """Runs a Wine command to its end. Its output goes through files, not
        pipes: the services that Wine starts with its server keep whatever
        they inherited open, and a pipe would not end with the command."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            result = subprocess.run(args, env=env or self.env, stdout=out, stderr=err, **kwargs)
            out.seek(0)
            err.seek(0)
            result.stdout, result.stderr = out.read(), err.read()
        if text:
            result.stdout = result.stdout.decode("utf-8", "replace")
            result.stderr = result.stderr.decode("utf-8", "replace")
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(map(str, args))}: status {result.returncode}: {result.stderr!r}")
        return result

    def tool(self, *args, check=True, text=False):
        """Runs one of Wine's short commands (reg, winepath). Wine's server
        ends a few seconds after its last program, and a program that starts
        just then has its first message to the server cut off ("wine client
        error:0: recvmsg: Connection reset by peer", before the program has
        done anything); that program is run again once the server has gone."""
        cut_off = b"wine client error:0:"
        result = self.run(*args, check=False)
        if result.returncode != 0 and cut_off in result.stderr:
            print(f"{' '.join(map(str, args))}: Wine's server was ending; again once it has: {result.stderr!r}")
            self.server_wait()
            result = self.run(*args, check=False)
            if cut_off in result.stderr:
                raise AssertionError(f"{' '.join(map(str, args))}: no answer from Wine's server: {result.stderr!r}")
        if check and result.returncode != 0:
            raise AssertionError(f"{' '.join(map(str, args))}: status {result.returncode}: {result.stderr!r}")
        if text:
            result.stdout = result.stdout.decode("utf-8", "replace")
            result.stderr = result.stderr.decode("utf-8", "replace")
        return result

    def reg(self, *args, check=True):
        """Wine's registry lives in its server: what is written here, every
        Wine process started afterwards reads."""
        result = self.tool("wine", "reg", *args, check=check)
        return result.stdout.decode("utf-8", "replace").replace("\r", "")

    def server_wait(self, timeout=300):
        """Until every Wine process of the prefix has ended and its server with
        them (the probe too: stop it first)."""
        try:
            subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=scaled(timeout))
        except subprocess.TimeoutExpired:
            raise AssertionError(f"Wine's processes did not end in {scaled(timeout):.0f} s") from None

    def windows_path(self, path):
        return self.tool("winepath", "-w", str(path), text=True).stdout.strip()

    def close(self):
        subprocess.run(["wineserver", "-k"], env=self.env, check=False, stderr=subprocess.DEVNULL)


class Probe:
    """winprobe in batch mode: each call sends one command and returns its
    status and output lines."""

    def __init__(self, prefix, probe_exe):
        self.prefix = prefix
        self.exe = str(probe_exe)
        self.start()

    def start(self):
        self.process = self.prefix.processes.start(
            "winprobe", ["wine", self.exe, "batch"], env=self.prefix.env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.pending = b""

    def stop(self):
        """Ends the probe: its standard input closes, and it with it."""
        self.process.stdin.close()
        try:
            self.process.wait(scaled(30))
        except subprocess.TimeoutExpired:
            self.prefix.processes.stop(self.process)

    def __call__(self, *args, timeout=30):
        """status, output lines (without line ends)."""
        line = "\t".join(map(str, args)) + "\n"
        self.process.stdin.write(line.encode())
        self.process.stdin.flush()
        deadline = time.monotonic() + scaled(timeout)
        output = []
        while True:
            while b"\n" in self.pending:
                raw, self.pending = self.pending.split(b"\n", 1)
                text = raw.decode("utf-8", "replace").rstrip("\r")
                if text.startswith("winprobe status "):
                    return int(text.split()[-1]), output
                output.append(text)
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"winprobe did not answer '{' '.join(map(str, args))}' in {scaled(timeout):.0f} s")
            ready, _, _ = select.select([self.process.stdout], [], [], remaining)
            if ready:
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    raise AssertionError(f"winprobe ended (status {self.process.poll()}) at '{line.strip()}'")
                self.pending += chunk

    def ok(self, *args, timeout=30):
        status, output = self(*args, timeout=timeout)
        assert status == 0, f"winprobe {' '.join(map(str, args))}: status {status}: {output}"
        return output

    def text(self, *args):
        return "\n".join(self.ok(*args))

    def wait(self, title, seconds=20):
        return self("wait", title, seconds, timeout=seconds + 30)[0] == 0

    def gone(self, title, seconds=10):
        return self("gone", title, seconds, timeout=seconds + 30)[0] == 0

    def windows(self):
        """Every visible top-level window: title, class, rect, enabled, owner, state."""
        return [line.split("\t") for line in self.ok("list")]

    def keys(self, *keys):
        self.ok("key", *keys)

    def type(self, text):
        self.ok("type", text)
