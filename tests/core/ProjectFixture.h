#pragma once
#include "TempDir.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A project database made by the test, opened through the data module, with message boxes
// answered by a scripted list of answers and recorded for the test to check.
class ProjectFixture {
public:
    explicit ProjectFixture(bool withHistory = true);
    ~ProjectFixture();

    QString path() const { return dir.file(QStringLiteral("project.velm")); }
    velm::db::Connection& db() { return velm::dm->ADOConnection; }
    bool open();
    // Runs SQL on a second connection to the same file (as another program would).
    void sql(const QString& statement);
    // A land user's soil row (with the land user, soil variety and sub-zone it refers to)
    // holding the given specific value (NULL when invalid).
    void addSoilRow(const QVariant& scCost);

    TestDir dir;
    std::unique_ptr<velm::Tdm> module;
    std::vector<int> answers;            // answers given in order; ID_OK when exhausted
    std::vector<QString> shown;          // texts of the boxes shown
    std::vector<int> kinds;              // their kinds
    velm::MessageBoxHook previousHook;
};

// A file's bytes, read or written whole.
inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
