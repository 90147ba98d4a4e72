// velm_mkrecipe SOURCE_DIR: writes, from the schema, the generated part of README.md on the
// reference tables a new project holds empty, and the header rows of their CSV files.
#include "ReferenceRecipe.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <exception>

namespace {

// Truncates any existing file and writes the text as UTF-8. It reports success only when the file
// opens and every byte is written.
bool WriteText(const QString& path, const QString& text) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const QByteArray bytes = text.toUtf8();
    return f.write(bytes) == bytes.size();
}

// Prints the reason to standard error with the program's prefix and gives exit code 1. Wrong
// arguments get code 2 instead.
int Fail(const QString& what) {
    std::fprintf(stderr, "velm_mkrecipe: %s\n", qPrintable(what));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velm_mkrecipe SOURCE_DIR\n");
        return 2;
    }
    using namespace velm::schema;
    try {
        const QDir source(QString::fromLocal8Bit(argv[1]));
        // One list drives both outputs, so the README table and the CSV headers come from the same
        // schema snapshot.
        const std::vector<RecipeTable> tables = RecipeTables();
        QFile readmeFile(source.filePath(QStringLiteral("README.md")));
        if (!readmeFile.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + readmeFile.fileName());
        const QString readme =
            ReplaceReadmeRecipeSection(QString::fromUtf8(readmeFile.readAll()), RecipeSection(tables));
        readmeFile.close();
        // A null result means the begin or end marker is missing or out of order; the README is
        // then left as it was.
        if (readme.isNull()) return Fail(QStringLiteral("README.md lacks the markers of the generated part"));
        if (!WriteText(readmeFile.fileName(), readme)) return Fail(QStringLiteral("cannot write README.md"));
        const QString folder = source.filePath(RecipeCsvFolder());
        // mkpath also creates missing parent folders, and it succeeds when the folder already
        // exists.
        if (!QDir().mkpath(folder)) return Fail(QStringLiteral("cannot make ") + folder);
        // Stops at the first file that cannot be written; the README and any earlier CSV files
        // have already been written by then.
        for (const RecipeTable& t : tables)
            if (!WriteText(QDir(folder).filePath(RecipeCsvFileName(t)), RecipeCsvHeader(t)))
                return Fail(QStringLiteral("cannot write ") + RecipeCsvFileName(t));
    } catch (const std::exception& e) {
        // Exceptions from building the in-memory schema or from the writes end up here and give
        // exit code 1.
        return Fail(QString::fromLocal8Bit(e.what()));
    }
    return 0;
}
