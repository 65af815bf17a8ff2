// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The application shell's rules, free of any window: the title taken from
// the executable's name, the text an error box shows, and the window state a
// show command asks for.

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

// The part of the path after its last '/', cut at its first '.', with every
// character after the first in lower case: /usr/bin/CALC.EXE gives "Calc".
QString TitleFromExePath(const QString& path);

// An error message as its box shows it: with a '.' appended when the message
// ends in a character that sorts after '.'.
std::string ErrorBoxText(const std::string& message);

// Why the program could not reach a display, in a line for each platform
// that Qt tried, from Qt's own messages and the environment they refer to.
QStringList StartupFailureCauses(const QStringList& qtMessages);

// Whether a message of Qt's says that the connection to the X server or the
// Wayland compositor broke, after which Qt ends the program at once.
bool IsDisplayConnectionLoss(const QString& qtMessage);

enum class TShowState { Normal, Maximized, Minimized };

// 3 maximises, 7 starts minimised without activation; anything else, or no
// command at all, shows the window as it is.
TShowState StartupShowState(std::optional<int> showCommand);
