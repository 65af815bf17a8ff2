// SPDX-License-Identifier: GPL-3.0-or-later
// The upper floor of the start-up benchmark: the least Qt 6 Widgets window
// with the calculator's controls: one top-level widget with 6 labels, 6 line
// edits and 5 push buttons, absolutely placed, fonts by pixel size.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("floor_qt");

    QFont verdana("Verdana");
    verdana.setPixelSize(19);
    QFont tahoma("Tahoma");
    tahoma.setPixelSize(19);
    QFont bold = verdana;
    bold.setBold(true);

    const struct {
        int left, top;
        const char* text;
    } labels[] = {{104, 24, "Zahl 1"}, {232, 24, "Zahl 2"}, {336, 24, "Ergebnis"},
                  {24, 72, "Zähler"},  {16, 120, "Nenner"}, {304, 88, "="}};
    for (const auto& l : labels) {
        auto* label = new QLabel(QString::fromUtf8(l.text), &window);
        label->setFont(verdana);
        label->move(l.left, l.top);
        label->adjustSize();
    }
    const QPoint edits[] = {{112, 64}, {112, 112}, {240, 64}, {240, 112}, {336, 64}, {336, 112}};
    for (const QPoint& at : edits) {
        auto* edit = new QLineEdit(&window);
        edit->setFont(tahoma);
        edit->setGeometry(QRect(at, QSize(49, 31)));
    }
    const struct {
        QRect bounds;
        const char* text;
    } buttons[] = {{{176, 48, 49, 25}, "+"},
                   {{176, 80, 49, 25}, "-"},
                   {{176, 112, 49, 25}, "*"},
                   {{176, 144, 49, 25}, "/"},
                   {{448, 128, 97, 41}, "Beenden"}};
    for (const auto& b : buttons) {
        auto* button = new QPushButton(b.text, &window);
        button->setFont(b.text[1] ? verdana : bold);
        button->setGeometry(b.bounds);
    }

    window.resize(566, 209);
    window.move(0, 0);
    // As the program shows its window: in the browser, where Qt would show
    // a window full screen, it keeps its size; elsewhere the same as show().
    window.showNormal();
    return application.exec();
}
