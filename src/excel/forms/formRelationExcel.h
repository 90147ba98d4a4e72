#pragma once
// "Загрузка данных из Excel": pairs the worksheet's columns with the target dataset's fields.
#include "core/ResultInvalidation.h"
#include "excel/import/ColumnMapping.h"
#include <QDialog>
#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

namespace velm {
namespace db { class DataSet; }

class TfrmRelationExcel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRelationExcel(QWidget* parent = nullptr);
    ~TfrmRelationExcel() override;

    QListWidget* lbExcel;
    QListWidget* lbBase;
    QListWidget* lbExcelBase;
    QCheckBox* cbNotDelExcel;
    QPushButton* btAdd;
    QPushButton* btRefesh;
    QPushButton* btDel;
    QPushButton* bbOk;
    QPushButton* bbCancel;
    // Why the last showing filled the lists again instead of offering the previous pairs (hidden
    // when it did not).
    QLabel* lbNewLayout;

    // The pairs accepted by the last OK.
    excel::RelationList Relations;
    // Stored results the load of the last OK makes stale (loading plots, the factors of the type-3
    // plots or the analogs: the type-3 values). Nothing is asked or erased here: the load asks
    // before its first change and erases them with it.
    std::vector<StaleResults> StaleDrops;

    // What the lists are filled from: the header cells of the preview (cell i is column i + 1)
    // and the target dataset. The previous pairs are offered again only while the workbook has
    // the titles they were made on in their columns.
    void SetSource(const QStringList& headerCells, db::DataSet* dataSet);
    // Drops every pair (the next showing fills the lists again).
    void ClearPairs();
    bool HasPairs() const { return !mapping_.pairs().empty(); }

    void btAddClick();
    void btDelClick();
    void btRefeshClick();
    void bbOkClick();
    // Enables the buttons by the selections and the pairs.
    void UpdateButtons();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void fillLists();
    void showLists();

    excel::ColumnMapping mapping_;
    std::vector<excel::MappingField> fields_;
    QStringList headers_;
    db::DataSet* dataSet_ = nullptr;
};

// The offered fields of a dataset, as the mapping reads them.
std::vector<excel::MappingField> MappingFieldsOf(const db::DataSet& ds);

extern TfrmRelationExcel* frmRelationExcel;

}  // namespace velm
