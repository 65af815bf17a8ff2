# SPDX-License-Identifier: GPL-3.0-or-later
"""The start-up benchmark of the program in the browser, as scripts/web
built it with BRUCH_BENCH=ON: the program's folder against the Qt floor
(bench/floor_qt.cpp, linked as the program is, in the program's page) and
a plain page with the same 17 controls and no WebAssembly
(bench/floor_html.html), each served from a server of its own on 127.0.0.1
and loaded in headless Chromium, BRUCH_BENCH_RUNS rounds (default 15) after
a warm-up, each round starting one page later. Each page is loaded in a
fresh browser profile (an empty cache), then, once its service worker
controls it, once more (from the service worker's cache).

The time is from the navigation to the first paint of the window: for the
Qt pages the first animation frame after which Qt's canvas holds more than
one colour, for the plain page its first contentful paint. A script that
the driver puts before the page's own takes it. On the Qt pages the first
contentful paint is the page's loading message, shown for comparison.
The figures go as JSON to build-web/bench-web.json; here every page is only
required to have painted, not judged.

Lighthouse's performance score of the program's folder, as the test server
serves it (compressed, with the README's headers), on its mobile and
desktop presets, BRUCH_BENCH_LIGHTHOUSE_RUNS runs each (default 5): the
median and the range, with the metrics of the median run, as JSON to
build-web/bench-lighthouse.json; not judged either."""
import json
import math
import os

import pytest

from support.lighthouse import audit as lighthouse_audit
from support.lighthouse import scores as lighthouse_scores
from support.project import BUILD, ROOT, run
from support.waits import wait_until
from support.web import Chromium, WebServer

WEB = ROOT / "build-web"
# The program last: the one measured against the others.
PAGES = {"html-floor": WEB / "floor/html", "qt-floor": WEB / "floor/qt", "bruchrechner": WEB / "dist"}
QT_PAGES = ("qt-floor", "bruchrechner")
VISITS = ("empty cache", "service worker")
# What the team aims at: the program at most this much slower than the Qt
# floor, and its window painted within these many milliseconds.
TARGET_RATIO = 1.05
TARGET_MS = {"empty cache": 3000, "service worker": 1500}
LIGHTHOUSE = BUILD / "tests" / "system" / "lighthouse"
LIGHTHOUSE_TARGETS = {"mobile": 95, "desktop": 100}
LIGHTHOUSE_METRICS = ("first-contentful-paint", "largest-contentful-paint", "speed-index", "total-blocking-time",
                      "cumulative-layout-shift", "interactive")

# Put before every document's own scripts. It looks at each animation
# frame, once the frame is drawn (a message posted from the frame's
# callback comes after the frame's painting), at Qt's canvas, copied small
# into a canvas of its own; the first time it holds more than one colour is
# the window's first paint. Until Qt has drawn, the canvas is transparent.
PROBE = """
(() => {
    const paint = window.bruchPaint = {};
    new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
            if (entry.name === 'first-contentful-paint')
                paint.contentful = entry.startTime;
    }).observe({ type: 'paint', buffered: true });
    const probe = document.createElement('canvas');
    const context = probe.getContext('2d', { willReadFrequently: true });
    const drawn = (canvas) => {
        if (!canvas || !canvas.width || !canvas.height)
            return false;
        probe.width = Math.ceil(canvas.width / 4);
        probe.height = Math.ceil(canvas.height / 4);
        context.drawImage(canvas, 0, 0, probe.width, probe.height);
        const pixels = new Uint32Array(context.getImageData(0, 0, probe.width, probe.height).data.buffer);
        return pixels.some((pixel) => pixel !== pixels[0]);
    };
    const afterFrame = new MessageChannel();
    afterFrame.port1.onmessage = () => {
        const shadow = document.getElementById('qt-shadow-container')?.shadowRoot;
        if (!drawn(shadow?.querySelector('.qt-window canvas'))) {
            requestAnimationFrame(frame);
            return;
        }
        paint.window = performance.now();
        paint.messageShown = !document.getElementById('message')?.hidden;
    };
    const frame = () => afterFrame.port2.postMessage(null);
    requestAnimationFrame(frame);
    // The loading message is hidden once Qt's runtime is ready, before
    // main() runs.
    new MutationObserver(() => {
        if (paint.ready === undefined && document.getElementById('message')?.hidden)
            paint.ready = performance.now();
    }).observe(document, { subtree: true, attributes: true, attributeFilter: ['hidden'] });
})();
"""


