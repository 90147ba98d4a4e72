// The README's part on the reference tables a new project holds empty, and the header rows of their
// CSV files under data/method/, against the schema: a column added, renamed or moved in one of
// these tables fails here until `velm_mkrecipe` has written them again.
#include "VelmTestPaths.h"
#include "QtPrinting.h"
#include "core/schema/TemplateFile.h"
#include "core/schema/recipe/ReferenceRecipe.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <algorithm>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace velm::schema;

namespace {

const char* const kRewrite = "run build/tools/velm_mkrecipe . in the source folder";

QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

TEST(ReferenceRecipe, TheReadmeListsTheSchemasColumnsAndCommands) {
    const QString readme = ReadText(QStringLiteral(VELM_SOURCE_DIR "/README.md"));
    const QString section = ReadmeRecipeSection(readme);
    ASSERT_FALSE(section.isNull()) << "README.md keeps the markers of the generated part";
    EXPECT_EQ(section, RecipeSection(RecipeTables())) << kRewrite;
    EXPECT_EQ(CommandBlock(section), RecipeCommands(RecipeTables())) << "the one command block of the part";
}

TEST(ReferenceRecipe, EveryTableHasItsHeaderOnlyCsvFileAndNoOtherIsThere) {
    const QDir folder(QStringLiteral(VELM_SOURCE_DIR "/") + RecipeCsvFolder());
    QSet<QString> expected;
    for (const RecipeTable& t : RecipeTables()) {
        const QString name = RecipeCsvFileName(t);
        expected << name;
        EXPECT_EQ(ReadText(folder.filePath(name)), RecipeCsvHeader(t)) << name.toStdString() << ": " << kRewrite;
    }
    const QStringList present = folder.entryList(QDir::Files);
    EXPECT_EQ(QSet<QString>(present.begin(), present.end()), expected) << kRewrite;
}

// Every column is in the file, counters and names included: the import is by the header's names
// into every column of the table.
TEST(ReferenceRecipe, EveryColumnOfTheTableIsInItsFile) {
    const std::vector<RecipeTable> tables = RecipeTables();
    const std::vector<std::pair<QString, QString>> columns = {
        {"Uravnenia", "ID"}, {"MSostav", "Name"}, {"Vegetables", "Name"}, {"KoefK11", "V12"}, {"T5_9", "L28"}};
    for (const auto& [table, column] : columns) {
        const auto t =
            std::find_if(tables.begin(), tables.end(), [&](const RecipeTable& r) { return r.name == table; });
        ASSERT_NE(t, tables.end()) << table.toStdString();
        EXPECT_TRUE(t->columns.contains(column)) << table.toStdString() << "." << column.toStdString();
        EXPECT_TRUE(RecipeCsvHeader(*t).trimmed().split(QLatin1Char(',')).contains(column))
            << table.toStdString() << "." << column.toStdString();
    }
}

// What the commands assume of a new project: these tables hold no rows, except the evaluation crops
// of `Vegetables`, which hold no coefficient.
TEST(ReferenceRecipe, ANewProjectHoldsTheTablesEmpty) {
    velm::db::Connection db(QStringLiteral(VELM_BIN_DIR "/") + TemplateFileName(),
                            velm::db::Connection::Mode::ReadOnly);
    for (const RecipeTable& t : RecipeTables()) {
        SCOPED_TRACE(t.name.toStdString());
        const int rows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + t.name).toInt();
        if (t.fill == RecipeFill::Import) {
            EXPECT_EQ(rows, 0);
        } else {
            EXPECT_EQ(rows, 16);
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE G8 IS NOT NULL").arg(t.name)).toInt(), 0);
        }
    }
}

}  // namespace
