// SPDX-License-Identifier: GPL-3.0-or-later
// Writes MAINICON as the PNG the desktop's icon theme takes: make_icon_png OUT.png

#include <QImage>

#include <cstdio>

#include "MAINICON.xpm"

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_icon_png OUT.png\n");
        return 2;
    }
    const QImage icon(MAINICON);
    return !icon.isNull() && icon.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
