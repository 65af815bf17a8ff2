// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a display of twice the density shows it (Qt's scale factor 2).

#include "TestSupport.h"

#include "components/WindowSystem.h"

class TestScaling : public QObject {
    Q_OBJECT

private slots:
    void wholeWindowScalesTogether();
};

// The rows and columns of `image` that hold pixels darker than its corner.
static QRect inkBounds(const QImage& image)
{
    const int background = qGray(image.pixel(0, 0));
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < background - 96)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

void TestScaling::wholeWindowScalesTogether()
{
    auto form = showFreshForm();
    QCOMPARE(form->devicePixelRatio(), 2.0);

    // Geometry: the same logical layout, twice the device pixels.
    QCOMPARE(WindowSystem::OuterFrame(*form).value_or(form->frameGeometry()), QRect(0, 0, 566, 209));
    QCOMPARE(form->grab().size(), 2 * form->size());
    QCOMPARE(form->Button5->grab().size(), QSize(194, 82));
    QCOMPARE(form->Edit1->grab().size(), QSize(98, 62));

    // Fonts: the caption's ink is twice as high as at one pixel per point.
    for (TLabel* label : {form->Label3, form->Label4}) {
        const QRect ink = inkBounds(label->grab().toImage());
        const QRect logical = QFontMetrics(label->font()).tightBoundingRect(label->text());
        QVERIFY2(qAbs(ink.height() - 2 * logical.height()) <= 2, qPrintable(QString("%1: ink %2 px, logical %3 px")
                                                                                .arg(label->objectName())
                                                                                .arg(ink.height())
                                                                                .arg(logical.height())));
        QVERIFY(ink.height() >= 2 * 13);
    }
}

BRUCH_SUITE_MAIN
{
    // Set here rather than by the test's environment: Wine passes no QT_
    // variable on to Windows programs.
    qputenv("QT_SCALE_FACTOR", "2");
    TApplication application(argc, argv);
    TestScaling test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_scaling.moc"
