#pragma once
#include <QDialog>
#include <memory>
#include <vector>

class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace velm::db { class DataSet; }
namespace velm::grid { class TTavDBGrid; class DbGridDataSet; }

namespace velm {

// A modal dialog that keeps one small reference table of the project in a grid with the
// buttons add, edit (a check button) and delete. Only the administrator changes the table.
class TTableDialog : public QDialog {
    Q_OBJECT
public:
    struct Column {
        const char* field;
        int width;       // characters; 0: the field's own display width
        bool centred;
    };

    QToolBar* ToolBar1;
    QToolButton* tbAdd;
    QToolButton* tbEdit;
    QToolButton* tbDelete;
    grid::TTavDBGrid* Grid() const { return grid_; }

    void tbAddClick();
    void tbEditClick();
    // Asks, then deletes the current row (the dialog's own way).
    virtual void tbDeleteClick() = 0;
    // Enables the buttons by the role and the rows of the table.
    void UpdateButtons();
    // Escape: drops the changes of a pending row, or closes the dialog when none is pending.
    void EscapePressed();

protected:
    TTableDialog(QWidget* parent, const char* name, const QString& caption, db::DataSet* (*table)());
    ~TTableDialog() override;
    // Builds the grid over the table (nothing when no project is open or it exists).
    void buildGrid(const char* gridName, const std::vector<Column>& columns, int captionHeight, bool numberRow);
    void freeGrid();
    db::DataSet* table() const { return table_(); }
    void leaveEditMode();

private:
    db::DataSet* (*table_)();
    grid::TTavDBGrid* grid_ = nullptr;
    std::unique_ptr<grid::DbGridDataSet> view_;
    QVBoxLayout* layout_;
};

}  // namespace velm
