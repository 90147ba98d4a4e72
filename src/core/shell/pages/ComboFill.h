#pragma once
#include <QString>

class QComboBox;

namespace velm {
namespace db { class DataSet; }

// Refills a combo box with one item per record of an open table (text field; the ID field's
// integer as the item's data, 0 without one), keeping the table on its record and the box on
// the previously selected text when it is still there. A closed table leaves the box empty.
void FillComboFromTable(QComboBox* combo, db::DataSet* table, const QString& textField, const QString& idField = QString());

// Refills a combo box with the land users of an address (KLADR code), ordered by name, each
// with its ID as data; keeps the previously selected text. Nothing happens without a database.
void FillLandUseCombo(QComboBox* combo, const QString& kladrCode);

}  // namespace velm
