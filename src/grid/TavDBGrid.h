#pragma once
#include "GridData.h"
#include "TavDataLink.h"
#include "TavField.h"
#include "TavHeader.h"
#include <QAbstractScrollArea>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

namespace velm::grid {

class TTavInplaceEdit;

// Grid options, as the pages set them.
enum GridOption : unsigned {
    goFixedVertLine = 1u << 0,
    goFixedHorzLine = 1u << 1,
    goVertLine = 1u << 2,
    goHorzLine = 1u << 3,
    goRangeSelect = 1u << 4,
    goDrawFocusSelected = 1u << 5,
    goColSizing = 1u << 6,
    goEditing = 1u << 7,
    goTabs = 1u << 8,
    goRowSelect = 1u << 9,
    goAlwaysShowEditor = 1u << 10,
    goThumbTracking = 1u << 11,
    goFixedRowClick = 1u << 12,
};
using GridOptions = unsigned;

// A key press of Tab or Shift+Tab without Ctrl or Alt: with goTabs the grid and its editor
// take it to move between cells rather than letting it move the focus to the next widget.
bool IsCellTabKey(const QEvent* e);

// Drawing state of a cell.
enum GridDrawState : unsigned { gdSelected = 1, gdFocused = 2, gdFixed = 4 };

// Scroll codes of the vertical bar.
enum ScrollCode { SB_LINEUP, SB_LINEDOWN, SB_PAGEUP, SB_PAGEDOWN, SB_THUMBPOSITION, SB_TOP, SB_BOTTOM };

// The vertical bar as the grid lays it out: position runs from Min to Max - Page + 1.
struct ScrollInfo {
    bool Visible = false;
    int Min = 0, Max = 0, Page = 0, Pos = 0;
};

// The data grid of every page: merged multi-row header, footer rows, bound, unbound and
// numbering columns, in-place editing with pick lists, sorting by a header click. It paints only
// the rows that fit and asks its dataset for those records only.
class TTavDBGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TTavDBGrid(QWidget* parent = nullptr);
    ~TTavDBGrid() override;

    // Events (assigned by pages).
    std::function<void(TTavDBGrid*)> OnEditButtonClick;
    std::function<void(TTavDBGrid*)> OnGetPickListSQL;
    std::function<void(TTavDBGrid*)> OnSort;
    std::function<void(TTavDBGrid*, QString& text, int col, int row, const QRect& rect, unsigned state)> OnDrawDataCell;
    std::function<void(TTavDBGrid*, int col, int row, bool& cancel)> OnSelectingCell;
    std::function<void(TTavDBGrid*, int col, int row, QString& hint, int& offsetX, int& offsetY)> OnGetCellHint;
    std::function<void(TTavDBGrid*, int col, const QString& fieldName, bool& ascending, bool& allow)> OnTitleClick;
    std::function<void(TTavDBGrid*)> OnClick;
    std::function<void(TTavDBGrid*)> OnDblClick;
    std::function<void(TTavDBGrid*, int key, Qt::KeyboardModifiers)> OnKeyDown;
    std::function<void(TTavDBGrid*, int col, int row)> OnFixedCellClick;
    std::function<void(TTavDBGrid*, Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)> OnMouseDown;
    // Ctrl+Delete on a record: when assigned, the owner decides whether and how the record goes
    // (its role and what else a record of its list stands for); otherwise the grid deletes it.
    std::function<void(TTavDBGrid*)> OnDeleteRecord;
    // Insert in an editable grid: when assigned, the owner makes the new row (as its own "add"
    // does) or says why none is made there; otherwise the grid inserts a blank record.
    std::function<void(TTavDBGrid*)> OnInsertRecord;

    // Members pages set or read directly.
    QStringList Lines;
    int HintX = 0, HintY = 0;
    QString Hint;
    QFont TitleFont;   // a copy of the grid's font at creation
    GridOptions RequestedOptions;
    QString EditText;
    bool PaintLocked = false;
    bool Frozen = false;
    bool AcquireFocus = true;
    bool SortAscending = false;
    int RecordIndex = 0;
    int TargetRecNo = 0, TargetCol = 0;
    QString SortFieldName;
    TTavDataLink Link;
    TTavHeader Header;
    TTavFooter Footer;
    bool HighlightCurrentRow = true;
    TTavInplaceEdit* Editor = nullptr;
    int DefaultRowHeight = 18;
    int GridLineWidth = 1;
    int FixedCols = 1;
    QColor Color = Qt::white;
    QColor FixedColor = QColor(0xF0, 0xF0, 0xF0);

