// The test programs' own safeguards: folders of their own, so that programs run side by side
// never meet, and modal windows that cannot keep a run waiting.
#include "DialogScript.h"
#include "ModalDeadline.h"
#include "TestProcess.h"
#include "platform/AppSettings.h"
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QSettings>
#include <QShortcut>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using namespace testsupport;

TEST(TestProcess, WhatTheProgramKeepsBetweenRunsLiesInTheTestProgramsOwnFolder) {
    const QString own = ProcessFolder();
    ASSERT_FALSE(own.isEmpty());
    const QString app = QStringLiteral("VELM 3.1");
    const struct {
        const char* what;
        QString path;
    } cases[] = {
        {"user settings", QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("VELM"), app).fileName()},
        {"system settings", QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("VELM"), app).fileName()},
        {"native settings", QSettings(QStringLiteral("VELM"), app).fileName()},
        {"the program's own folder (kept copies, stamps)", velm::AppSettings::UserFolder()},
        {"home", QDir::homePath()},
        {"temporary files", QDir::tempPath()},
        {"configuration", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)},
        {"data", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)},
        {"cache", QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)},
        {"runtime", QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)},
    };
    for (const auto& c : cases) EXPECT_TRUE(c.path.startsWith(own + QLatin1Char('/'))) << c.what << ": " << c.path.toStdString();
}

namespace {

// A window with a child that keeps Escape for itself, closed by its own Escape shortcut wherever
// the focus is, as the program's grid windows are.
class EscapeWindow : public QDialog {
public:
    class Keeper : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void keyPressEvent(QKeyEvent* e) override { e->accept(); }
    };

    explicit EscapeWindow(const QString& name) {
        setObjectName(name);
        setWindowTitle(name);
        keeper = new Keeper(this);
        keeper->setFocusPolicy(Qt::StrongFocus);
        (new QVBoxLayout(this))->addWidget(keeper);
        connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QDialog::reject);
    }
    Keeper* keeper = nullptr;
};

struct ShortDeadline {
    explicit ShortDeadline(int ms) : before(ModalDeadline::DeadlineMs()) { ModalDeadline::SetDeadlineMs(ms); }
    ~ShortDeadline() { ModalDeadline::SetDeadlineMs(before); }
    int before;
};

}  // namespace

// A window left open by its script, or that no script expects, is closed after the deadline and
// the test fails saying what was awaited.
TEST(ModalDeadline, AWindowNobodyAnswersIsClosedAndTheTestFailsSayingWhatItWaitedFor) {
    const ShortDeadline deadline(300);
    const struct {
        const char* what;
        std::function<void(DialogScript&)> script;
        std::vector<std::string> said;
    } cases[] = {
        {"a step for another window", [](DialogScript& s) { s.then(QStringLiteral("frmOther"), [](QWidget* w) { static_cast<QDialog*>(w)->accept(); }); },
         {"\"frmShown\"", "1 more step(s), the next for \"frmOther\""}},
        {"a step that leaves its window open", [](DialogScript& s) { s.then([](QWidget*) {}); },
         {"\"frmShown\"", "the step for \"frmShown\" had run, yet the window stayed open"}},
        {"no step at all", [](DialogScript&) {}, {"\"frmShown\"", "no script was waiting for it"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ::testing::TestPartResultArray failures;
        int result = -1;
        {
            const ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            DialogScript s;
            c.script(s);
            EscapeWindow window(QStringLiteral("frmShown"));
            result = window.exec();
        }
        EXPECT_EQ(result, QDialog::Rejected);
        ASSERT_EQ(failures.size(), 1);
        for (const std::string& said : c.said) EXPECT_THAT(failures.GetTestPartResult(0).message(), ::testing::HasSubstr(said));
    }
}

// On a loaded machine the script's timer is already due when a window comes up, before the window
// is activated: the step still waits for it, so that its Escape reaches the window's shortcut.
TEST(ModalDeadline, AStepWaitsForItsWindowToBeActive) {
    for (const bool late : {false, true}) {
        SCOPED_TRACE(late ? "window shown after the script's timer was due" : "window shown at once");
        DialogScript s;
        s.then(QStringLiteral("frmEscape"), [](QWidget* w) {
            auto* window = static_cast<EscapeWindow*>(w);
            window->keeper->setFocus();
            QTest::keyClick(window->keeper, Qt::Key_Escape);
        });
        EscapeWindow window(QStringLiteral("frmEscape"));
        if (late) QThread::msleep(50);
        EXPECT_EQ(window.exec(), QDialog::Rejected);
        EXPECT_TRUE(s.finished());
        EXPECT_EQ(s.seen, QStringList{QStringLiteral("frmEscape")});
    }
}
