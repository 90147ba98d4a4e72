// The open project, written by another program at the moment the user stores a row or compacts
// it: the command waits for the other program's write as the open does (the window lives and
// says why it waits, Esc stops the wait), and ends telling the reason once, nothing of the user's
// lost; a write the other program ends during the wait lets the command go on.
#include "ShellWindowFixture.h"
#include "core/shell/formProgress.h"
#include "platform/db/Connection.h"
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <sqlite3.h>
#include <functional>

namespace {

const QString kWaitText = QStringLiteral("Проект используется другой программой, ожидание... (Esc - прекратить)");

// Another program writing the project: its update pending in a write transaction of its own,
// which lets readers in.
class OtherWriter {
public:
    explicit OtherWriter(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE; UPDATE Zors SET Name = 'СПК Нива'", nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db_);
    }
    ~OtherWriter() {
        end("ROLLBACK");
        sqlite3_close(db_);
    }
    void end(const char* how) {
        if (db_ && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, how, nullptr, nullptr, nullptr);
    }

private:
    sqlite3* db_ = nullptr;
};

// How the user meets the wait: Esc, the progress dialog's "Отмена", or nothing while the other
// program ends its write.
enum class During { Esc, CancelButton, OtherEnds };

class HeldProject : public ShellWindowTest {
protected:
    // Runs `command` while a timer looks at the window every 20 ms: once the wait shows (in the
    // window's status line, and in the progress dialog's label when one is up), it is met as
    // `during` says. A deadline far inside the engine's own wait tells a wait nothing stopped.
    struct Seen {
        QString status, label;  // what the window and the dialog said while waiting
        bool deadlinePassed = false;
    };
    Seen meetTheWait(During during, OtherWriter& other, const std::function<void()>& command) {
        Seen seen;
        bool met = false;
        QTimer look, deadline;
        look.setInterval(20);
        QObject::connect(&look, &QTimer::timeout, [&] {
            if (met) return;
            auto* progress = qobject_cast<TfrmProgress*>(QApplication::activeModalWidget());
            const QString status = window->Pane0->text();
            if (progress && progress->isVisible()) {
                if (progress->Label->text() != kWaitText) return;
                seen.label = progress->Label->text();
            } else if (status != kWaitText) {
                return;
            }
            met = true;
            seen.status = status;
            switch (during) {
            case During::Esc:
                QTest::keyClick(progress ? static_cast<QWidget*>(progress) : window.get(), Qt::Key_Escape);
                break;
            case During::CancelButton:
                if (progress) {
                    EXPECT_TRUE(progress->bt->isEnabled()) << "nothing stops the wait";
                    click(progress->bt);
                }
                break;
            case During::OtherEnds: other.end("COMMIT"); break;
            }
        });
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            seen.deadlinePassed = true;
            other.end("ROLLBACK");
        });
        deadline.setSingleShot(true);
        look.start();
        deadline.start(5000);
        command();
        look.stop();
        deadline.stop();
        QTest::qWait(50);
        return seen;
    }
};

}  // namespace

// A row stored before the next open (the settling of the page's edit) meets the other program's
// write: the wait is shown on the window, Esc stops it, and the question says the row was not
// stored and why, once; "Нет" keeps the edit, which is stored once the other program is done.
// Where the other program ends its write during the wait, the row is stored and the open goes on.
TEST_F(HeldProject, ARowStoredWhileAnotherProgramWritesWaitsAndEscStopsTheWaitKeepingTheEdit) {
    const QString next = createProject(QStringLiteral("Следующий"));
    int n = 0;
    for (const During during : {During::Esc, During::OtherEnds}) {
        SCOPED_TRACE(during == During::Esc ? "Esc" : "the other program ends its write");
        const QString path = createProject(QStringLiteral("Проект%1").arg(++n));
        const QString typed = QStringLiteral("набрано %1").arg(n);
        const std::unique_ptr<db::DataSet> pending = typedIntoVariable(typed);
        db::DataSet& vars = *pending;
        shown.clear();
        answers = {ID_NO};  // the change is not dropped
        {
            OtherWriter other(path);
            DialogScript login;
            if (during == During::OtherEnds) login.then(loginStep(QStringLiteral("admin"), kAdminPassword));
            const Seen seen = meetTheWait(during, other, [&] {
                files = {next};
                press("aOpen");
            });
            EXPECT_FALSE(seen.deadlinePassed) << "the wait went on";
            EXPECT_EQ(seen.status, kWaitText);
            if (during == During::Esc) {
                ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
                EXPECT_TRUE(
                    shown[0].contains(QStringLiteral("не сохранено.\nОшибка базы данных: файл проекта занят "
                                                     "другой программой, повторите позже.\n")))
                    << shown[0].toStdString();
                EXPECT_EQ(window->Pane0->text(), QString()) << "the status line still says it waits";
                EXPECT_EQ(dm->ADOConnection.path(), path) << "the open went on";
                EXPECT_TRUE(vars.isEditing()) << "the edit was dropped";
                EXPECT_EQ(vars.findField(QStringLiteral("VarValue"))->value().toString(), typed);
                other.end("ROLLBACK");
                EXPECT_TRUE(vars.post());
            } else {
                expectScriptDone(login);
                EXPECT_EQ(shown, QStringList()) << "the other program's end was not waited for";
                EXPECT_EQ(dm->ADOConnection.path(), next);
            }
        }
        window->SetDataSetsSource({});
        vars.close();
        const QString stored = db::Connection(path, db::Connection::Mode::ReadOnly)
                                   .scalar(QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = 'PP'"))
                                   .toString();
        EXPECT_EQ(stored, typed) << "the row typed was lost";
        if (dm->ADOConnection.path() != path) openAsAdmin(path);
    }
}

// The compaction meets the other program's write once its backup is whole: its progress dialog
// and the window say why it waits, Esc or "Отмена" stops the wait, and the failure names the
// reason once, the project open again as it was; where the other program ends its write during
// the wait, the compaction ends done.
TEST_F(HeldProject, ACompactionWhileAnotherProgramWritesWaitsAndEscOrCancelStopsTheWait) {
    int n = 0;
    for (const During during : {During::Esc, During::CancelButton, During::OtherEnds}) {
        SCOPED_TRACE(during == During::Esc            ? "Esc"
                     : during == During::CancelButton ? "Отмена"
                                                      : "the other program ends its write");
        const QString path = createProject(QStringLiteral("Сжимаемый%1").arg(++n));
        shown.clear();
        {
            OtherWriter other(path);
            const Seen seen = meetTheWait(during, other, [&] { press("aCompress"); });
            EXPECT_FALSE(seen.deadlinePassed) << "the wait went on";
            EXPECT_EQ(seen.label, kWaitText);
            EXPECT_EQ(seen.status, kWaitText);
            ASSERT_EQ(shown.size(), 1) << shown.join('|').toStdString();
            if (during == During::OtherEnds)
                EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Сжатие базы данных завершено.")))
                    << shown[0].toStdString();
            else
                EXPECT_EQ(shown[0], QStringLiteral("Ошибка при сжатии базы данных %1: база данных используется другой "
                                                   "программой")
                                        .arg(path));
        }
        EXPECT_TRUE(window->DatabaseReady);
        EXPECT_EQ(dm->ADOConnection.path(), path);
        EXPECT_NE(window->Pane0->text(), kWaitText);
        EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
    }
}
