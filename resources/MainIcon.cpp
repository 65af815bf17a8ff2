// SPDX-License-Identifier: GPL-3.0-or-later
#include "MainIcon.h"

#include <QPixmap>

#include "MAINICON.xpm"

// Builds the icon anew from the XPM array on each call.
QIcon MainIcon()
{
    // A QPixmap needs the QGuiApplication to exist first.
    return QIcon(QPixmap(MAINICON));
}
