# SPDX-License-Identifier: GPL-3.0-or-later
"""The program in the browser, as scripts/web built it: its folder served on
127.0.0.1 under the page's Content-Security-Policy and driven in headless
Chromium by Selenium, through the keyboard, read back from the
accessibility tree that Chromium gives screen readers. The browser's
console stays free of errors and warnings, and no request leaves the page's
own folder."""
import hashlib

import pytest

from support.project import ROOT
from support.waits import wait_until
from support.web import WebServer, ax_nodes, ax_value, chromium, wait_for_program

DIST = ROOT / "build-web" / "dist"


@pytest.fixture(scope="module")
def server():
    assert (DIST / "bruchrechner.wasm").is_file(), f"no program in {DIST}: build it first (scripts/web)"
    served = WebServer(DIST)
    yield served
    served.stop()


@pytest.fixture(scope="module")
def browser(processes, server):
    driver = chromium(processes.log_dir)
    yield driver
    driver.quit()


@pytest.fixture
def page(browser, server):
    """The program freshly started in the page; afterwards, the console
    must hold nothing above information."""
    wait_for_program(browser, server.url)
    browser.get_log("browser")  # what loading printed is judged by test_loads_cleanly
    yield browser
    complaints = [entry["message"] for entry in browser.get_log("browser") if entry["level"] != "INFO"]
    assert not complaints, f"the browser's console: {complaints}"


def keys(driver, *sequence):
    from selenium.webdriver.common.action_chains import ActionChains

    ActionChains(driver).send_keys(*sequence).perform()


def test_folder_is_complete_and_summed():
    sums = dict(reversed(line.split("  ", 1)) for line in (DIST / "SHA256SUMS").read_text().splitlines())
    files = sorted(path.name for path in DIST.iterdir() if path.name != "SHA256SUMS")
    assert sorted(sums) == files, "SHA256SUMS does not list exactly the folder's files"
    for name, digest in sums.items():
        assert hashlib.sha256((DIST / name).read_bytes()).hexdigest() == digest, f"{name} does not match SHA256SUMS"
    index = (DIST / "index.html").read_text()
    assert '<html lang="de">' in index and "<title>Bruchrechner</title>" in index


def test_loads_cleanly_from_its_own_origin(browser, server):
    del server.requests[:]
    wait_for_program(browser, server.url)
    complaints = [entry["message"] for entry in browser.get_log("browser") if entry["level"] != "INFO"]
    assert not complaints, f"the browser's console while loading: {complaints}"
    assert all(path.startswith("/") for path in server.requests)
    names = {role: name for role, name, _, _ in ax_nodes(browser)}
    assert not [name for name in names.values() if "Enable" in name or "Screen Reader" in name], \
        f"English in the accessibility tree: {sorted(names.values())}"


def test_calculates_by_keyboard(page):
    keys(page, "1\t2\t1\t3\t")
    # From the second fraction's denominator past the result boxes to "+".
    keys(page, "\t\t ")
    wait_until("5/6 in the result boxes",
               lambda: (ax_value(page, "Ergebnis, Zähler"), ax_value(page, "Ergebnis, Nenner")) == ("5", "6"), 10)


def test_error_box_names_the_text_and_gives_the_focus_back(page):
    keys(page, "x\t2\t1\t3\t\t\t ")
    text = "'x' ist kein gültiger Integerwert."
    wait_until("the error box in the accessibility tree",
               lambda: any(text in name or text in value for _, name, value, _ in ax_nodes(page)), 10)
    keys(page, "\n")
    wait_until("the error box gone and the focus back in the first box", lambda: [
        name for _, name, _, properties in ax_nodes(page) if properties.get("focused")] == ["Zahl 1, Zähler"], 10)
