// SPDX-License-Identifier: GPL-3.0-or-later
// X11 and Wayland.
#include "WindowSystem.h"

#include "FileNames.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGlobal>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

namespace WindowSystem {
namespace {

bool compositorOffersFrames = false;

// The Wayland wire format: native-endian 32-bit words; a message starts with
// its object id and a word holding its size in bytes (upper half) and its
// opcode (lower half).
constexpr unsigned displayObject = 1, registryObject = 2, callbackObject = 3;
constexpr std::uint32_t syncRequest = 0, getRegistryRequest = 1;

struct Message {
    std::uint32_t object;
    std::uint32_t opcode;
    std::string_view body;
};

// Calls visit for every complete message at the start of wire; returns the
// bytes consumed.
template <class Visit>
std::size_t forEachMessage(std::string_view wire, Visit visit)
{
    std::size_t offset = 0;
    while (wire.size() - offset >= 8) {
        std::uint32_t header[2];
        std::memcpy(header, wire.data() + offset, sizeof header);
        const std::size_t size = header[1] >> 16;
        if (size < 8 || size % 4 != 0 || size > wire.size() - offset)
            break;
        visit(Message{header[0], header[1] & 0xffff, wire.substr(offset + 8, size - 8)});
        offset += size;
    }
    return offset;
}

// wl_registry.global(name: uint, interface: string, version: uint)
std::optional<std::string> globalInterface(std::string_view body)
{
    if (body.size() < 8)
        return std::nullopt;
    std::uint32_t length;
    std::memcpy(&length, body.data() + 4, sizeof length);
    if (length == 0 || length > body.size() - 8)
        return std::nullopt;
    const std::string_view text = body.substr(8, length - 1); // without the terminating NUL
    return std::string(text);
}

std::optional<std::string_view> lookUp(const detail::Environment& environment, std::string_view name)
{
    for (std::string_view entry : environment) {
        if (entry.size() > name.size() && entry.substr(0, name.size()) == name && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

detail::Environment processEnvironment()
{
    detail::Environment environment;
    for (char** entry = environ; entry && *entry; ++entry)
        environment.emplace_back(*entry);
    return environment;
}

// The compositor's globals after a registry round trip on a connection of
// our own; empty if it cannot be reached within a second.
std::vector<std::string> compositorGlobals(const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof address.sun_path)
        return {};
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    std::string wire;
    bool done = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::uint32_t requests[] = {displayObject, (12u << 16) | getRegistryRequest, registryObject,
                                          displayObject, (12u << 16) | syncRequest,        callbackObject};
        if (::send(fd, requests, sizeof requests, MSG_NOSIGNAL) == ssize_t(sizeof requests)) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            std::size_t scanned = 0;
            while (!done) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
                pollfd ready{fd, POLLIN, 0};
                if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
                    break;
                char buffer[4096];
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    break;
                wire.append(buffer, std::size_t(got));
                // wl_callback.done ends the round trip; wl_display.error ends it too.
                scanned += forEachMessage(std::string_view(wire).substr(scanned), [&](const Message& message) {
                    if (message.object == callbackObject || (message.object == displayObject && message.opcode == 0))
                        done = true;
                });
            }
        }
    }
    ::close(fd);
    return done ? detail::RegistryGlobals(wire, registryObject) : std::vector<std::string>();
}

} // namespace

namespace detail {

std::vector<std::string> RegistryGlobals(std::string_view wire, unsigned registry)
{
    std::vector<std::string> names;
    forEachMessage(wire, [&](const Message& message) {
        if (message.object != registry || message.opcode != 0)
            return;
        if (auto name = globalInterface(message.body))
            names.push_back(std::move(*name));
    });
    return names;
}

std::string CompositorSocket(const Environment& environment)
{
    const auto platform = lookUp(environment, "QT_QPA_PLATFORM");
    if (platform && !platform->empty() && platform->substr(0, 7) != "wayland")
        return {};
    if (lookUp(environment, "WAYLAND_SOCKET").value_or("").size() > 0)
        return {};
    std::string_view name = lookUp(environment, "WAYLAND_DISPLAY").value_or("");
    if (name.empty())
        name = "wayland-0";
    if (name.front() == '/')
        return std::string(name);
    const std::string_view folder = lookUp(environment, "XDG_RUNTIME_DIR").value_or("");
    if (folder.empty())
        return {};
    return std::string(folder) + "/" + std::string(name);
}

std::optional<std::pair<std::string, std::string>>
LeanBufferSetting(const Environment& environment, std::string_view qtVersion, bool compositorDrawsFrames)
{
    // Qt 6.5 and later draw their own frame without the GPU integration and
    // load it only when a window needs it.
    int major = 0, minor = 0;
    if (std::sscanf(std::string(qtVersion).c_str(), "%d.%d", &major, &minor) != 2 || major != 6 || minor >= 5)
        return std::nullopt;
    if (!compositorDrawsFrames)
        return std::nullopt;
    const std::string_view platform = lookUp(environment, "QT_QPA_PLATFORM").value_or("");
    if (!platform.empty() && platform != "wayland")
        return std::nullopt;
    const bool userTunesWayland = std::any_of(environment.begin(), environment.end(), [](std::string_view entry) {
        return entry.substr(0, 11) == "QT_WAYLAND_";
    });
    if (userTunesWayland)
        return std::nullopt;
    // Qt 6.4 loads the integration only to ask whether it can draw a frame;
    // where the compositor draws it, Qt's own is never wanted.
    return std::pair<std::string, std::string>("QT_WAYLAND_DISABLE_WINDOWDECORATION", "1");
}

} // namespace detail

QString ExecutablePath()
{
    std::string path(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
        if (length < 0)
            return {};
        if (std::size_t(length) < path.size())
            return DecodeFileName(std::string_view(path.data(), std::size_t(length)));
        path.resize(path.size() * 2);
    }
}

std::optional<int> StartupShowCommand()
{
    return std::nullopt;
}

std::optional<QRect> OuterFrame(const QWidget&)
{
    return std::nullopt;
}

void PrepareConnection()
{
    const auto environment = processEnvironment();
    const std::string socket = detail::CompositorSocket(environment);
    if (socket.empty())
        return;
    // Qt's text input warns whenever the compositor says that the focus left
    // a surface that is gone, as mutter does when a box closes: nothing a
    // user could act on. QT_LOGGING_RULES still wins.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.wayland.textinput.warning=false"));
    const auto globals = compositorGlobals(socket);
    compositorOffersFrames = std::find(globals.begin(), globals.end(), "zxdg_decoration_manager_v1") != globals.end();
    if (const auto setting = detail::LeanBufferSetting(environment, qVersion(), compositorOffersFrames))
        ::setenv(setting->first.c_str(), setting->second.c_str(), 0);
}

bool CompositorDrawsFrames()
{
    return compositorOffersFrames && QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QMargins OwnFrameMargins()
{
    // Qt's title bar and borders on Wayland, in logical pixels.
    return QMargins(3, 30, 3, 3);
}

void EndProgram() {}

bool WaitsInDialogs()
{
    return true;
}

} // namespace WindowSystem
