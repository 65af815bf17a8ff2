// SPDX-License-Identifier: GPL-3.0-or-later
#include "AppRules.h"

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
