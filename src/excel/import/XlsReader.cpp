// The .xls reader: the first worksheet through freexl, cell by cell, and the results of its
// formulas, which freexl leaves empty, from the workbook stream (in the reader program).
#include "CellSink.h"
#include "CellValues.h"
#include "IsolatedSheetRead.h"
#include "SheetData.h"
#include "XlsFormulas.h"
#include "XlsReader.h"
#include "XlsStructure.h"
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <freexl.h>
#include <optional>

namespace velm::excel {

namespace {
// Closes the handle however the read ends.
struct XlsHandle {
    const void* h = nullptr;
    ~XlsHandle() {
        if (h) freexl_close(h);
    }
};

// A formula's result as the cell it gives: a number as a number record's, a text, a logical value.
void PutFormulaResult(CellSink& sheet, int row, int column, const XlsFormulaResult& result) {
    if (const double* number = std::get_if<double>(&result)) PutNumberCell(sheet, row, column, *number);
    else if (const QString* text = std::get_if<QString>(&result)) {
        if (!text->isEmpty()) sheet.setText(row, column, *text);
    } else sheet.setBool(row, column, std::get<bool>(result));
}
}  // namespace

QString XlsErrorReason(int code) {
    // The library's codes by what they say of the file; the ones that name a misuse of its calls
    // come from a file whose records it could not follow.
    switch (code) {
    case FREEXL_FILE_NOT_FOUND: return QStringLiteral("файл недоступен для чтения");
    case FREEXL_NULL_HANDLE: return QStringLiteral("записи книги повреждены, книгу не удалось разобрать");
    case FREEXL_INVALID_HANDLE: return QStringLiteral("книга разобрана не полностью, её записи повреждены");
    case FREEXL_INSUFFICIENT_MEMORY: return QStringLiteral("не хватило памяти");
    case FREEXL_NULL_ARGUMENT: return QStringLiteral("в записях книги недостаёт обязательных данных");
    case FREEXL_INVALID_INFO_ARG: return QStringLiteral("запрошены сведения о книге, которых в файле нет");
    case FREEXL_INVALID_CFBF_HEADER: return QStringLiteral("у файла нет заголовка составного документа");
    case FREEXL_CFBF_READ_ERROR: return QStringLiteral("файл обрывается раньше, чем указано в его заголовке");
    case FREEXL_CFBF_SEEK_ERROR: return QStringLiteral("файл ссылается на сектор за своим концом");
    case FREEXL_CFBF_INVALID_SIGNATURE: return QStringLiteral("подпись в заголовке файла повреждена");
    case FREEXL_CFBF_INVALID_SECTOR_SIZE: return QStringLiteral("в заголовке файла указан недопустимый размер сектора");
    case FREEXL_CFBF_EMPTY_FAT_CHAIN: return QStringLiteral("таблица размещения секторов пуста");
    case FREEXL_CFBF_ILLEGAL_FAT_ENTRY: return QStringLiteral("цепочка секторов разорвана неверной записью таблицы их размещения");
    case FREEXL_BIFF_INVALID_BOF: return QStringLiteral("неверная запись начала книги или листа");
    case FREEXL_BIFF_INVALID_SST: return QStringLiteral("таблица строк книги повреждена");
    case FREEXL_BIFF_ILLEGAL_SST_INDEX: return QStringLiteral("ячейка ссылается на строку, которой нет в таблице строк");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return QStringLiteral("в файле нет книги");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX: return QStringLiteral("в книге нет ни одного листа");
    case FREEXL_BIFF_UNSELECTED_SHEET: return QStringLiteral("лист книги не удалось открыть");
    case FREEXL_INVALID_CHARACTER: return QStringLiteral("в тексте есть символ, которого нет в кодовой странице этого текста");
    case FREEXL_UNSUPPORTED_CHARSET: return QStringLiteral("кодовая страница текста книги не поддерживается");
    case FREEXL_ILLEGAL_CELL_ROW_COL: return QStringLiteral("ячейка лежит за границами листа");
    case FREEXL_ILLEGAL_RK_VALUE: return QStringLiteral("число в ячейке записано в неверном виде");
    case FREEXL_INVALID_MINI_STREAM: return QStringLiteral("хранилище малых потоков файла повреждено");
    case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return QStringLiteral("цепочка малых секторов разорвана");
    case FREEXL_CRAFTED_FILE: return QStringLiteral("файл повреждён так, что читать его небезопасно");
    default: return QStringLiteral("ошибка чтения с кодом %1").arg(code);
    }
}

QString XlsRefusal(const QString& path, int code) {
    return QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003 или повреждён (%2).").arg(path, XlsErrorReason(code));
}

void ReadXlsInProcess(const QString& path, CellSink& sheet) {
    if (!QFileInfo(path).isFile()) throw WorkbookError(QStringLiteral("Файл \"%1\" не найден.").arg(path));
    const auto bad = [&path](int rc) { return WorkbookError(XlsRefusal(path, rc)); };
    std::optional<XlsFormulaResults> formulas;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw WorkbookError(QStringLiteral("Файл \"%1\" не удалось открыть: %2").arg(path, file.errorString()));
        const QByteArray bytes = file.readAll();
        // A file that does not begin as a workbook of this kind (a text, an empty file, another
        // format renamed) has no header the library could find cut short: it is no such workbook.
        if (!bytes.startsWith(QByteArray::fromRawData("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            throw WorkbookError(QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003%2.")
                                    .arg(path, bytes.isEmpty() ? QStringLiteral(" (файл пуст)") : QString()));
        const QString damage = XlsStructureDamage(bytes);
        if (!damage.isEmpty())
            throw WorkbookError(
                QStringLiteral("Файл \"%1\" не является книгой Excel 97-2003 или повреждён (%2).").arg(path, damage));
        if (const auto workbook = XlsWorkbookStream(bytes)) {
            try {
                formulas.emplace(*workbook);
            } catch (const SheetRefused& e) {
                throw SheetRefusedError(path, e.text);
            }
        }
    }
    XlsHandle xls;
    int rc = freexl_open(QFile::encodeName(path).constData(), &xls.h);
    if (rc != FREEXL_OK) throw bad(rc);
    // The library answers some damaged workbooks with success and no workbook.
    if (!xls.h) throw bad(FREEXL_NULL_HANDLE);
    if ((rc = freexl_select_active_worksheet(xls.h, 0)) != FREEXL_OK) throw bad(rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if ((rc = freexl_worksheet_dimensions(xls.h, &rows, &columns)) != FREEXL_OK) throw bad(rc);
    // The sheet's cells, and any formula past the size it states.
    const unsigned lastRow = std::min<unsigned>(std::max<unsigned>(rows, formulas ? formulas->rows() : 0), SheetData::kMaxRows);
    const unsigned lastColumn = std::max<unsigned>(columns, formulas ? formulas->columns() : 0);
    for (unsigned int r = 0; r < lastRow; ++r) {
        for (unsigned c = 0; c < lastColumn; ++c) {
            FreeXL_CellValue v;
            v.type = FREEXL_CELL_NULL;
            if (r < rows && c < columns && (rc = freexl_get_cell_value(xls.h, r, static_cast<unsigned short>(c), &v)) != FREEXL_OK)
                throw bad(rc);
            const int row = static_cast<int>(r), col = static_cast<int>(c);
            if (v.type == FREEXL_CELL_NULL) {
                if (const XlsFormulaResult* result = formulas ? formulas->at(row, col) : nullptr)
                    PutFormulaResult(sheet, row, col, *result);
                continue;
            }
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
