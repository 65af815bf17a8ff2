// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>

// The application icon: one half on a sheet of paper, 32 x 32 pixels in 16
// colours, compiled into the program so that no image plugin is loaded.
QIcon MainIcon();
