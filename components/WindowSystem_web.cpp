// SPDX-License-Identifier: GPL-3.0-or-later
// The browser (Qt for WebAssembly): the program runs in a page, whose Qt
// draws its windows, frames included, into the page.
#include "WindowSystem.h"

#include <QByteArray>
#include <QLocale>
#include <QUrl>
#include <QWidget>

#include <emscripten.h>

#include <cstdlib>

namespace {

// The path in the address of the script that the page loaded the program
// by, percent-encoded, in a buffer that the caller frees. The browser takes
// the address apart: Qt's own parser would be code run at start for this
// alone.
EM_JS_DEPS(bruch_web, "$stringToNewUTF8");
EM_JS(char*, programScriptPath, (), {
    let path = "";
    try {
        if (typeof _scriptName == "string" && _scriptName)
            path = new URL(_scriptName, location.href).pathname;
    } catch (error) {
    }
    return stringToNewUTF8(path);
});

// Whether the runtime can suspend the program's stack, as Qt asks it.
EM_JS(bool, runtimeSuspends, (), { return typeof Asyncify != "undefined"; });

} // namespace

namespace WindowSystem {

QString ExecutablePath()
{
    // The program file is the script the page loads: its path on the
    // server, as the address names it.
    char* path = programScriptPath();
    const QString decoded = QUrl::fromPercentEncoding(QByteArray(path));
    std::free(path);
    return decoded;
}

std::optional<int> StartupShowCommand()
{
    return std::nullopt;
}

std::optional<QRect> OuterFrame(const QWidget& window)
{
    // Qt draws the frames in the page and knows their size; but it places
    // a new window by its client area, keeping only the title bar inside
    // the page. The frame as Qt has it lets the form put it in its place.
    if (!window.isWindow() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    return window.frameGeometry();
}

void PrepareConnection()
{
    // The page is German, whatever language the browser prefers: so are
    // Qt's own texts in it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

bool CompositorDrawsFrames()
{
    return false;
}

QMargins OwnFrameMargins()
{
    return {};
}

bool WaitsInDialogs()
{
    static const bool suspends = runtimeSuspends();
    return suspends;
}

void EndProgram()
{
    // The page never returns from the application's event loop: the
    // program ends once the event at hand is handled, from the browser's
    // own loop, and the page learns of it.
    emscripten_async_call([](void*) { emscripten_force_exit(EXIT_SUCCESS); }, nullptr, 0);
}

} // namespace WindowSystem
