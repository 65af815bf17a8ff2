// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up benchmark driver. It is the X server's window manager (it holds
// SubstructureRedirect on the root window and grants every request), starts
// each program round-robin, and observes it from outside, driven by events:
//   map    spawn until the program asks for its top-level window to be mapped;
//   paint  spawn until the first DAMAGE report on that window after mapping;
//   rss    VmRSS and the number of shared objects mapped, once the window has
//          had no damage for 300 ms;
//   click  for programs marked with '+': boxes filled with 1, 2, 1, 3 by
//          XTEST keys, then a click on "+"; from the button's release until
//          the window's next damage.
// Each program is closed by WM_DELETE_WINDOW, as a window manager does.
//
//   startbench [--runs N] [--json FILE] NAME=PROGRAM [NAME=+PROGRAM ...]
// The last program is the one measured; medians are given as ratios to
// each of the others.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Program {
    std::string name;
    std::string path;
    bool click = false;
};

struct Sample {
    double map = 0, paint = 0, rssKiB = 0, libraries = 0, click = -1;
};

Display* display = nullptr;
int damageEvent = 0;
bool otherWindowManager = false;
int extraWindows = 0; // windows mapped besides the measured one, such as an error box

int onXError(Display*, XErrorEvent* error)
{
    if (error->error_code == BadAccess)
        otherWindowManager = true;
    return 0; // windows vanish while we look at them; that is fine
}

// Waits for the next X event up to `timeoutMs`; false on timeout.
bool nextEvent(XEvent& event, double timeoutMs)
{
    if (XPending(display)) {
        XNextEvent(display, &event);
        return true;
    }
    const int fd = ConnectionNumber(display);
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    timeval tv{static_cast<time_t>(timeoutMs / 1000), static_cast<suseconds_t>(std::fmod(timeoutMs, 1000.0) * 1000)};
    if (select(fd + 1, &fds, nullptr, nullptr, &tv) <= 0 && !XPending(display))
        return false;
    if (!XPending(display))
        return false;
    XNextEvent(display, &event);
    return true;
}

// Grants what a client asks of the window manager; returns the damage
// notification's drawable, or None.
Drawable handleWmEvent(const XEvent& event)
{
    if (event.type == MapRequest) {
        ++extraWindows;
        XMapWindow(display, event.xmaprequest.window);
    } else if (event.type == ConfigureRequest) {
        const XConfigureRequestEvent& r = event.xconfigurerequest;
        XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
        XConfigureWindow(display, r.window, static_cast<unsigned>(r.value_mask), &changes);
    } else if (event.type == damageEvent + XDamageNotify) {
        const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(event);
        XDamageSubtract(display, d.damage, None, None);
        return d.drawable;
    }
    return None;
}

std::pair<double, double> memoryOf(pid_t pid)
{
    double rss = 0;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::atof(line.c_str() + 6);
    std::set<std::string> libraries;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            libraries.insert(line.substr(slash));
    }
    return {rss, static_cast<double>(libraries.size())};
}

// Runs until `window` has been free of damage for `quietMs`; false if the program died.
bool waitQuiet(Window window, double quietMs, double limitMs = 5000)
{
    const auto start = Clock::now();
    auto last = Clock::now();
    while (msSince(last) < quietMs && msSince(start) < limitMs) {
        XEvent event;
        if (nextEvent(event, quietMs - msSince(last)) && handleWmEvent(event) == window)
            last = Clock::now();
    }
    return msSince(start) < limitMs;
}

// Waits for the next damage of `window`; its time in ms from `since`, or -1.
double waitDamage(Window window, Clock::time_point since, double limitMs = 5000)
{
    while (msSince(since) < limitMs) {
        XEvent event;
        if (nextEvent(event, limitMs - msSince(since)) && handleWmEvent(event) == window)
            return msSince(since);
    }
    return -1;
}

void typeKeys(const char* keys)
{
    for (const char* k = keys; *k; ++k) {
        const KeySym sym = *k == '\t' ? XK_Tab : static_cast<KeySym>(*k);
        const KeyCode code = XKeysymToKeycode(display, sym);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XFlush(display);
        usleep(20000);
    }
}

