// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the running system tells the program and does for its windows, asked
// once, from the system's own answers: the program file's name and the show
// command it was started with, the running Qt's version and, on Wayland, the
// compositor's globals, read before Qt connects.
//
// One implementation per system: WindowSystem_linux.cpp (X11 and Wayland),
// WindowSystem_windows.cpp and WindowSystem_web.cpp (the browser). Nothing
// else in the program asks which system it runs on.

#include <QMargins>
#include <QRect>
#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace WindowSystem {

// The running program file's full path as the system names it, folders
// separated by '/'; empty where the system does not tell.
QString ExecutablePath();

// The show command (SW_...) that the program was started with, where the
// system passes one: Windows does, in the process's start-up information;
// X11 and Wayland have no such thing.
std::optional<int> StartupShowCommand();

// A window's outer frame as the system reports it to programs, in Qt's
// coordinates, where the system counts more of it than Qt does: Windows
// counts the invisible borders for resizing around a window in. Elsewhere
// nothing: Qt's frame geometry is the system's.
std::optional<QRect> OuterFrame(const QWidget& window);

// Before the application object exists: learns whether a Wayland compositor
// draws window frames, and where it does and Qt is older than 6.5, keeps Qt
// from loading its GPU buffer integration, which it would load only for a
// frame of its own. Settings the user made in the environment win. In the
// browser: makes Qt's own texts German, as the page is.
void PrepareConnection();

// Once the application's event loop has been told to quit: ends the program
// where the system never returns from that loop (the browser, whose page
// then learns that the program ended). Elsewhere nothing: the loop returns.
void EndProgram();

// Whether a dialog can wait for the user in an event loop of its own and
// return once it is closed. The browser cannot, unless the program was
// built to suspend its stack (emscripten's asyncify, which costs size and
// speed): there a modal dialog stays open after the code that opened it
// has returned, and what follows its closing runs when it closes.
bool WaitsInDialogs();

// Whether the compositor draws the program's window frames: the program can
// then learn neither their size nor include them in its own.
bool CompositorDrawsFrames();

// The frame that Qt draws around a window on Wayland where the compositor
// does not: the client area keeps the same size under a frame of the
// compositor's.
QMargins OwnFrameMargins();

// The Linux side's own parts, tested on their own.
namespace detail {

// The environment as NAME=VALUE entries.
using Environment = std::vector<std::string_view>;

// The interface names that a stream of wl_registry.global events for object
// `registry` announces; anything else in the stream is skipped. Stops at a
// message that is cut off.
std::vector<std::string> RegistryGlobals(std::string_view wire, unsigned registry);

// The compositor's socket: WAYLAND_DISPLAY as a path, or that name (by
// default wayland-0) in the runtime folder. Empty where the program will not
// be a Wayland client or was handed a connection (WAYLAND_SOCKET).
std::string CompositorSocket(const Environment& environment);

// The setting that keeps Qt from loading its GPU buffer integration, where
// that is needed and the user has not chosen otherwise; nothing elsewhere.
std::optional<std::pair<std::string, std::string>>
LeanBufferSetting(const Environment& environment, std::string_view qtVersion, bool compositorDrawsFrames);

} // namespace detail
} // namespace WindowSystem
