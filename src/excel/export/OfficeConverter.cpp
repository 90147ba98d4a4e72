/*
 * Converts a finished workbook by running LibreOffice headless as a child process. ConvertWorkbook
 * picks the filter from the extension. ConvertWithOffice finds the program, runs it into an "out"
 * folder inside the work folder and waits for it. It returns either the output path or a message
 * for the user, with the tool's own text kept as detail.
 */
#include "OfficeConverter.h"
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace velm::excel {

// The first of soffice and libreoffice found on the search path; empty when neither is found.
QString OfficeProgram() {
    for (const char* name : {"soffice", "libreoffice"}) {
        const QString p = QStandardPaths::findExecutable(QString::fromLatin1(name));
        if (!p.isEmpty()) return p;
    }
    return {};
}

ConversionResult ConvertWithOffice(const QString& input, const QString& convertTo, const QString& outputExtension,
                                   const QString& workFolder, int timeoutMs) {
    ConversionResult r;
    const QString program = OfficeProgram();
    if (program.isEmpty()) {
        r.error = QObject::tr("не найдена программа LibreOffice для записи в формате %1.").arg(outputExtension);
        return r;
    }
    QDir work(workFolder);
    const QString profile = work.filePath(QStringLiteral("profile"));
    const QString outDir = work.filePath(QStringLiteral("out"));
    work.mkpath(outDir);
    QProcess p;
    p.setProgram(program);
    // The profile lives inside the work folder, so the conversion does not use the user's own
    // office profile.
    p.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile).toString(),
                    QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                    QStringLiteral("--convert-to"), convertTo, QStringLiteral("--outdir"), outDir, input});
    // Output and error text come back together through readAll() for the log.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // The user reads why in the system's words; the tool's own text goes to the log.
    const auto fail = [&](const QString& message, const QString& detail) {
        r.error = message;
        r.detail = detail;
        qWarning().noquote() << "LibreOffice" << program << "converting" << input << "to" << convertTo << ":" << detail;
        return r;
    };
    if (!p.waitForStarted(60000))
        return fail(QObject::tr("не удалось запустить LibreOffice для записи в формате %1.").arg(outputExtension),
                    p.errorString());
    // On timeout the process is killed and given ten seconds to end before its output is read.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished(10000);
        return fail(QObject::tr("LibreOffice не завершил преобразование в формат %1 вовремя.").arg(outputExtension),
                    QString::fromLocal8Bit(p.readAll()).trimmed());
    }
    // The office names its result after the input: work/book.xlsx becomes out/book.xls.
    const QString output = QDir(outDir).filePath(QFileInfo(input).completeBaseName() + QLatin1Char('.') + outputExtension);
    // Success needs a normal exit with code 0 and a non-empty output file.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFileInfo(output).isFile()
        || QFileInfo(output).size() == 0)
        return fail(QObject::tr("LibreOffice не смог преобразовать книгу в формат %1.").arg(outputExtension),
                    QString::fromLocal8Bit(p.readAll()).trimmed());
    r.ok = true;
    r.outputPath = output;
    return r;
}

ConversionResult ConvertWorkbook(const QString& input, const QString& extension, const QString& workFolder) {
    // Any extension other than .xls is written as .ods.
    if (extension == QLatin1String(".xls"))
        return ConvertWithOffice(input, QStringLiteral("xls:MS Excel 97"), QStringLiteral("xls"), workFolder);
    return ConvertWithOffice(input, QStringLiteral("ods:calc8"), QStringLiteral("ods"), workFolder);
}

}  // namespace velm::excel