std::optional<Sample> runOnce(const Program& program)
{
    Sample sample;
    const auto spawn = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl(program.path.c_str(), program.path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }

    Window window = None;
    Damage damage = None;
    extraWindows = 0;
    bool ok = false;
    // Map request, then the first damage after mapping.
    while (msSince(spawn) < 10000) {
        XEvent event;
        if (!nextEvent(event, 100))
            continue;
        if (event.type == MapRequest && window == None) {
            sample.map = msSince(spawn);
            window = event.xmaprequest.window;
            damage = XDamageCreate(display, window, XDamageReportNonEmpty);
            XMapWindow(display, window);
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
            XFlush(display);
        } else if (handleWmEvent(event) == window && window != None) {
            sample.paint = msSince(spawn);
            ok = true;
            break;
        }
    }

    if (ok && waitQuiet(window, 300)) {
        std::tie(sample.rssKiB, sample.libraries) = memoryOf(pid);
        if (program.click) {
            typeKeys("1\t2\t1\t3");
            waitQuiet(window, 300);
            XTestFakeMotionEvent(display, DefaultScreen(display), 200, 60, CurrentTime);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XFlush(display);
            waitQuiet(window, 100);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XFlush(display);
            sample.click = waitDamage(window, Clock::now());
            waitQuiet(window, 100);
            if (extraWindows > 0) {
                // An error box: the entries did not arrive, and the time is not the result's.
                std::fprintf(stderr, "startbench: %s opened another window\n", program.name.c_str());
                ok = false;
            }
        }
    } else {
        ok = false;
    }

    // Close as a window manager does; force it only if that fails.
    if (window != None) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, window, False, NoEventMask, &close);
        XFlush(display);
    }
    int status = 0;
    const auto closing = Clock::now();
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (msSince(closing) > 5000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ok = false;
            break;
        }
        XEvent event;
        if (nextEvent(event, 10))
            handleWmEvent(event);
    }
    if (damage != None)
        XDamageDestroy(display, damage);
    XSync(display, True);
    if (!ok)
        return std::nullopt;
    return sample;
}

struct Stats {
    double min, median, max;
};

Stats statsOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

struct Interval {
    double median, low, high;
};

// The median and, free of any assumption about the distribution, its 95%
// confidence interval: the order statistics about n/2 that the binomial
// distribution puts 1.96 standard deviations away.
Interval medianWithInterval(std::vector<double> values)
{
    if (values.empty())
        return {0, 0, 0};
    const Stats st = statsOf(values);
    std::sort(values.begin(), values.end());
    const double n = double(values.size());
    const double spread = 1.96 * std::sqrt(n) / 2;
    const auto at = [&](double rank) { return values[size_t(std::clamp(rank, 1.0, n)) - 1]; };
    return {st.median, at(std::floor(n / 2 - spread)), at(std::ceil(n / 2 + 1 + spread))};
}

} // namespace

