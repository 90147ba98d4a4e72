#pragma once
#include <QString>
#include <QTemporaryDir>

// A temporary folder removed when the test ends.
struct TestDir {
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};
