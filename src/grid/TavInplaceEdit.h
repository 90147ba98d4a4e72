#pragma once
#include "TavField.h"
#include "TypedText.h"
#include <QLineEdit>
#include <QListWidget>
#include <QVariant>
#include <vector>

class QToolButton;

namespace velm::grid {

class TTavDBGrid;

// Editor styles.
enum EditStyle { esSimple = 0, esEllipsis = 1, esPickList = 2 };

// The drop-down list of a lookup column: the lookup dataset's result texts with their keys.
// A text wider than the list shows in full as a hint beside the item under the mouse.
class TTavDBLookupListBox : public QListWidget {
    Q_OBJECT
public:
    explicit TTavDBLookupListBox(QWidget* parent);
    int HintPosX = 0, HintPosY = 0;
    std::vector<QVariant> Keys;
    QVariant KeyValue() const;
    void SetKeyValue(const QVariant& key);
    void Fill(GridDataSet* lookup, const QString& keyField, const QString& resultField);
protected:
    void mouseMoveEvent(QMouseEvent* e) override;
};

// The in-place editor of the grid's current cell, with its pick list, lookup list or ellipsis button.
class TTavInplaceEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TTavInplaceEdit(TTavDBGrid* grid);
    TTavDBGrid* Grid;
    TTavDBLookupListBox* LookupList = nullptr;
    bool UseLookupList = false;
    int DropDownRows = 10;
    int EditStyle = esSimple;
    bool Modified = false;
    // A typed key was refused with a message in the cell being edited: further refused keys
    // there are only beeped at until the cell takes a key, so that a run of keys gives one box.
    bool RefusalTold = false;

    QListWidget* PickList() const { return pickList_; }
    QListWidget* ActiveList() const;
    bool ListVisible() const;
    void UpdateContents();
    bool EditCanModify();
    void DropDown();
    void CloseUp(bool accept);
    void DoEditButtonClick();
    void PrepareList();
    void placeOver(const QRect& cellRect);
    // Cell mode: the whole value selected, typing replaces it and the arrows leave the cell.
    // Editing in place: the caret in the text, the arrows move it.
    void SelectCell();
    void EditInPlace();
    bool InCellMode() const { return cellMode_; }
    // False for a bound column with a list or an ellipsis button: its value comes only from there.
    bool TakesTyping() const;
    QRect ButtonRect() const;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void showList(QListWidget* list, int rows);
    QListWidget* pickList_;
    QToolButton* button_;
    bool cellMode_ = false;
};

}  // namespace velm::grid