    // Column and row model of the base grid.
    void SetColCount(int n);
    int GetColCount() const { return colCount_; }
    void SetFixedRows(int n);
    int GetFixedRows() const { return fixedRows_; }
    int RowCount() const { return rowCount_; }
    void SetRowCount(int n);
    int ColWidth(int c) const;
    void SetColWidth(int c, int w);
    int RowHeight(int r) const;
    void SetRowHeight(int r, int h);
    // Raises header row r to the longest line of the upright captions that lie in it alone,
    // so that a screen font larger than the one the heights were chosen for cuts no caption.
    void FitRowToUprightCaptions(int r);
    QString Cell(int c, int r) const { return cells_.value(key(c, r)); }
    void SetCell(int c, int r, const QString& text);
    int Col() const { return col_; }
    int Row() const { return row_; }
    int GetRow() const { return row_; }
    void SetRow(int row);
    // Makes `col` current: what is typed in the cell left is written back first (it is that
    // cell's value, never the next one's), and an open editor then shows the new cell.
    void SetCol(int col);
    int TopRow() const { return topRow_; }
    int LeftCol() const { return leftCol_; }
    int VisibleRowCount() const;
    GridOptions Options() const { return options_; }
    void SetOptions(GridOptions options);
    int TextWidth(const QString& text) const;   // in the grid's font
    int ZeroWidth() const { return TextWidth(QStringLiteral("0")); }

    TTavDataColumn* GetCurrentColumn() const { return Header.column(col_); }
    TTavField& GetCurrentField() const;
    TPickList* GetCurrentPickList() const;
    TTavHeaderColumn* GetHeaderCell(int c, int r) const { return Header.HeaderCells.at(c, r); }
    TTavDataColumn* Column(int c) const { return Header.column(c); }

    void SetDataSource(GridDataSet* ds);
    GridDataSet* GetDataSource() const { return Link.DataSet(); }
    GridDataSet* DataSet() const { return Link.DataSet(); }
    void SetFrozen(bool v);
    const QPixmap* Snapshot() const { return snapshot_.get(); }

    // Geometry.
    QRect CellRect(int c, int r) const;
    QRect BoxRect(int c1, int r1, int c2, int r2) const;
    bool MouseToCell(QPoint p, int& c, int& r) const;
    void InvalidateCell(int c, int r);
    void InvalidateRow(int r);
    ScrollInfo VScrollInfo() const { return scroll_; }

    // Cell painting (the whole grid is painted cell by cell through this).
    virtual void DrawCell(QPainter& p, int c, int r, const QRect& rect, unsigned state);

    // Data link reactions.
    void SyncRecordIndex();
    void LayoutRows();
    void UpdateScrollBar();
    void UpdateActive();
    void DataChanged();
    void Scrolled();
    void EditingChanged();
    void RecordChanged(GridField* field);
    // The dataset's field is going: the columns showing it are left empty and read-only until
    // their page binds them again, and an editor open on one of them closes.
    void FieldRemoved(GridField* field);

    // Editing.
    int GetEditStyle(int c, int r);
    QString GetEditText(int c, int r);
    // The text the grid paints in a data cell (a cell's own text, the row number, the column's
    // display text of that row). Leaves an unbound grid's RecordIndex at that row.
    QString ShownText(int c, int r);
    void SetEditText(int c, int r, const QString& text);
    void UpdateData();
    void LoadPickList();
    void ApplyEditingRule(int c);
    void SetEditorAlignment(int c);
    // Runs the page's handler of the cell's "…" button. The picker, popup or dialog it opens
    // belongs to the row: the focus going there does not leave the row (a new row stays being
    // inserted), and the handler writes into that row.
    void EditButtonClick();
    // True while the handler of the "…" button runs and while a popup it dropped is shown: a
    // focus loss then is not leaving the row.
    bool PickerOpen() const { return pickerOpen_ > 0 || (pickerPopup_ && pickerPopup_->isVisible()); }
    // Shows the editor on the current cell with its whole value selected: typing replaces the
    // value, the arrows move to the next cell.
    void ShowEditor();
    // Shows the editor with the caret after the value, to change it in place (F2, double click).
    void EditCellInPlace();
    void HideEditor();
    bool EditorMode() const;
    void RefreshEditor();
    void FixedCellClick(int c, int r);
    bool EditorKeyPress(QChar ch);   // false: the key is rejected

