// SPDX-License-Identifier: GPL-3.0-or-later
// Runs with a German system locale: Qt's own texts follow it.

#include "TestSupport.h"

#include <QMenu>

class TestTranslations : public QObject {
    Q_OBJECT

private slots:
    void contextMenuOfABoxIsGerman();
};

void TestTranslations::contextMenuOfABoxIsGerman()
{
    auto form = showFreshForm();
    std::unique_ptr<QMenu> menu(form->Edit1->createStandardContextMenu());
    QStringList texts; // without the shortcut after the tab
    for (QAction* action : menu->actions())
        texts << action->text().section(u'\t', 0, 0);
    QVERIFY2(texts.contains("&Kopieren"), qPrintable(texts.join('|')));
    QVERIFY2(texts.contains("Alles auswählen"), qPrintable(texts.join('|')));
}

BRUCH_TEST_MAIN(TestTranslations)
#include "tst_translations.moc"
