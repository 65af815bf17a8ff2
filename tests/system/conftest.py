# SPDX-License-Identifier: GPL-3.0-or-later
"""The environments the system checks run in, one fixture each, set up once
per module and torn down in order: whatever a fixture started ends with it."""
import os
import shutil

import pytest

from support import compositors
from support.buses import start_accessibility_bus, start_session_bus
from support.processes import Processes
from support.project import BUILD, WEB_DIST, run
from support.web import WebServer
from support.wine import WinePrefix
from support.x11 import XServer, start_window_manager


@pytest.fixture(scope="module")
def processes(request):
    # The logs of a module's last run, kept in the build folder.
    logs = BUILD / "system-logs" / request.module.__name__
    shutil.rmtree(logs, ignore_errors=True)
    started = Processes(logs)
    print(f"logs of what this module starts: {started.log_dir}")
    yield started
    started.stop_all()


@pytest.fixture
def apps(processes, request):
    """What one check starts itself (the program under test, above all):
    ended when the check ends, so that a failed check leaves nothing behind."""
    started = Processes(processes.log_dir / request.node.name.replace("/", "_"))
    yield started
    started.stop_all()


@pytest.fixture(scope="module")
def report(request):
    """Lines for the log, shown together when the module's checks have ended
    (tables and summaries that pytest's capture would otherwise hide)."""
    lines = []
    yield lines
    reporter = request.config.pluginmanager.get_plugin("terminalreporter")
    capture = request.config.pluginmanager.get_plugin("capturemanager")
    if lines and reporter and capture:
        with capture.global_and_fixture_disabled():
            for line in lines:
                reporter.write_line(line)


@pytest.fixture(scope="module")
def xserver(processes):
    return XServer(processes)


@pytest.fixture(scope="module")
def session_bus(processes, xserver):
    """A session bus of the module's own, with the accessibility bus on it:
    xserver.env (which every program of the module is started with) then
    points at it."""
    xserver.env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes)
    start_accessibility_bus(processes, xserver.env)
    return xserver.env["DBUS_SESSION_BUS_ADDRESS"]


@pytest.fixture(scope="module")
def window_manager(processes, xserver):
    return start_window_manager(processes, xserver)


@pytest.fixture(scope="session")
def staged(tmp_path_factory):
    """The program built for /usr in the build folder, installed into a
    staging folder as a package would install it."""
    assert (BUILD / "bruchrechner").is_file(), f"no program in {BUILD}: build it first (scripts/system-checks)"
    stage = tmp_path_factory.mktemp("stage")
    run(["cmake", "--install", str(BUILD)], env=dict(os.environ, DESTDIR=str(stage)))
    yield stage
    shutil.rmtree(stage, ignore_errors=True)


@pytest.fixture(scope="module")
def wine(processes, tmp_path_factory):
    """A Wine prefix of the module's own in a virtual X server of its own;
    Wine's server is ended with it."""
    prefix = WinePrefix(processes, tmp_path_factory.mktemp("wine"))
    print(prefix.version())
    yield prefix
    prefix.close()


@pytest.fixture(scope="module", params=compositors.chosen())
def compositor(request, processes, xserver, session_bus, staged, tmp_path_factory):
    """Each Wayland compositor in turn (COMPOSITORS picks some), for all of a
    module's checks under it, ended before the next starts; the staged
    program's desktop files are in its data folders."""
    work = tmp_path_factory.mktemp(request.param)
    running = compositors.start(request.param, processes, xserver, work, data_dirs=[staged / "usr/share"])
    print(f"{running.name} {running.version()}")
    yield running
    running.stop()
    shutil.rmtree(work, ignore_errors=True)


@pytest.fixture(scope="module")
def server():
    """The browser's folder, served on 127.0.0.1."""
    assert (WEB_DIST / "bruchrechner.wasm").is_file(), f"no program in {WEB_DIST}: build it first (scripts/web)"
    served = WebServer(WEB_DIST)
    yield served
    served.stop()
