# SPDX-License-Identifier: GPL-3.0-or-later
"""Lighthouse, the audit that Chromium's developers publish, as a yardstick
of the page: the version that tests/system/lighthouse/package-lock.json
pins, installed there by `npm ci` (tests/system/CMakeLists.txt), run in
Debian's headless Chromium on a page that a server on this machine serves."""
import json
import os
import subprocess

from support.project import is_root

CLI = ["node_modules", "lighthouse", "cli", "index.js"]
CATEGORIES = ("performance", "accessibility", "best-practices", "seo")
# Nothing but the page: no first-run dialogs, updates or other requests of
# the browser's own.
CHROME_FLAGS = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync"]


def audit(folder, url, preset, report_path, timeout=300):
    """Lighthouse's report of the page at URL as a dict, by the PRESET
    "mobile" (its default: a phone on a slow network, simulated) or
    "desktop", run from the installation in FOLDER; its JSON kept at
    REPORT_PATH."""
    cli = folder.joinpath(*CLI)
    assert cli.is_file(), f"no Lighthouse in {folder}: install it with npm ci there"
    # Chromium's sandbox does not start for root.
    flags = CHROME_FLAGS + (["--no-sandbox"] if is_root() else [])
    command = ["node", str(cli), url, "--output=json", f"--output-path={report_path}", "--quiet",
               f"--only-categories={','.join(CATEGORIES)}", f"--chrome-flags={' '.join(flags)}",
               "--no-enable-error-reporting"]
    if preset == "desktop":
        command.append("--preset=desktop")
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                            env=dict(os.environ, CHROME_PATH="/usr/bin/chromium"))
    assert result.returncode == 0, f"Lighthouse ended with status {result.returncode}:\n{result.stderr[-3000:]}"
    return json.loads(report_path.read_text())


def scores(report):
    """Each category's score, 0 to 100."""
    return {name: round(100 * report["categories"][name]["score"]) for name in CATEGORIES}


def shortfalls(report, category):
    """The audits that cost CATEGORY points: (id, score, what it says) of
    each that counts in its score and did not score fully."""
    audits = report["audits"]
    found = []
    for ref in report["categories"][category]["auditRefs"]:
        item = audits[ref["id"]]
        if ref["weight"] > 0 and item["score"] is not None and item["score"] < 1:
            found.append((ref["id"], item["score"], item.get("displayValue") or item["title"]))
    return found
