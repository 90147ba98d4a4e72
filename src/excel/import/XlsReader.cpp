// The .xls reader: the first worksheet through freexl, cell by cell (in the reader program).
#include "CellSink.h"
#include "CellValues.h"
#include "IsolatedSheetRead.h"
#include "SheetData.h"
#include "XlsStructure.h"
#include <QFile>
#include <QFileInfo>
#include <freexl.h>

namespace velm::excel {

namespace {
// Closes the handle however the read ends.
struct XlsHandle {
    const void* h = nullptr;
    ~XlsHandle() {
        if (h) freexl_close(h);
    }
};
}  // namespace

void ReadXlsInProcess(const QString& path, CellSink& sheet) {
    if (!QFileInfo(path).isFile()) throw WorkbookError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
    const auto bad = [&path](int rc) {
        return WorkbookError(
            QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003 или повреждён (код %2).").arg(path).arg(rc));
    };
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw WorkbookError(QStringLiteral("Файл \"%1\" не удалось открыть: %2").arg(path, file.errorString()));
        const QString damage = XlsStructureDamage(file.readAll());
        if (!damage.isEmpty())
            throw WorkbookError(
                QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003 или повреждён (%2).").arg(path, damage));
    }
    XlsHandle xls;
    int rc = freexl_open(QFile::encodeName(path).constData(), &xls.h);
    if (rc != FREEXL_OK) throw bad(rc);
    if ((rc = freexl_select_active_worksheet(xls.h, 0)) != FREEXL_OK) throw bad(rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(xls.h, &rows, &columns)) != FREEXL_OK) throw bad(rc);
    for (unsigned int r = 0; r < rows && r < static_cast<unsigned>(SheetData::kMaxRows); ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(xls.h, r, c, &v)) != FREEXL_OK) throw bad(rc);
            const int row = static_cast<int>(r), col = static_cast<int>(c);
            switch (v.type) {
            case FREEXL_CELL_INT: sheet.setNumber(row, col, v.value.int_value); break;
            // The record holds a double only: it goes on as the shortest text that reads back
            // as it, judged as a written number is.
            case FREEXL_CELL_DOUBLE: PutNumberCell(sheet, row, col, v.value.double_value); break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_TIME: sheet.setText(row, col, QString::fromUtf8(v.value.text_value)); break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME: {
                // "YYYY-MM-DD[ hh:mm:ss]" becomes the day-first form the other readers give.
                const QString iso = QString::fromUtf8(v.value.text_value);
                const QString day = iso.left(10);
                QString text = day.size() == 10 ? day.mid(8, 2) + QLatin1Char('.') + day.mid(5, 2) + QLatin1Char('.') +
                                                      day.left(4)
                                                : iso;
                if (iso.size() > 10 && iso.mid(11) != QLatin1String("00:00:00")) text += iso.mid(10);
                sheet.setText(row, col, text);
                break;
            }
            default: break;
            }
        }
    }
}

}  // namespace velm::excel
