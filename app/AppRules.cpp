// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppRules.h"

#include <QRegularExpression>

// Decides from strings and numbers what the application shell reports and how it starts, leaving
// the acting to its callers. The message handlers in Application.cpp use two of the functions:
// StartupFailureCauses on the messages gathered before a fatal one, and IsDisplayConnectionLoss on
// each message once the program runs. The patterns are compiled once and kept; no other state
// passes between calls, though the failure causes also depend on the environment.
QStringList StartupFailureCauses(const QStringList& qtMessages)
{
    static const QRegularExpression missingPlugin(
        QStringLiteral(R"re(Could not find the Qt platform plugin "([^"]*)")re"));
    static const QRegularExpression noX(QStringLiteral(R"re(could not connect to display ?(.*)$)re"));
    static const QRegularExpression noWayland(QStringLiteral(R"re(Failed to create wl_display \((.*)\))re"));

    QStringList causes;
    for (const QString& message : qtMessages) {
        const auto plugin = missingPlugin.match(message);
        const auto x = noX.match(message);
        const auto wayland = noWayland.match(message);
        // A message yields at most one cause; one that matches no pattern adds nothing.
        if (plugin.hasMatch()) {
            causes << QStringLiteral("Das Qt-Plattformmodul „%1“ ist nicht installiert.").arg(plugin.captured(1));
        } else if (x.hasMatch()) {
            const QString display = x.captured(1).trimmed();
            causes << (display.isEmpty() ? QStringLiteral("Keine X-Anzeige angegeben (DISPLAY ist nicht gesetzt).")
                                         : QStringLiteral("Keine Verbindung zur X-Anzeige „%1“.").arg(display));
        } else if (wayland.hasMatch()) {
            // Where the Wayland client library looks for the compositor's socket.
            QString socket = qEnvironmentVariable("WAYLAND_DISPLAY");
            if (socket.isEmpty())
                socket = QStringLiteral("wayland-0");
            const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
            // An absolute socket name stands as it is. Otherwise wayland-0 with a runtime
            // directory of /run/user/1000 becomes /run/user/1000/wayland-0.
            if (!socket.startsWith(u'/'))
                socket = runtime.isEmpty() ? socket + QStringLiteral(" (XDG_RUNTIME_DIR ist nicht gesetzt)")
                                           : runtime + u'/' + socket;
            // Both values go into one arg call, so a "%2" inside the socket path is not itself
            // replaced.
            causes
                << QStringLiteral("Keine Verbindung zum Wayland-Compositor „%1“: %2.").arg(socket, wayland.captured(1));
        }
    }
    // Keeps the list from being empty, so the caller has at least one line to print.
    if (causes.isEmpty())
        causes << QStringLiteral("Keine grafische Anzeige erreichbar.");
    return causes;
}

bool IsDisplayConnectionLoss(const QString& qtMessage)
{
    static const QRegularExpression loss(
        QStringLiteral(R"re(^The (X11|Wayland) connection (broke|experienced a fatal error))re"));
    return loss.match(qtMessage).hasMatch();
}

QString TitleFromExePath(const QString& path)
{
    // Without a '/', lastIndexOf gives -1 and the whole path is kept.
    QString title = path.mid(path.lastIndexOf(u'/') + 1);
    title.truncate(title.indexOf(u'.') < 0 ? title.size() : title.indexOf(u'.'));
    // A name that starts with '.' is cut to nothing; front() below needs at least one character.
    if (title.isEmpty())
        return title;
    // A first character outside the basic plane takes two UTF-16 units, which must stay together.
    const qsizetype firstLength = title.front().isHighSurrogate() && title.size() > 1 ? 2 : 1;
    return title.left(firstLength) + title.mid(firstLength).toLower();
}

std::string ErrorBoxText(const std::string& message)
{
    // Compared byte by byte: the last byte of a multi-byte UTF-8 character
    // sorts after '.', as the character itself does.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + '.';
    return message;
}

TShowState StartupShowState(std::optional<int> showCommand)
{
    constexpr int ShowMaximized = 3;
    constexpr int ShowMinNoActive = 7;
    // An empty optional equals no number, so a missing command falls through to Normal.
    if (showCommand == ShowMaximized)
        return TShowState::Maximized;
    if (showCommand == ShowMinNoActive)
        return TShowState::Minimized;
    return TShowState::Normal;
}