    // Keyboard, mouse and scrolling.
    void KeyDown(int key, Qt::KeyboardModifiers shift);
    void KeyPress(QChar ch);
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint p, bool dbl = false);
    void MouseUp(Qt::MouseButton button, QPoint p);
    void MouseMove(QPoint p);
    bool SelectCell(int c, int r);
    void MoveColRow(int c, int r, bool moveAnchor, bool show);
    void WMVScroll(int code, int pos);
    void WMMouseWheel(int delta);
    void CMExit();
    bool TryAcquireFocus();
    int FirstVisibleCol() const;
    int LastVisibleCol() const;
    int NextVisibleCol() const;
    int PriorVisibleCol() const;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool event(QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TTavInplaceEdit;
    static quint64 key(int c, int r) { return (quint64(quint32(r)) << 32) | quint32(c); }
    int footerRows() const { return Footer.RowCount; }
    bool isFooterRow(int r) const { return r >= rowCount_ - footerRows(); }
    int rowTop(int r) const;       // -1 when the row is scrolled away
    int colLeft(int c) const;      // -1 when the column is scrolled away
    // A row being inserted into an empty table counts: it is painted and clicked into as any other.
    bool hasRecords() const {
        return Link.Active() && (Link.RecordCount() > 0 || (DataSet() && DataSet()->state() == DataSetState::Insert));
    }
    void drawHeaderCell(QPainter& p, int c, int r);
    // A header cell's caption as drawn, line by line: its own text, or its column's caption.
    QStringList captionLines(const TTavHeaderColumn& anchor, int col, int row) const;
    void drawFooterCell(QPainter& p, int c, int r);
    void drawDataCell(QPainter& p, int c, int r, const QRect& rect, unsigned state);
    void moveCol(int c, int d);
    void moveBySelect(int n);
    void nextRow();
    void priorRow();
    void tab(bool forward);
    void writeBack() { Link.UpdateData(); }
    void moveDataSet(int n);
    void setCurrent(int c, int r);
    void updateHorizontalBar();
    // Each bar is decided on the room the grid has without bars, taking the other bar's room only
    // where that one is shown: deciding on the viewport of the moment kept a bar that an earlier,
    // smaller size had needed, and the two bars then held each other up over the last row.
    int tableWidth() const;
    int tableHeight() const;
    bool wantsHorizontalBar(bool verticalShown) const;
    // The first scrolled column shown when the bar is at its end.
    int lastLeftCol() const;
    void writePickChoice(TTavDataColumn* column, int id, bool clearMissingSiblings);
    QString sortNameOf(const TTavDataColumn* column, int c) const;
    int sizingBorderAt(QPoint p) const;   // the column whose right border is under p in the header, -1 none

    int colCount_ = 0, fixedRows_ = 0, rowCount_ = 0;
    int col_ = 0, row_ = 0, topRow_ = 0, leftCol_ = 0;
    std::vector<int> colWidths_;
    QHash<int, int> rowHeights_;
    QHash<quint64, QString> cells_;
    GridOptions options_;
    std::unique_ptr<QPixmap> snapshot_;
    ScrollInfo scroll_;
    bool updatingBar_ = false;
    int sizingCol_ = -1;
    int pickerOpen_ = 0;
    QPointer<QWidget> pickerPopup_;
    // The cell the editor last showed: a refresh on the same cell keeps the caret of an edit.
    int editorCol_ = -1, editorRow_ = -1, editorRecNo_ = -1;
    int currentRecNo() const;
    void rememberEditorCell();
};

}  // namespace velm::grid
