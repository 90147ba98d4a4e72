// Test entry: GoogleTest inside a QApplication on the offscreen platform, so that tests can
// make real widgets, post events and run the event loop. The program has folders of its own and
// no modal window can keep it waiting past the deadline.
#include "ModalDeadline.h"
#include "TestProcess.h"
#include "platform/db/Connection.h"
#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

namespace {
// A statement still prepared when its connection closed keeps the file held after the close: a
// fault wherever a test runs into it.
class StatementsLeftAtClose : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const QStringList left = velm::db::TakeStatementsLeftAtClose();
        if (!left.isEmpty())
            ADD_FAILURE() << test.test_suite_name() << '.' << test.name()
                          << ": statements still prepared when their connection closed: "
                          << left.join(QStringLiteral("; ")).toStdString();
    }
};

// A skipped test is named, with its reason, in the list the test command prints after its run
// (VELM_SKIPPED_LIST names it): a skip is said, never a silent pass.
class SkippedTestsListed : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override {
        const ::testing::TestResult& result = *test.result();
        const QString list = qEnvironmentVariable("VELM_SKIPPED_LIST");
        if (!result.Skipped() || list.isEmpty()) return;
        QString reason;
        for (int i = 0; i < result.total_part_count(); ++i)
            if (result.GetTestPartResult(i).skipped()) reason = QString::fromUtf8(result.GetTestPartResult(i).message());
        QFile file(list);
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(QStringLiteral("%1.%2: %3\n")
                           .arg(QString::fromUtf8(test.test_suite_name()), QString::fromUtf8(test.name()),
                                reason.simplified())
                           .toUtf8());
    }
};
}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    testsupport::UseFoldersOfItsOwn();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new StatementsLeftAtClose);
    ::testing::UnitTest::GetInstance()->listeners().Append(new SkippedTestsListed);
    testsupport::ModalDeadline::Start();
    return RUN_ALL_TESTS();
}
