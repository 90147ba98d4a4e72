// Test entry: GoogleTest inside a QApplication on the offscreen platform, so that tests can
// make real widgets, post events and run the event loop. The program has folders of its own and
// no modal window can keep it waiting past the deadline.
#include "ModalDeadline.h"
#include "TestProcess.h"
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    testsupport::UseFoldersOfItsOwn();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    testsupport::ModalDeadline::Start();
    return RUN_ALL_TESTS();
}
