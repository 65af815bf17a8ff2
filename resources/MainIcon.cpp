#include "MainIcon.h"

#include <QPixmap>

#include "MAINICON.xpm"

QIcon MainIcon()
{
    return QIcon(QPixmap(MAINICON));
}
