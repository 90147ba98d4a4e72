// Start-up work cut into steps: the user's events come between the steps, an open menu or modal
// window holds them, and a command that needs all of it done gets it at once, each step run once,
// in order.
#include "platform/widgets/StepsBetweenEvents.h"
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QMouseEvent>
#include <QTimer>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <string>

using namespace velm;

namespace {
// A bounded wait for something the test then checks; never a figure the test checks itself.
constexpr int kWaitMs = 10000;
}  // namespace

TEST(StepsBetweenEvents, AClickQueuedAfterTheStartIsHandledBeforeTheNextStep) {
    std::string log;
    StepsBetweenEvents steps;
    for (char c : std::string("abc")) steps.Add([&log, c] { log += c; });
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [&log] { log += "[click]"; });
    button.show();
    steps.Start();
    EXPECT_EQ(log, "") << "nothing runs before the event loop's turn";
    // Queued as the window system queues the user's click.
    const QPointF at = button.rect().center();
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonPress, at, button.mapToGlobal(at),
                                                         Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(&button, new QMouseEvent(QEvent::MouseButtonRelease, at, button.mapToGlobal(at),
                                                         Qt::LeftButton, {}, {}));
    QTest::qWaitFor([&] { return steps.Done(); }, kWaitMs);
    EXPECT_EQ(log, "[click]abc");
    EXPECT_TRUE(steps.Done());
}

TEST(StepsBetweenEvents, RunAllDoesTheRestInOrderEachOnceEvenFromAStep) {
    struct Case {
        const char* what;
        int stepsBeforeRunAll;  // steps let run between events first
        bool fromAStep;         // RunAll called by the second step itself
        const char* expected;
    };
    const Case cases[] = {
        {"before any turn", 0, false, "abcd"},
        {"after one step", 1, false, "abcd"},
        {"by a step", 0, true, "ab[all]cd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        StepsBetweenEvents steps;
        steps.Add([&] { log += 'a'; });
        steps.Add([&] {
            log += 'b';
            if (c.fromAStep) {
                log += "[all]";
                steps.RunAll();
            }
        });
        steps.Add([&] { log += 'c'; });
        steps.Add([&] { log += 'd'; });
        steps.Start();
        QTest::qWaitFor([&] { return int(log.size()) >= c.stepsBeforeRunAll; }, kWaitMs);
        if (!c.fromAStep) steps.RunAll();
        QTest::qWaitFor([&] { return steps.Done(); }, kWaitMs);
        // Nothing is run again by a turn that comes after.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        EXPECT_EQ(log, c.expected);
    }
}

// What follows a menu or a modal window (a step's own message among them) waits until it closes.
TEST(StepsBetweenEvents, AnOpenMenuOrModalWindowHoldsTheStepsUntilItCloses) {
    struct Case {
        const char* what;
        std::function<QWidget*(QWidget* window)> make;
        std::function<void(QWidget*)> open;  // returns once the window has closed
    };
    const Case cases[] = {
        {"a menu",
         [](QWidget* window) {
             auto* menu = new QMenu(window);
             menu->addAction(QStringLiteral("Открыть"));
             return static_cast<QWidget*>(menu);
         },
         [](QWidget* w) { static_cast<QMenu*>(w)->exec(QPoint(10, 10)); }},
        {"a modal dialog", [](QWidget* window) { return static_cast<QWidget*>(new QDialog(window)); },
         [](QWidget* w) { static_cast<QDialog*>(w)->exec(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int ran = 0;
        StepsBetweenEvents steps;
        steps.Add([&] { ++ran; });
        steps.Add([&] { ++ran; });
        QWidget window;
        window.show();
        QWidget* popup = c.make(&window);
        int ranWhileOpen = -1;
        QTimer::singleShot(0, popup, [&] {
            // A good while of turns of the window's own loop, then it goes.
            for (int i = 0; i < 20; ++i) QApplication::processEvents(QEventLoop::AllEvents, 5);
            ranWhileOpen = ran;
            popup->close();
        });
        steps.Start();
        c.open(popup);
        EXPECT_EQ(ranWhileOpen, 0);
        QTest::qWaitFor([&] { return steps.Done(); }, kWaitMs);
        EXPECT_EQ(ran, 2);
    }
}