def rounds():
    return int(os.environ.get("BRUCH_BENCH_RUNS") or "15")


@pytest.fixture(scope="module")
def servers():
    """Each page's folder on a server of its own: an origin, and so a
    service worker, of its own."""
    for name, folder in PAGES.items():
        assert (folder / "index.html").is_file(), \
            f"no {name} in {folder}: build it first (BRUCH_BENCH=ON bash scripts/web)"
    served = {name: WebServer(folder) for name, folder in PAGES.items()}
    yield served
    for server in served.values():
        server.stop()


def visit(browser, name, url, visit_name):
    """Navigates to url (from a blank page, so that no earlier page's end
    is in the time) and waits for the paint of its window; what the probe
    saw."""
    browser.get("about:blank")
    browser.get(url)
    key = "window" if name in QT_PAGES else "contentful"
    seen = wait_until(f"the first paint of {name} ({visit_name})",
                      lambda: browser.script(f"const p = window.bruchPaint; return p && p.{key} && p"),
                      60, interval=0.25)
    # When the last byte of the program came, for where the time goes.
    seen["wasm"] = browser.script(
        "return performance.getEntriesByType('resource').find((e) => e.name.endsWith('.wasm'))?.responseEnd")
    return seen


def start_page(processes, name, url):
    """Both visits of one page in a fresh browser profile: the probe's
    figures for each."""
    browser = Chromium(processes.log_dir)
    try:
        browser.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PROBE})
        first = visit(browser, name, url, VISITS[0])
        wait_until(f"the service worker in control of {name}",
                   lambda: browser.script("return !!navigator.serviceWorker.controller"), 60)
        second = visit(browser, name, url, VISITS[1])
        return dict(zip(VISITS, (first, second)))
    finally:
        browser.quit()


def median(values):
    values = sorted(values)
    n = len(values)
    return values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2


def median_with_interval(values):
    """The median and, free of any assumption about the distribution, its
    95 % confidence interval: the order statistics about n/2 that the
    binomial distribution puts 1.96 standard deviations away (as
    bench/startbench.cpp gives it)."""
    values = sorted(values)
    n = len(values)
    spread = 1.96 * math.sqrt(n) / 2

    def at(rank):
        return values[int(min(max(rank, 1), n)) - 1]

    return median(values), at(math.floor(n / 2 - spread)), at(math.ceil(n / 2 + 1 + spread))


def time_of(name, seen):
    return seen["window"] if name in QT_PAGES else seen["contentful"]


