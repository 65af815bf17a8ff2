// SPDX-License-Identifier: GPL-3.0-or-later
// Thousands of operations through the real widgets: valid fractions, bad
// entries with their error boxes, and wrap-around cases, in turn. Every
// result is checked, and memory must stay flat.

#include "TestSupport.h"

#include <QFile>
#include <QRandomGenerator>

// AddressSanitizer holds freed memory back for a while, so resident memory
// says nothing there; its leak checker watches that build instead.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool MemoryIsMeaningful = false;
#elif defined(__has_feature)
constexpr bool MemoryIsMeaningful = !__has_feature(address_sanitizer);
#else
constexpr bool MemoryIsMeaningful = true;
#endif

class TestSoak : public QObject {
    Q_OBJECT

private slots:
    void manyOperationsStayRightAndFlat();
};

// Resident memory of this process in KiB.
static qint64 residentKiB()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The expected result, computed in 64 bits and cut to the low 32, read as signed.
static QString low32(quint64 value)
{
    return QString::number(static_cast<qint32>(static_cast<quint32>(value)));
}

void TestSoak::manyOperationsStayRightAndFlat()
{
    constexpr int Rounds = 1500; // three operations a round
    constexpr int WarmUpRounds = 150;
    constexpr qint64 AllowedGrowthKiB = 2048;

    BoxWatcher boxes;
    // The program's own main form, as the entry creates it.
    Application->CreateForm(Form1);
    TForm1* const form = Form1;
    form->show();
    QVERIFY(QTest::qWaitForWindowActive(form));
    TEdit* const entries[] = {form->Edit1, form->Edit2, form->Edit3, form->Edit4};
    TButton* const operators[] = {form->Button1, form->Button2, form->Button3, form->Button4};
    QRandomGenerator random(20261215);

    qint64 baseline = 0;
    int operations = 0;
    for (int round = 0; round < Rounds; ++round) {
        if (round == WarmUpRounds)
            baseline = residentKiB();

        // A small valid operation, then one over the whole 32-bit range that wraps around.
        for (const bool wide : {false, true}) {
            quint64 v[4]; // sign-extended, so that 64-bit unsigned arithmetic keeps the low 32 bits right
            for (int i = 0; i < 4; ++i) {
                const qint32 value = wide ? qint32(random.generate()) : qint32(random.bounded(2001)) - 1000;
                entries[i]->setText(QString::number(value));
                v[i] = quint64(qint64(value));
            }
            const int op = random.bounded(4);
            QTest::mouseClick(operators[op], Qt::LeftButton);
            const auto [a, b, c, d] = v;
            const quint64 numerator[] = {a * d + b * c, a * d - b * c, a * c, a * d};
            const quint64 denominator[] = {b * d, b * d, b * d, b * c};
            QCOMPARE(form->Edit5->text(), low32(numerator[op]));
            QCOMPARE(form->Edit6->text(), low32(denominator[op]));
            ++operations;
        }

        // A bad entry: its error box opens and is dismissed; the result stays.
        const QString before = form->Edit5->text();
        const int bad = random.bounded(4);
        entries[bad]->setText(QString("%1x").arg(round));
        QTest::mouseClick(operators[random.bounded(4)], Qt::LeftButton);
        const auto shown = boxes.take();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].text, QString("'%1x' ist kein gültiger Integerwert.").arg(round));
        QCOMPARE(form->Edit5->text(), before);
        ++operations;
    }

    const qint64 growth = residentKiB() - baseline;
    qInfo("%d operations; resident memory grew by %lld KiB after the warm-up", operations, growth);
    if (MemoryIsMeaningful)
        QVERIFY2(growth < AllowedGrowthKiB, qPrintable(QString("grew by %1 KiB").arg(growth)));

    // Still usable from the keyboard.
    BRUCH_TRY_COMPARE(QApplication::activeWindow(), form);
    form->Edit1->setFocus();
    QTest::keyClick(form->Edit1, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form->Edit1, "1");
    for (TEdit* edit : {form->Edit2, form->Edit3, form->Edit4}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), edit);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, "2");
    }
    form->Button1->setFocus();
    QTest::keyClick(form->Button1, Qt::Key_Space);
    QCOMPARE(form->Edit5->text(), QString("6"));
    QCOMPARE(form->Edit6->text(), QString("4"));
}

BRUCH_TEST_MAIN(TestSoak)
#include "tst_soak.moc"
