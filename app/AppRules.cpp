// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppRules.h"

#include <QRegularExpression>

namespace {

// The code point of a valid UTF-8 sequence at the start of `bytes` and its
// length, or a length of 0.
std::pair<char32_t, std::size_t> utf8Sequence(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80)
        return {lead, 1};
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (bytes.size() < length)
        return {0, 0};
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return {0, 0};
        code = (code << 6) | (byte(i) & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {0, 0};
    return {code, length};
}

} // namespace

QString DecodeFileName(std::string_view bytes)
{
    QString name;
    name.reserve(qsizetype(bytes.size()));
    while (!bytes.empty()) {
        const auto [code, length] = utf8Sequence(bytes);
        if (length == 0) {
            name += QChar(char16_t(static_cast<unsigned char>(bytes.front())));
            bytes.remove_prefix(1);
        } else {
            const char32_t one[] = {code};
            name += QString::fromUcs4(one, 1);
            bytes.remove_prefix(length);
        }
    }
    return name;
}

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
            if (!socket.startsWith(u'/'))
                socket = runtime.isEmpty() ? socket + QStringLiteral(" (XDG_RUNTIME_DIR ist nicht gesetzt)")
                                           : runtime + u'/' + socket;
            causes
                << QStringLiteral("Keine Verbindung zum Wayland-Compositor „%1“: %2.").arg(socket, wayland.captured(1));
        }
    }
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
    QString title = path.mid(path.lastIndexOf(u'/') + 1);
    title.truncate(title.indexOf(u'.') < 0 ? title.size() : title.indexOf(u'.'));
    if (title.isEmpty())
        return title;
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
    if (showCommand == ShowMaximized)
        return TShowState::Maximized;
    if (showCommand == ShowMinNoActive)
        return TShowState::Minimized;
    return TShowState::Normal;
}
