// A failure of a handler the user started is shown to the user (a database failure in Russian)
// and never reaches Qt's event handling: handlers connected to widgets catch and report their own
// failures, and the application object is the last resort for event handlers.
#include "ModalDeadline.h"
#include "TestProcess.h"
#include "platform/AppMessageBox.h"
#include "platform/ReportedHandler.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/DbError.h"
#include "platform/widgets/GuardedApplication.h"
#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

using namespace velm;

namespace {

struct Case {
    std::function<void()> fail;
    QStringList shown;   // the messages the user sees
};

const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {[] { throw db::DbError("attempt to write a readonly database", SQLITE_READONLY); },
         {QStringLiteral("Ошибка базы данных: файл проекта доступен только для чтения, изменения не сохранены.")}},
        {[] { throw db::DbError("database is locked", SQLITE_BUSY); },
         {QStringLiteral("Ошибка базы данных: файл проекта занят другой программой, повторите позже.")}},
        {[] { throw std::runtime_error("Значение не сохранено"); }, {QStringLiteral("Значение не сохранено")}},
        {[] { db::abortSilently(); }, {}},   // told already by whoever refused
        {[] { throw 42; }, {QStringLiteral("Внутренняя ошибка программы: действие не выполнено.")}},
    };
    return cases;
}

// Collects the message boxes shown while it lives.
struct ShownMessages {
    QStringList texts;
    QList<int> kinds;
    ShownMessages() {
        SetMessageBoxHook([this](const QString& text, int kind) {
            texts << text;
            kinds << kind;
            return int(ID_OK);
        });
    }
    ~ShownMessages() { SetMessageBoxHook({}); }
};

// An object whose event handler fails. The event is posted and delivered by the event loop, so
// the exception passes only through the application's own notify(), never through the frames of
// Qt's widget libraries.
class FailingHandler : public QObject {
public:
    explicit FailingHandler(std::function<void()> fail) : fail_(std::move(fail)) {}
    bool event(QEvent* e) override {
        if (e->type() != QEvent::User) return QObject::event(e);
        fail_();
        return true;
    }

private:
    std::function<void()> fail_;
};

}  // namespace

TEST(GuardedApplication, AClickedButtonsFailingHandlerIsToldAndTheProgramGoesOn) {
    for (const Case& c : Cases()) {
        ShownMessages shown;
        int ran = 0;
        QPushButton button(QStringLiteral("Сохранить"));
        QObject::connect(&button, &QPushButton::clicked, [&] {
            ++ran;
            EXPECT_FALSE(RunReported(c.fail));
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QTest::mouseClick(&button, Qt::LeftButton);   // the button still answers
        EXPECT_EQ(ran, 2);
        QStringList twice = c.shown + c.shown;
        EXPECT_EQ(shown.texts, twice);
        for (int kind : shown.kinds) EXPECT_EQ(kind, MB_ERROR);
    }
    ShownMessages shown;
    EXPECT_TRUE(RunReported([] {}));
    EXPECT_TRUE(shown.texts.isEmpty());
}

TEST(GuardedApplication, NoExceptionLeavesAnEventHandler) {
    for (const Case& c : Cases()) {
        ShownMessages shown;
        FailingHandler handler(c.fail);
        QCoreApplication::postEvent(&handler, new QEvent(QEvent::User));
        QCoreApplication::processEvents();   // would terminate the test if it escaped
        EXPECT_EQ(shown.texts, c.shown);
        for (int kind : shown.kinds) EXPECT_EQ(kind, MB_ERROR);
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testsupport::UseFoldersOfItsOwn();
    TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::ModalDeadline::Start();
    return RUN_ALL_TESTS();
}
