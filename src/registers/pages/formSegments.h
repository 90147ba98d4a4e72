#pragma once
#include "TableDialog.h"

class QAction;

namespace velm {

// "Сегментация объектов недвижимости": the segments of real-estate objects. In choose mode the
// button "Выбрать вид использования" closes the dialog with OK, so that the caller assigns the
// current segment.
class TfrmSegments : public TTableDialog {
    Q_OBJECT
public:
    explicit TfrmSegments(QWidget* parent = nullptr);
    ~TfrmSegments() override;

    QToolButton* tbSelect;

    // Builds "DBSegments" once, after a project is opened.
    void CreateGrid();
    // Shows the choose button or hides it.
    void SetChooseMode(bool choose);
    // The ID of the current segment (-1 when none).
    qint64 CurrentSegmentId() const;
    // Detaches the plots of the segment (after asking with their number) and deletes it.
    void tbDeleteClick() override;

private:
    QAction* selectAction_;
};

// "Стоимость межевания": the survey costs by area band, ordered by their lower bound. The grid
// exists only while the dialog is shown.
class TfrmMejCosts : public TTableDialog {
    Q_OBJECT
public:
    explicit TfrmMejCosts(QWidget* parent = nullptr);
    ~TfrmMejCosts() override;
    void tbDeleteClick() override;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
};

extern TfrmSegments* frmSegments;
extern TfrmMejCosts* frmMejCosts;

}  // namespace velm
