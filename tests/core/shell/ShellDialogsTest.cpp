// The shared progress and log dialogs and the about box.
#include "DialogScript.h"
#include "TempDir.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formABOUT.h"
#include "core/shell/formMsgLog.h"
#include "core/shell/formProgress.h"
#include "core/shell/formUpdateData.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/widgets/MessageBoxWidget.h"
#include <QMessageBox>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace velm;

TEST(ProgressDialog, CancelReachesTheWorkerOnceAndItsEndClosesTheDialog) {
    TfrmProgress dialog;
    std::atomic<int> itemsAfterCancel{0};
    for (int run = 0; run < 2; ++run) {
        std::thread worker;
        DialogScript s;
        // The script step runs once exec has shown the dialog, so the worker starts polling while
        // the dialog's event loop is already running and can receive its posted end.
        s.then([&](QWidget*) {
            EXPECT_TRUE(dialog.bt->isEnabled()) << "every show enables the button again";
            EXPECT_FALSE(dialog.Cancelled);
            // The worker polls the flag between items and posts its end to the dialog.
            worker = std::thread([&] {
                while (!dialog.Cancelled) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                ++itemsAfterCancel;
                QCoreApplication::postEvent(&dialog, new WorkerDoneEvent);
            });
            // The bar is set to 40 so that the 0 expected after exec shows the worker's end resets
            // the bar.
            dialog.pb->setValue(40);
            QTest::mouseClick(dialog.bt, Qt::LeftButton);
            EXPECT_FALSE(dialog.bt->isEnabled()) << "a second request is impossible";
            // reject() would close an ordinary QDialog; here the dialog stays visible, so the
            // close box cannot end the run early.
            dialog.reject();  // the close box does not close it either
            EXPECT_TRUE(dialog.isVisible());
        });
        // Accepted rather than Rejected: only the worker's end event closes the dialog, and the
        // cancel request is still standing when it does.
        EXPECT_EQ(dialog.exec(), QDialog::Accepted);
        worker.join();
        EXPECT_TRUE(s.finished());
        EXPECT_EQ(dialog.pb->value(), 0);
        // The flag stays set after exec; the false expected at the next show shows that showing
        // the dialog clears it.
        EXPECT_TRUE(dialog.Cancelled) << "closing does not clear the request";
    }
    // One increment per run: each worker leaves its polling loop exactly once, after the single
    // cancel.
    EXPECT_EQ(itemsAfterCancel, 2);
}

TEST(UpdateDataPanel, TakesItsBarPositionFromTheMessage) {
    QWidget area;
    area.resize(800, 600);
    area.show();
    TfrmUpdateData panel;
    panel.Area = &area;
    panel.pb->setMaximum(100);
    panel.show();
    // sendEvent delivers at once and does not take the event, so a stack object works; postEvent
    // (as the worker uses) takes a heap event and deletes it.
    WorkerDoneEvent done(37);  // sent, not posted: the event stays the sender's
    QCoreApplication::sendEvent(&panel, &done);
    EXPECT_EQ(panel.pb->value(), 37);
    // The panel is centred in the area, e.g. a 200×100 panel in the 800×600 area sits at (300,
    // 250) in area coordinates.
    const QPoint centre = area.mapToGlobal(QPoint((800 - panel.width()) / 2, (600 - panel.height()) / 2));
    EXPECT_EQ(panel.pos(), centre);
}

TEST(MessageLog, SavesItsLinesUnderTheProposedName) {
    TestDir dir;
    TfrmMsgLog log;
    log.mLog->setPlainText(QStringLiteral("строка 1\nстрока 2"));
    QString proposed;
    const QString target = dir.file(QStringLiteral("protocol.txt"));
    // The hook stands in for the save dialog: it records the proposed name and returns the target
    // without showing a window, and the previous hook is restored at the end.
    auto previous = SetFileDialogHook([&](FileDialogKind kind, const QString& p) {
        EXPECT_EQ(kind, FileDialogKind::Save);
        proposed = p;
        return target;
    });
    EXPECT_TRUE(log.bbSaveClick());
    EXPECT_EQ(proposed, QStringLiteral("Ошибки в параметрах почв.txt"));
    QFile f(target);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The saved text ends with a newline that the edit's own text lacks.
    EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("строка 1\nстрока 2\n"));
    log.SaveName = QStringLiteral("Информация по фактору");
    log.bbSaveClick();
    EXPECT_EQ(proposed, QStringLiteral("Информация по фактору.txt"));
    SetFileDialogHook(previous);
}

TEST(AboutBox, NamesTheProgramAndItsVersion) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("О Программе \"ВЕЛМ-С\""));
    EXPECT_TRUE(box.Version->text().startsWith(QStringLiteral("Версия программы: 3.1 (сборка ")));
    // Only the low 16 bits of the build number are shown: 70000 − 65536 = 4464.
    EXPECT_EQ(VersionText(3, 1, 70000), QStringLiteral("Версия программы: 3.1 (сборка 4464)")) << "16-bit parts";
    EXPECT_TRUE(box.leEmail->text().contains(QStringLiteral("mailto:")));
}

// The real message boxes: an error shows the error icon; a destructive question answers No to
// Enter, an ordinary one Yes.
TEST(MessageBoxWidgetTest, IconsAndDefaultAnswersFollowTheKind) {
    // With the hook cleared, AppMessageBox reaches the real widget installed next; the hook and
    // presenter are both reset at the end for the other tests.
    const MessageBoxHook previousHook = SetMessageBoxHook({});
    InstallMessageBoxWidget();
    struct Case { int kind; QMessageBox::Icon icon; int enter; };
    const Case cases[] = {
        {MB_ERROR, QMessageBox::Critical, ID_OK},
        {MB_INFO, QMessageBox::Information, ID_OK},
        {MB_QUESTION, QMessageBox::Question, ID_YES},
        {MB_QUESTION | MB_DEFBUTTON2, QMessageBox::Question, ID_NO},
    };
    for (const Case& c : cases) {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        DialogScript script;
        script.then([&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            icon = box->icon();
            // Return presses the default button, so the answer returned is the default answer for
            // that kind of box.
            QTest::keyClick(box, Qt::Key_Return);
        });
        EXPECT_EQ(AppMessageBox(QStringLiteral("Проверка"), c.kind), c.enter) << c.kind;
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(icon, c.icon) << c.kind;
    }
    SetMessageBoxPresenter({});
    SetMessageBoxHook(previousHook);
}