def test_start_up_benchmark(servers, processes, report):
    runs = rounds()
    names = list(PAGES)
    measured = []  # one {page: {visit: what the probe saw}} for each round
    for round_number in range(runs + 1):  # round 0 warms up
        this_round = {}
        for i in range(len(names)):
            name = names[(round_number + i) % len(names)]
            this_round[name] = start_page(processes, name, servers[name].url)
        if round_number:
            measured.append(this_round)

    figures = {"runs": runs, "pages": {}, "ratios": {}}
    browser = run(["/usr/bin/chromium", "--version"]).strip()
    lines = [f"== the program in headless {browser}, {runs} rounds after a warm-up: from navigation to the "
             "window's first paint, ms (medians, min-max)",
             f"{'page':<14}" + "".join(f"{visit:>26}" for visit in VISITS)]
    for name in names:
        row = f"{name:<14}"
        figures["pages"][name] = {}
        for visit_name in VISITS:
            times = [time_of(name, r[name][visit_name]) for r in measured]
            figures["pages"][name][visit_name] = {"median": median(times), "min": min(times), "max": max(times),
                                                  "times": times}
            row += f"{median(times):>10.1f} ({min(times):.0f}-{max(times):.0f})".rjust(26)
        lines.append(row)
    # On the Qt pages the first contentful paint is the page's loading
    # message, not the window: hidden before the window paints.
    for name in QT_PAGES:
        for visit_name in VISITS:
            seen = [r[name][visit_name] for r in measured]
            message = [s["contentful"] for s in seen if s.get("contentful")]
            wasm = [s["wasm"] for s in seen if s.get("wasm")]
            ready = [s["ready"] for s in seen if s.get("ready")]
            shown = sum(bool(s["messageShown"]) for s in seen)
            figures["pages"][name][visit_name].update(loading_message=message, wasm_received=wasm,
                                                      runtime_ready=ready, message_shown_at_paint=shown)
            lines.append(f"  {name}, {visit_name}: loading message painted at "
                         f"{median(message or [0]):.1f} ms in {len(message)} of {runs}, .wasm received at "
                         f"{median(wasm or [0]):.1f} ms, Qt's runtime ready (the message hidden) at "
                         f"{median(ready or [0]):.1f} ms; the message still shown at the window's first paint "
                         f"in {shown} of {runs}")
    lines.append("bruchrechner against qt-floor, the ratio taken within each round (median, its 95 % interval):")
    verdicts = []
    for visit_name in VISITS:
        # Both pages' times in the same round share the machine's load of
        # the moment: their ratio round by round is steadier than the ratio
        # of the two medians.
        pages = figures["pages"]
        ratios = [program / floor for program, floor in zip(pages["bruchrechner"][visit_name]["times"],
                                                             pages["qt-floor"][visit_name]["times"])]
        middle, low, high = median_with_interval(ratios)
        figures["ratios"][visit_name] = {"median": middle, "low": low, "high": high, "ratios": ratios}
        lines.append(f"  {visit_name}: {middle:.3f} ({low:.3f}-{high:.3f})")
        program = figures["pages"]["bruchrechner"][visit_name]["median"]
        verdicts.append(f"{visit_name}: ratio {middle:.3f} {'<=' if middle <= TARGET_RATIO else '>'} {TARGET_RATIO}, "
                        f"{program:.0f} ms {'<=' if program <= TARGET_MS[visit_name] else '>'} "
                        f"{TARGET_MS[visit_name]} ms")
    lines.append("the team's targets (not judged here): " + "; ".join(verdicts))
    report.extend(lines)
    (WEB / "bench-web.json").write_text(json.dumps(figures, indent=2) + "\n")


def test_lighthouse_performance(servers, processes, report):
    runs = int(os.environ.get("BRUCH_BENCH_LIGHTHOUSE_RUNS") or "5")
    figures = {"runs": runs, "presets": {}}
    lines = [f"== Lighthouse's performance of the program, {runs} runs per preset (median, min-max; "
             "the metrics of the median run)"]
    for preset, target in LIGHTHOUSE_TARGETS.items():
        audits = [lighthouse_audit(LIGHTHOUSE, servers["bruchrechner"].url, preset,
                                   processes.log_dir / f"lighthouse-{preset}-{number}.json")
                  for number in range(runs)]
        audits.sort(key=lambda audit: lighthouse_scores(audit)["performance"])
        middle = audits[len(audits) // 2]
        scores = [lighthouse_scores(audit)["performance"] for audit in audits]
        metrics = {name: middle["audits"][name].get("displayValue") for name in LIGHTHOUSE_METRICS}
        figures["version"] = middle["lighthouseVersion"]
        figures["presets"][preset] = {"scores": scores, "median": scores[len(scores) // 2], "metrics": metrics}
        lines.append(f"  {preset}: {scores[len(scores) // 2]} ({scores[0]}-{scores[-1]}), the team's target "
                     f"{target} (not judged here); " + ", ".join(f"{name} {value}" for name, value in metrics.items()))
    lines[0] = lines[0].replace("Lighthouse's", f"Lighthouse {figures['version']}'s")
    report.extend(lines)
    (WEB / "bench-lighthouse.json").write_text(json.dumps(figures, indent=2) + "\n")
