// The protocol view every run window shows its lines in: what it keeps of a run of any length,
// lines handed from a worker in their order, a line too long for any window, a text handed whole.
#include "platform/widgets/ProtocolView.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTest>
#include <gtest/gtest.h>

using namespace velm;

namespace {
// A bounded wait for something the test then checks; never a figure the test checks itself.
constexpr int kWaitMs = 10000;
QString line(int i) { return QStringLiteral("Участок %1 пропущен").arg(i); }

}  // namespace

// A run of n lines handed from a worker: the first lines show while it runs, in batches; its
// end shows the count of the lines left out and the last lines, each line shown or counted.
TEST(ProtocolView, KeepsTheFirstLinesAndTheLastAndCountsTheRest) {
    constexpr int kShown = ProtocolView::kShownLines;
    constexpr int kTail = ProtocolView::kTailLines;
    const struct {
        int lines;
        int counted;  // in the count line; 0: none
    } cases[] = {{3, 0}, {kShown, 0}, {kShown + kTail, 0}, {kShown + kTail + 1, 1}, {100000, 100000 - kShown - kTail}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        ProtocolView view;
        view.show();
        QThread* worker = QThread::create([&view, n = c.lines] {
            for (int i = 1; i <= n; ++i) view.add(line(i));
        });
        worker->start();
        // Lines appear while the worker runs, without any call of the window's own.
        QTest::qWaitFor([&] { return view.count() >= std::min(c.lines, kShown); }, kWaitMs);
        worker->wait();
        delete worker;
        EXPECT_EQ(view.count(), std::min(c.lines, kShown));
        view.finish();

        QStringList expected;
        for (int i = 1; i <= std::min(c.lines, kShown); ++i) expected << line(i);
        if (c.counted > 0) expected << ProtocolView::UnshownLine(c.counted);
        for (int i = std::max(kShown, c.lines - kTail) + 1; i <= c.lines; ++i) expected << line(i);
        EXPECT_EQ(view.lines(), expected);
        EXPECT_EQ(view.currentRow(), view.count() - 1);
        EXPECT_EQ(view.room(), std::max(0, kShown - c.lines));
        EXPECT_EQ(view.unshownCount(), 0);

        // A line after the run's end waits for the next end; clearing starts the bound again.
        view.add(QStringLiteral("ещё"));
        view.finish();
        EXPECT_EQ(view.lines().last(), QStringLiteral("ещё"));
        view.clearLines();
        EXPECT_EQ(view.count(), 0);
        EXPECT_EQ(view.room(), kShown);
    }
}

TEST(ProtocolView, ALineTooLongIsCutAndATextIsTakenLineByLine) {
    ProtocolView view;
    const QString pair = QString::fromUcs4(U"\U0001F600");
    const QString longLine = QString(ProtocolView::kLineChars - 1, QLatin1Char('a')) + pair + QStringLiteral("bbb");
    view.setPlainText(QStringLiteral("первая\r\nвторая\n\n") + longLine + QStringLiteral("\r\n"));
    const QStringList lines = view.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"первая", "вторая", ""}));
    // The pair of UTF-16 units is not split.
    EXPECT_EQ(lines[3], QString(ProtocolView::kLineChars - 1, QLatin1Char('a')) + QChar(0x2026));
    EXPECT_EQ(view.toPlainText(), lines.join(QLatin1Char('\n')));
    view.setPlainText(QString());
    EXPECT_EQ(view.count(), 0);
}
