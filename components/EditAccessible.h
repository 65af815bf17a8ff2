// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What assistive technology is told about an entry box, where the running Qt
// tells it wrongly, and announcements of the program's own.

#include <QAccessibleInterface>
#include <QString>

class QWidget;

// Qt's line edit reports every run of text attributes as empty (6.4 and 6.8
// alike). Orca 43 reads a box's text run by run and so leaves out its last
// character, or the whole value when it has one digit. Where the running Qt
// does so, the entry boxes get an interface that reports their text as one run.
bool EditNeedsOwnAccessible();
QAccessibleInterface* CreateEditAccessible(QWidget* edit);

// Says `message` through assistive technology, as if from `source`, without
// moving the focus; nothing where the Qt in use cannot.
void Announce(QWidget* source, const QString& message);
