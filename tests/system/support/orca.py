# SPDX-License-Identifier: GPL-3.0-or-later
"""The Orca screen reader in a German desktop session, speaking through
speech-dispatcher into a file instead of a sound device, and what the checks
ask of it: what was spoken since a mark, waits for speech and for silence,
and a failure report with everything spoken and where the logs are."""
import os
import re
import stat
import subprocess
import time
from pathlib import Path

from .processes import tail
from .project import run
from .waits import WaitTimeout, scaled, wait_until

# Orca's word for a push button: "Druckknopf" up to Orca 43, "Knopf" later.
BUTTON = "(Druckknopf|Knopf)"


def german_session(work, env):
    """A German user's session, in a home of its own: env with HOME and the
    locale set. The locale is compiled into the work folder rather than into
    the system."""
    home = work / "home"
    (home / ".config").mkdir(parents=True)
    (home / ".local/share").mkdir(parents=True)
    (work / "locale").mkdir()
    run(["localedef", "-i", "de_DE", "-f", "UTF-8", str(work / "locale/de_DE.UTF-8")])
    # libao, should anything open a sound device, gets its null driver.
    (home / ".libao").write_text("default_driver=null\n")
    return dict(env, HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                XDG_DATA_HOME=str(home / ".local/share"), LOCPATH=str(work / "locale"),
                LANG="de_DE.UTF-8", LANGUAGE="de", LC_ALL="de_DE.UTF-8")


def _started(process, what, condition, timeout):
    """Waits until condition holds. A helper that ends before, or never gets
    there, fails in one line naming it and its log; one that ends fails at
    once."""
    try:
        state = wait_until(what, lambda: "ended" if process.poll() is not None else condition() and "up", timeout)
    except WaitTimeout:
        state = f"not within {scaled(timeout):.0f} s"
    if state != "up":
        if state == "ended":
            state = f"ended with status {process.returncode} first"
        last = tail(process.log, 1)
        raise AssertionError(f"{process.name} failed to start: {what}: {state}; its log {process.log} ends: {last}")


def start_speech_dispatcher(processes, env, work, spoken):
    """speech-dispatcher whose every utterance becomes a line of the file
    spoken; returns env with SPEECHD_ADDRESS pointing at it."""
    # speech-dispatcher's generic module runs a command for each utterance:
    # this one appends the text as a line to the file, text and line end in
    # one write, since the module kills the command of an utterance that the
    # next one cuts short.
    config = work / "speechd"
    (config / "modules").mkdir(parents=True)
    (config / "speechd.conf").write_text(
        'AudioOutputMethod "libao"\n'
        'DefaultLanguage "de"\n'
        'AddModule "capture" "sd_generic" "capture.conf"\n'
        "DefaultModule capture\n")
    (config / "modules/capture.conf").write_text(
        f"GenericExecuteSynth \"printf \\'%s\\\\n\\' \\'$DATA\\' >>{spoken}\"\n"
        'GenericLanguage "de" "de" "utf-8"\n'
        'AddVoice "de" "MALE1" "de"\n'
        'DefaultVoice "de"\n')
    socket = Path(env["XDG_RUNTIME_DIR"]) / "speech-dispatcher/speechd.sock"
    socket.parent.mkdir(exist_ok=True)
    env = dict(env, SPEECHD_ADDRESS=f"unix_socket:{socket}")
    own_logs = processes.log_dir / "speech-dispatcher"
    own_logs.mkdir()
    speechd = processes.start("speech-dispatcher", [
        "speech-dispatcher", "--run-single", "--timeout", "0", "--config-dir", str(config),
        "--communication-method", "unix_socket", "--socket-path", str(socket), "--log-dir", str(own_logs),
    ], env=env)
    _started(speechd, "listening on its socket",
             lambda: socket.exists() and stat.S_ISSOCK(socket.stat().st_mode), 10)
    return env