int main(int argc, char* argv[])
{
    int runs = 15;
    std::string jsonPath;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--json" && i + 1 < argc) {
            jsonPath = argv[++i];
        } else if (const auto eq = arg.find('='); eq != std::string::npos) {
            Program p{arg.substr(0, eq), arg.substr(eq + 1)};
            if (!p.path.empty() && p.path[0] == '+') {
                p.click = true;
                p.path.erase(0, 1);
            }
            programs.push_back(p);
        } else {
            std::fprintf(stderr, "usage: startbench [--runs N] [--json FILE] NAME=[+]PROGRAM ...\n");
            return 2;
        }
    }
    if (programs.empty() || runs < 1) {
        std::fprintf(stderr, "startbench: nothing to measure\n");
        return 2;
    }

    display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startbench: no X display\n");
        return 1;
    }
    XSetErrorHandler(onXError);
    int damageError = 0, xtestEvent = 0, xtestError = 0, major = 0, minor = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError) ||
        !XTestQueryExtension(display, &xtestEvent, &xtestError, &major, &minor)) {
        std::fprintf(stderr, "startbench: the X server lacks DAMAGE or XTEST\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (otherWindowManager) {
        std::fprintf(stderr, "startbench: another window manager runs on this display\n");
        return 1;
    }

    std::map<std::string, std::vector<Sample>> samples;
    // Each round's samples, by program, for the ratios taken within a round.
    std::vector<std::map<std::string, Sample>> rounds;
    int failures = 0;
    for (int round = 0; round <= runs; ++round) { // round 0 warms up
        // Each round starts one program later, so that no program always
        // follows the same one (and whatever its end leaves to the system).
        std::map<std::string, Sample> thisRound;
        for (size_t i = 0; i < programs.size(); ++i) {
            const Program& program = programs[(round + i) % programs.size()];
            const auto sample = runOnce(program);
            if (!sample) {
                std::fprintf(stderr, "startbench: %s failed in round %d\n", program.name.c_str(), round);
                ++failures;
            } else if (round > 0) {
                samples[program.name].push_back(*sample);
                thisRound[program.name] = *sample;
            }
        }
        if (round > 0)
            rounds.push_back(std::move(thisRound));
    }

    struct Metric {
        const char* name;
        const char* unit;
        double Sample::*field;
    };
    const Metric metrics[] = {{"map", "ms", &Sample::map},
                              {"paint", "ms", &Sample::paint},
                              {"rss", "KiB", &Sample::rssKiB},
                              {"libraries", "", &Sample::libraries},
                              {"click", "ms", &Sample::click}};
    std::ostringstream json;
    json << "{\n  \"runs\": " << runs << ",\n  \"programs\": {";
    std::printf("%-12s %-10s %10s %10s %10s\n", "program", "metric", "min", "median", "max");
    std::map<std::string, std::map<std::string, double>> medians;
    bool firstProgram = true;
    for (const Program& program : programs) {
        json << (firstProgram ? "" : ",") << "\n    \"" << program.name << "\": {";
        firstProgram = false;
        bool firstMetric = true;
        for (const Metric& metric : metrics) {
            std::vector<double> values;
            for (const Sample& s : samples[program.name])
                if (s.*metric.field >= 0)
                    values.push_back(s.*metric.field);
            if (values.empty())
                continue;
            const Stats st = statsOf(values);
            medians[program.name][metric.name] = st.median;
            std::printf("%-12s %-10s %10.1f %10.1f %10.1f %s\n", program.name.c_str(), metric.name, st.min, st.median,
                        st.max, metric.unit);
            json << (firstMetric ? "" : ",") << "\n      \"" << metric.name << "\": {\"min\": " << st.min
                 << ", \"median\": " << st.median << ", \"max\": " << st.max << ", \"unit\": \"" << metric.unit
                 << "\"}";
            firstMetric = false;
        }
        json << "\n    }";
    }
    json << "\n  },\n  \"ratios\": {";

    const Program& measured = programs.back();
    std::printf("\nmedians of %s as ratios (differences for memory); paint within a round, with the\n"
                "median's 95%% interval:\n",
                measured.name.c_str());
    bool firstRatio = true;
    for (const Program& floor : programs) {
        if (&floor == &measured)
            continue;
        auto& m = medians[measured.name];
        auto& f = medians[floor.name];
        const double paint = m["paint"] / f["paint"];
        const double map = m["map"] / f["map"];
        const double rssDiff = (m["rss"] - f["rss"]) / 1024;
        const double libDiff = m["libraries"] - f["libraries"];
        // The two programs' paint times in the same round share the
        // machine's load of the moment; their ratio round by round is
        // steadier than the ratio of the two medians.
        std::vector<double> paired;
        for (const auto& round : rounds)
            if (round.count(measured.name) && round.count(floor.name))
                paired.push_back(round.at(measured.name).paint / round.at(floor.name).paint);
        const Interval pairedPaint = medianWithInterval(paired);
        std::printf("  vs %-10s paint %.2fx, map %.2fx, rss %+.1f MiB, libraries %+.0f; paint in a round %.3fx "
                    "(%.3f-%.3f)\n",
                    floor.name.c_str(), paint, map, rssDiff, libDiff, pairedPaint.median, pairedPaint.low,
                    pairedPaint.high);
        json << (firstRatio ? "" : ",") << "\n    \"" << floor.name << "\": {\"paint\": " << paint
             << ", \"map\": " << map << ", \"rss_diff_mib\": " << rssDiff << ", \"libraries_diff\": " << libDiff
             << ", \"paint_in_round\": {\"median\": " << pairedPaint.median << ", \"low\": " << pairedPaint.low
             << ", \"high\": " << pairedPaint.high << "}}";
        firstRatio = false;
    }
    json << "\n  },\n  \"failures\": " << failures << "\n}\n";
    if (!jsonPath.empty())
        std::ofstream(jsonPath) << json.str();
    XCloseDisplay(display);
    return failures ? 1 : 0;
}
