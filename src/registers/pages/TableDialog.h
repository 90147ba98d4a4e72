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
    // Whether the grid takes typing (edit mode).
    bool InEditMode() const;

protected:
    TTableDialog(QWidget* parent, const char* name, const QString& caption, db::DataSet* (*table)());
    ~TTableDialog() override;
    // Builds the grid over the table (nothing when no project is open or it exists).
    void buildGrid(const char* gridName, const std::vector<Column>& columns, int captionHeight, bool numberRow);
    void freeGrid();
    db::DataSet* table() const { return table_(); }
    // Leaves edit mode, posting a pending row; a row that cannot be posted is dropped (its
    // refusal has been told), so that the grid never stays open for typing.
    void leaveEditMode();
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Refuses, for anyone but the administrator, every post and delete of the dialog's table,
    // and keeps the buttons in step with the table's rows.
    void watchTable();
    // Widens the dialog so that every column shows, as far as the screen allows.
    void fitWidthToColumns();
    // Return in the last column stores the row typed, as moving to another row does.
    void postTypedRow();
    db::DataSet* watched_ = nullptr;
    db::DataSet* (*table_)();
    grid::TTavDBGrid* grid_ = nullptr;
    std::unique_ptr<grid::DbGridDataSet> view_;
    QVBoxLayout* layout_;
};

}  // namespace velm
