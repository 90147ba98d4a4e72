#include "ComboFill.h"
#include "core/DataMode.h"
#include "core/KladrAddress.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QComboBox>

namespace velm {

void FillComboFromTable(QComboBox* combo, db::DataSet* table, const QString& textField, const QString& idField) {
    const QString selected = combo->currentText();
    combo->clear();
    if (!table || !table->isActive()) return;
    // The records are read where they stand, the current one never left: another page may be
    // editing it, and moving would post (or, refused by a check, never move and never end).
    const auto add = [&] {
        combo->addItem(table->field(textField).asString(), idField.isEmpty() ? qint64(0) : table->field(idField).asInteger());
    };
    const int current = table->recNo();
    for (int r = 1; r <= table->recordCount(); ++r) {
        if (r == current) {
            add();
            continue;
        }
        db::DataSet::RecordPeek peek(*table, r);
        if (peek.isValid()) add();
    }
    combo->setCurrentIndex(combo->findText(selected, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void FillLandUseCombo(QComboBox* combo, const QString& kladrCode) {
    if (!dm || !dm->Connected()) return;
    const QString selected = combo->currentText();
    combo->clear();
    db::Statement st = dm->ADOConnection.prepare(QStringLiteral("SELECT ID, Name FROM Zors WHERE KLADR LIKE ?1 ORDER BY Name"));
    st.bind(1, KladrLikePattern(kladrCode));
    while (st.step()) combo->addItem(st.text(1), st.int64(0));
    combo->setCurrentIndex(combo->findText(selected, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

}  // namespace velm
