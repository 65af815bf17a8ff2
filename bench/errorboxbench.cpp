// SPDX-License-Identifier: GPL-3.0-or-later
// How long the error box takes to appear and to close for long texts: the
// real window and error display, a text of N characters in Edit1, a click on
// "+". "appear" runs from the click to the box's first paint, "close" from
// the click on OK to the click handler's return, the box destroyed.
//   errorboxbench [--runs N] [LENGTH ...]   (default: 300 100000 1000000)

#include "app/Application.h"
#include "Unit1.h"
#include "components/ErrorBox.h"

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Timing {
    double appear = 0;
    double close = 0;
};

// Clicks OK once the box has painted itself, noting the times.
class Answerer : public QObject {
public:
    explicit Answerer(QElapsedTimer& clock) : clock_(clock) { qApp->installEventFilter(this); }
    ~Answerer() override { qApp->removeEventFilter(this); }
    Timing timing;
    qint64 okClicked = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* box = qobject_cast<TErrorBox*>(watched);
        if (box && event->type() == QEvent::Paint && okClicked == 0) {
            timing.appear = double(clock_.nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(
                box,
                [this, box] {
                    okClicked = clock_.nsecsElapsed();
                    box->OkButton()->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QElapsedTimer& clock_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    TApplication application(argc, argv);
    int runs = 3;
    std::vector<int> lengths;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--runs" && i + 1 < argc)
            runs = std::max(1, QByteArray(argv[++i]).toInt());
        else
            lengths.push_back(arg.toInt());
    }
    if (lengths.empty())
        lengths = {300, 100000, 1000000};

    application.CreateForm(Form1);
    Form1->show();
    if (!QTest::qWaitForWindowExposed(Form1)) {
        std::fprintf(stderr, "errorboxbench: the window did not appear\n");
        return 1;
    }
    std::printf("%-10s %12s %12s %12s %12s\n", "characters", "appear min", "appear med", "close min", "close med");
    for (const int length : lengths) {
        std::vector<double> appear;
        std::vector<double> close;
        for (int run = 0; run < runs; ++run) {
            Form1->Edit1->setText(QString(std::max(0, length - 1), u'7') + u'x');
            QElapsedTimer clock;
            Answerer answerer(clock);
            clock.start();
            QTest::mouseClick(Form1->Button1, Qt::LeftButton);
            const qint64 end = clock.nsecsElapsed();
            if (answerer.okClicked == 0) {
                std::fprintf(stderr, "errorboxbench: no error box for %d characters\n", length);
                return 1;
            }
            appear.push_back(answerer.timing.appear);
            close.push_back(double(end - answerer.okClicked) / 1e6);
        }
        std::printf("%-10d %9.1f ms %9.1f ms %9.1f ms %9.1f ms\n", length,
                    *std::min_element(appear.begin(), appear.end()), median(appear),
                    *std::min_element(close.begin(), close.end()), median(close));
    }
    Form1->Close();
    return 0;
}
