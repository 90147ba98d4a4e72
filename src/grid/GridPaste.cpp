#include "GridPaste.h"
#include "platform/db/DbErrorText.h"
#include "TavDBGrid.h"
#include "TavInplaceEdit.h"
#include "TypedText.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/CountWords.h"
#include <memory>

namespace velm::grid {

namespace {

QString columnName(const TTavDataColumn* column) {
    QString name = column ? column->Field.GetCaption() : QString();
    if (name.isEmpty() && column && column->Field.Field) name = column->Field.Field->displayLabel();
    name.replace(QLatin1String("-\r\n"), QString()).replace(QLatin1String("\r\n"), QLatin1String(" "));
    name.replace(QLatin1String("-||"), QString()).replace(QLatin1String("||"), QLatin1String(" "));
    return name;
}

bool refuse(const QString& why) {
    AppMessageBox(QStringLiteral("Вставка отменена, ничего не изменено: %1").arg(why), MB_ERROR);
    return true;
}

}  // namespace

bool PasteBlock(TTavDBGrid& grid, const QString& text) {
    QString block = text;
    block.remove(QLatin1Char('\r'));
    if (block.endsWith(QLatin1Char('\n'))) block.chop(1);   // a table program ends its copy with a line break
    QList<QStringList> lines;
    for (const QString& line : block.split(QLatin1Char('\n'))) lines << line.split(QLatin1Char('\t'));
    if (lines.size() == 1 && lines.first().size() == 1) return false;
    GridDataSet* ds = grid.DataSet();
    if (!ds || !ds->active() || !(grid.Options() & goEditing) || !ds->canModify()) return true;
    int width = 0;
    for (const QStringList& line : lines) width = std::max(width, int(line.size()));
    // A row made by "+" or Insert takes one line: the rows after it are not the block's to fill.
    // Refused, the new row stays as it was for the user to go on with. A new row its page stored
    // at once and holds in edit until completed is such a row too: its edit is the new row's.
    const bool newRow = ds->state() == DataSetState::Insert || ds->newRowHeld();
    if (newRow && lines.size() > 1)
        return refuse(QStringLiteral("новая строка принимает одну строку вставки, в блоке их %1; сохраните новую "
                                     "строку и вставьте блок в строки таблицы")
                          .arg(lines.size()));

    // Everything that can be checked is checked before anything is stored.
    std::vector<TTavDataColumn*> columns;
    for (int c = grid.Col(); c < grid.GetColCount() && int(columns.size()) < width; ++c) {
        if (grid.ColWidth(c) <= 0) continue;
        TTavDataColumn* column = grid.Column(c);
        GridField* f = column ? column->Field.Field : nullptr;
        if (!f || column->Field.ReadOnly || column->PickList || column->ButtonStyle == 1 || !f->canModify())
            return refuse(QStringLiteral("в столбец \"%1\" значения не вставляются").arg(columnName(column)));
        columns.push_back(column);
    }
    if (int(columns.size()) < width) return refuse(QStringLiteral("в строке таблицы нет столбцов для %1")
                                                          .arg(CountWords(width, "значения", "значений", "значений")));
    const int first = newRow ? 0 : ds->recNo();
    if (!newRow && (first < 1 || first + int(lines.size()) - 1 > ds->recordCount()))
        return refuse(QStringLiteral("в таблице нет строк для %1 подряд (до конца таблицы строк: %2)")
                          .arg(CountWords(lines.size(), "значения", "значений", "значений"))
                          .arg(first < 1 ? 0 : ds->recordCount() - first + 1));
    for (int i = 0; i < int(lines.size()); ++i)
        for (int j = 0; j < int(lines[i].size()); ++j)
            if (const QString why = RefusalOfText(*columns[size_t(j)]->Field.Field, lines[i][j].trimmed(), false); !why.isEmpty())
                return refuse(QStringLiteral("строка %1 вставки: %2").arg(i + 1).arg(why));

    // What was being typed into the current cell gives way to the block.
    if (grid.Editor) grid.Editor->Modified = false;
    if (ds->state() == DataSetState::Edit && !ds->modified() && !newRow) ds->cancel();
    // The rows are stored together: one the dataset refuses (a range, a validator) takes the
    // others back with it.
    std::unique_ptr<db::Transaction> transaction;
    if (db::Connection* c = ds->connection()) transaction = std::make_unique<db::Transaction>(*c);
    QString failure;
    bool answered = false;
    int row = 0;
    // The new row's values before the block, for a refusal to put back.
    std::vector<QVariant> before;
    if (newRow)
        for (size_t j = 0; j < lines[0].size(); ++j) before.push_back(columns[j]->Field.Field->value());
    try {
        for (; row < int(lines.size()); ++row) {
            if (!newRow) {
                ds->setRecNo(first + row);
                if (ds->recNo() != first + row) throw SilentAbort();   // the previous row stayed in edit
                ds->edit();
            }
            for (int j = 0; j < int(lines[row].size()); ++j) {
                QString value = lines[row][j].trimmed();
                GridField* f = columns[size_t(j)]->Field.Field;
                if (f->isNumeric()) value.remove(QLatin1Char(' ')).remove(QChar(0x00A0));   // digit groups
                if (value.isEmpty()) f->clear();
                else f->setText(value);
            }
            ds->post();
        }
        if (transaction) transaction->commit();
    } catch (const SilentAbort&) {
        // A check of the row has said why, or asked and the user answered "Нет" (a row that could
        // not be reached stayed in edit so): no refusal of the block, only that nothing changed.
        answered = true;
    } catch (const std::exception& e) {
        failure = QStringLiteral("строка %1 вставки: %2").arg(row + 1).arg(db::UserErrorText(e));
    }
    if (!failure.isEmpty() || answered) {
        if (newRow && ds->state() != DataSetState::Browse) {
            // The new row stays, with what it held before the block.
            transaction.reset();
            for (size_t j = 0; j < before.size(); ++j) columns[j]->Field.Field->setValue(before[j]);
        } else {
            if (ds->state() != DataSetState::Browse) ds->cancel();
            transaction.reset();   // rolled back
            ds->requery();         // the rows shown again as stored
        }
        if (answered) AppMessageBox(QStringLiteral("Вставка отменена: ничего не изменено."), MB_INFO);
        else refuse(failure);
    }
    if (!newRow && ds->recordCount() >= first) ds->setRecNo(first);
    grid.RefreshEditor();
    grid.viewport()->update();
    return true;
}

}  // namespace velm::grid