class ScreenReader:
    """Orca, started in env (with speech-dispatcher's address), and the
    speech it writes to the file spoken."""

    def __init__(self, processes, env, spoken, xserver):
        self.env, self.spoken, self.xserver = env, spoken, xserver
        self.log_dir = processes.log_dir
        self.program = None  # the program under test, for the failure report
        spoken.write_text("")
        # Orca does not start beside another Orca of the same user anywhere on
        # the machine, and "orca --replace" would kill that one, which is not
        # this check's to end: the check fails instead, naming it.
        others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True,
                                text=True).stdout.split()
        assert not others, (f"orca cannot start: another Orca of this user runs (PID {', '.join(others)}), "
                            "beside which Orca does not start")
        self.orca = processes.start("orca", ["orca"], env=env)
        start = self.mark()
        _started(self.orca, "saying 'Bildschirmleser an'",
                 lambda: "Bildschirmleser an" in self.spoken.read_text(), 30)
        # Orca says so before it listens: a window that opens before Orca's
        # focus and window listeners reach the accessibility registry is never
        # heard of, which a busy machine makes likelier. The program starts
        # once the registry lists both.
        _started(self.orca, "registering its focus and window listeners", self._listens, 30)
        self.quiet()
        print(f"Orca {self.version()} started: {quoted(self.since(start))}")

    def _listens(self):
        def ask(*args):
            return subprocess.run(["dbus-send", "--reply-timeout=2000", *args], env=self.env,
                                  capture_output=True, text=True, timeout=10).stdout

        bus = ask("--session", "--print-reply=literal", "--dest=org.a11y.Bus", "/org/a11y/bus",
                  "org.a11y.Bus.GetAddress").strip()
        events = ask(f"--bus={bus}", "--print-reply", "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/registry",
                     "org.a11y.atspi.Registry.GetRegisteredEvents")
        return '"Object:StateChanged:Focused"' in events and '"Window:Activate:"' in events

    def version(self):
        return subprocess.run(["orca", "--version"], capture_output=True, text=True).stdout.strip()

    def lines(self):
        return self.spoken.read_text(errors="replace").splitlines()

    def mark(self):
        """The number of lines spoken so far: what follows is the next step's."""
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]

    def wait_for(self, mark, pattern, step, timeout=30, failed=lambda: None):
        """Waits until a line spoken after mark matches pattern (from its
        start), then until Orca is quiet; returns what was spoken since mark.
        Orca or the program ending, or failed() naming a reason, fails the
        wait at once."""
        def heard():
            reason = failed()
            if reason:
                return reason
            for process in (self.orca, self.program):
                if process is not None and process.poll() is not None:
                    return f"{process.name} ended with status {process.returncode}"
            return any(re.match(pattern, line) for line in self.since(mark))

        try:
            outcome = wait_until(f"{step}: speech matching /{pattern}/", heard, timeout)
        except WaitTimeout:
            outcome = f"none came within {scaled(timeout):.0f} s"
        if outcome is not True:
            raise AssertionError(self.report(
                f"{step}: expected speech matching /{pattern}/, but {outcome}; spoken since the step: "
                f"{quoted(self.since(mark))}"))
        self.quiet()
        return self.since(mark)

    def quiet(self, seconds=0.5):
        """Until nothing more has been spoken for that long."""
        start = self.mark()
        last = [start, time.monotonic()]

        def silent():
            count = self.mark()
            if count != last[0]:
                last[:] = [count, time.monotonic()]
            return time.monotonic() - last[1] >= scaled(seconds)

        try:
            wait_until(f"Orca to be quiet for {seconds} s", silent, 25)
        except WaitTimeout:
            raise AssertionError(self.report(f"Orca did not fall quiet for {seconds} s within {scaled(25):.0f} s; "
                                             f"spoken meanwhile: {quoted(self.since(start))}")) from None

    def focused_window(self):
        try:
            result = subprocess.run(["xdotool", "getwindowfocus", "getwindowname"], env=self.xserver.env,
                                    capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return "(xdotool did not answer)"
        return (result.stdout or result.stderr).strip()

    def report(self, message):
        """message, then everything spoken, whether the program runs, what it
        and Orca printed, the window with the focus and where the logs are."""
        parts = [message, f"--- everything spoken ({self.spoken}):", *[f"    {line}" for line in self.lines()]]
        if self.program is not None:
            status = self.program.poll()
            parts.append("--- the program is running" if status is None else f"--- the program has ended with "
                                                                                f"status {status}")
            parts += [f"--- the program printed ({self.program.log}):", tail(self.program.log, 20)]
        parts += [f"--- Orca printed ({self.orca.log}):", tail(self.orca.log, 20),
                  f"--- the window with the focus: '{self.focused_window()}'",
                  f"--- all logs: {self.log_dir}"]
        return "\n".join(parts)


def quoted(lines):
    return " ".join(f"'{line}'" for line in lines) or "(nothing)"
