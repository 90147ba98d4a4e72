// The program's application object: an exception thrown in any event handler is shown to the
// user (a database failure in Russian) and never reaches Qt's event handling.
#include "platform/AppMessageBox.h"
#include "platform/db/DbError.h"
#include "platform/widgets/GuardedApplication.h"
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdexcept>

using namespace velm;

TEST(GuardedApplication, NoExceptionLeavesAnEventHandler) {
    struct Case { std::function<void()> fail; QString shown; };
    const Case cases[] = {
        {[] { throw db::DbError("attempt to write a readonly database", SQLITE_READONLY); },
         QStringLiteral("Ошибка базы данных: файл проекта доступен только для чтения, изменения не сохранены.")},
        {[] { throw db::DbError("database is locked", SQLITE_BUSY); },
         QStringLiteral("Ошибка базы данных: файл проекта занят другой программой, повторите позже.")},
        {[] { throw std::runtime_error("Значение не сохранено"); }, QStringLiteral("Значение не сохранено")},
    };
    for (const Case& c : cases) {
        QStringList shown;
        QList<int> kinds;
        SetMessageBoxHook([&](const QString& text, int kind) {
            shown << text;
            kinds << kind;
            return int(ID_OK);
        });
        QPushButton button(QStringLiteral("Сохранить"));
        QObject::connect(&button, &QPushButton::clicked, c.fail);
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);   // would terminate the test if it escaped
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], c.shown);
        EXPECT_EQ(kinds[0], MB_ERROR);
        SetMessageBoxHook({});
    }
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TGuardedApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
