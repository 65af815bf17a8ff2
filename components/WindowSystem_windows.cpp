// SPDX-License-Identifier: GPL-3.0-or-later
// Windows.
#include "WindowSystem.h"

#include <QDir>
#include <QWidget>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

namespace WindowSystem {

QString ExecutablePath()
{
    // Windows cuts a path that does not fit and says so only by filling the
    // whole buffer; a path may be up to 32,767 characters long.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            return QDir::fromNativeSeparators(QString::fromStdWString(path));
        }
        if (path.size() > 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

std::optional<int> StartupShowCommand()
{
    STARTUPINFOW info{};
    info.cb = sizeof info;
    ::GetStartupInfoW(&info);
    if (info.dwFlags & STARTF_USESHOWWINDOW)
        return int(info.wShowWindow);
    return std::nullopt;
}

std::optional<QRect> OuterFrame(const QWidget& window)
{
    if (!window.isWindow() || !window.testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    // The frame's width on each side as Windows has it now, around the
    // client area as Qt has it: the two may be a step apart while a size
    // is on its way.
    const HWND handle = reinterpret_cast<HWND>(window.winId());
    RECT bounds{}, client{};
    POINT origin{0, 0};
    if (!::GetWindowRect(handle, &bounds) || !::GetClientRect(handle, &client) || !::ClientToScreen(handle, &origin))
        return std::nullopt;
    // Windows counts in device pixels, Qt in device-independent ones.
    const qreal ratio = window.devicePixelRatioF();
    const auto logical = [ratio](long pixels) { return qRound(qreal(pixels) / ratio); };
    return window.geometry().marginsAdded(QMargins(logical(origin.x - bounds.left), logical(origin.y - bounds.top),
                                                   logical(bounds.right - origin.x - client.right),
                                                   logical(bounds.bottom - origin.y - client.bottom)));
}

void PrepareConnection() {}

bool CompositorDrawsFrames()
{
    // Windows draws every frame and tells its size.
    return false;
}

QMargins OwnFrameMargins()
{
    return {};
}

void EndProgram() {}

bool WaitsInDialogs()
{
    return true;
}

} // namespace WindowSystem
