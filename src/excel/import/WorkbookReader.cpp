#include "WorkbookReader.h"
#include "IsolatedSheetRead.h"
#include "QuotedText.h"
#include "platform/ReaderProcess.h"
#include "platform/WorkFolders.h"
#include "platform/CountWords.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

namespace velm::excel {

namespace {
// The temporary folders of a conversion (its output, the office suite's profile).
const QString kImportWorkPrefix = QStringLiteral(".velm-import-");
QString ImportWorkFolderTemplate() { return WorkFolderTemplate(QDir::tempPath(), kImportWorkPrefix); }
}  // namespace

WorkbookFormat FormatOfFile(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("xlsx") || ext == QLatin1String("xlsm")) return WorkbookFormat::Xlsx;
    if (ext == QLatin1String("xls")) return WorkbookFormat::Xls;
    if (ext == QLatin1String("ods")) return WorkbookFormat::Ods;
    return WorkbookFormat::Unknown;
}

bool IsWorkbookFileName(const QString& fileName) {
    const QString name = QFileInfo(fileName).fileName();
    if (name.startsWith(QLatin1String("~$")) || name.startsWith(QLatin1String(".~lock."))) return false;
    return FormatOfFile(name) != WorkbookFormat::Unknown;
}

QString TimeLimitText(int seconds) {
    // Minutes from five on, where a whole number of them reads better than seconds.
    return seconds >= 300 && seconds % 60 == 0 ? CountWords(seconds / 60, "минуту", "минуты", "минут")
                                               : QStringLiteral("%1 с").arg(seconds);
}

int OfficeTimeLimitSeconds(qint64 bytes) {
    // A minute a megabyte: 20,000 plots (454 KB) took 38 s, start-up included, at a load of 26 on 8 cores.
    constexpr qint64 kStartSeconds = 60, kPieceBytes = 100 * 1024, kSecondsPerPiece = 6, kMostSeconds = 300;
    const qint64 pieces = std::max<qint64>((std::max<qint64>(bytes, 0) + kPieceBytes - 1) / kPieceBytes, 1);
    return int(std::min(kMostSeconds, kStartSeconds + kSecondsPerPiece * std::min<qint64>(pieces, kMostSeconds)));
}

QString ConvertWithOffice(const QString& path, const QString& outDir, const QString& targetExtension,
                          const std::atomic<bool>* cancel, int timeLimitSeconds) {
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty()) office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty())
        throw WorkbookError(QStringLiteral("Для чтения файла \"%1\" нужен офисный пакет (soffice), он не найден.")
                                .arg(path));
    WorkFolder profile(ImportWorkFolderTemplate());
    if (!profile.isValid()) throw WorkbookError(QStringLiteral("Не удалось создать временную папку."));
    std::vector<std::string> arguments;
    for (const QString& a : {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
                             QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                             targetExtension, QStringLiteral("--outdir"), outDir, path})
        arguments.emplace_back(QFile::encodeName(a).constData());
    ProgramEnd end;
    try {
        // Up to the time limit, a cancel is seen within a tenth of a second. What the office suite
        // prints is English and says nothing the user could act on: it is not kept.
        end = RunProgram(std::string(QFile::encodeName(office).constData()), arguments,
                         [](const char*, std::size_t) {}, timeLimitSeconds, cancel, kReaderAddressSpaceBytes);
    } catch (const std::system_error&) {
        throw WorkbookError(QStringLiteral("Не удалось запустить офисный пакет для файла \"%1\".").arg(path));
    }
    // A time limit is not a cancel: the user is told which of the two it was.
    if (end.outOfTime)
        throw WorkbookError(QStringLiteral("Файл \"%1\" не преобразован за %2.").arg(path, TimeLimitText(timeLimitSeconds)));
    if (cancel && cancel->load() && !end.exited)
        throw WorkbookError(QStringLiteral("Преобразование файла \"%1\" прервано.").arg(path));
    const QString out = QDir(outDir).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + targetExtension);
    if (!end.exited || !QFileInfo::exists(out))
        throw WorkbookError(QStringLiteral("Файл \"%1\" не удалось преобразовать офисным пакетом.").arg(path));
    return out;
}

SheetData ReadWorkbook(const QString& path, const std::atomic<bool>* cancel, SheetPart part) {
    if (!QFileInfo(path).isFile()) throw WorkbookError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
    switch (FormatOfFile(path)) {
    case WorkbookFormat::Xlsx: return ReadSheetPart("xlsx", path, cancel, part);
    case WorkbookFormat::Xls: return ReadSheetPart("xls", path, cancel, part);
    case WorkbookFormat::Ods: {
        // The .xlsx reader misplaces cells after merged ranges of .ods files; the office
        // suite's .xlsx output does not have that problem.
        // What imports killed during a conversion left goes first, as an export's leftovers do.
        RemoveDeadWorkFolders(QDir::tempPath(), kImportWorkPrefix);
        const SheetData written = CheckOdsIsolated(path, cancel);
        WorkFolder dir(ImportWorkFolderTemplate());
        if (!dir.isValid()) throw WorkbookError(QStringLiteral("Не удалось создать временную папку."));
        const QString converted = ConvertWithOffice(path, dir.path(), QStringLiteral("xlsx"), cancel,
                                                    OfficeTimeLimitSeconds(QFileInfo(path).size()));
        SheetData sheet = ReadSheetPart("xlsx", converted, cancel, part);
        // A number the conversion did not carry as written is the text it is written with, as
        // an .xlsx's would be (the conversion writes it as another number, or as a number the
        // .xlsx reader hands on as its text).
        for (int row = 1; row <= std::min(written.rowCount(), sheet.rowCount()); ++row)
            written.forEachCellOfRow(row, [&](int column) {
                if (!sheet.isEmpty(row, column))
                    sheet.setText(row - 1, column - 1, part.cutTexts ? CutForLine(written.text(row, column)) : written.text(row, column));
            });
        return sheet;
    }
    case WorkbookFormat::Unknown: break;
    }
    throw WorkbookError(QStringLiteral("Файл \"%1\" не является книгой Excel (.xlsx, .xls) или OpenDocument (.ods).")
                            .arg(path));
}

}  // namespace velm::excel
