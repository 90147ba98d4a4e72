#include "core/kladr/KladrLocation.h"
#include "TempDir.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// root/a/b/c/bin is the program's folder; the classifier is put into some of these folders.
struct Tree {
    TestDir dir;
    QString folder(const QString& rel) const { return QDir::cleanPath(dir.file(rel)); }
    QString bin() const { return folder("a/b/c/bin"); }
    Tree() { QDir(dir.file("")).mkpath("a/b/c/bin"); QDir(dir.file("")).mkpath("elsewhere"); }
    void put(const QString& rel) const {
        QFile f(QDir(folder(rel)).filePath(kKladrFileName));
        f.open(QIODevice::WriteOnly);
    }
};

}  // namespace

TEST(KladrLocation, ProgramFolderThenItsThreeNearestAncestors) {
    struct Case { const char* placedIn; const char* expectedIn; } cases[] = {
        {"a/b/c/bin", "a/b/c/bin"},
        {"a/b/c", "a/b/c"},
        {"a/b", "a/b"},       // two folders above the program
        {"a", "a"},           // the third ancestor is the last one tried
        {"", "a"},            // four above: not found; the last path tried is given back
        {"elsewhere", "a"},
    };
    for (const auto& c : cases) {
        Tree t;
        t.put(c.placedIn);
        const QString expected = QDir(t.folder(c.expectedIn)).filePath(kKladrFileName);
        EXPECT_EQ(QDir::cleanPath(KladrFilePath(QString(), t.bin())), expected) << "placed in '" << c.placedIn << "'";
    }
}

TEST(KladrLocation, TheSettingAloneCountsWhenPresent) {
    Tree t;
    t.put("a/b/c/bin");
    t.put("elsewhere");
    const QString inElsewhere = QDir(t.folder("elsewhere")).filePath(kKladrFileName);
    // With or without a trailing separator the setting names the same file.
    EXPECT_EQ(QDir::cleanPath(KladrFilePath(t.folder("elsewhere"), t.bin())), inElsewhere);
    EXPECT_EQ(QDir::cleanPath(KladrFilePath(t.folder("elsewhere") + "/", t.bin())), inElsewhere);
    // A setting naming a folder without the file is not second-guessed by the program's folder.
    EXPECT_EQ(QDir::cleanPath(KladrFilePath(t.folder("a/b"), t.bin())), QDir(t.folder("a/b")).filePath(kKladrFileName));
}
