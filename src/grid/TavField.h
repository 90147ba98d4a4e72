#pragma once
#include "GridData.h"
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace velm::grid {

class TTavDBGrid;

// A list of choices, each text with the record ID it stands for.
struct PickItem {
    QString text;
    int id = 0;
};
class TPickList {
public:
    void add(const QString& text, int id) { items_.push_back({text, id}); }
    void clear() { items_.clear(); }
    int count() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    const PickItem& at(int i) const { return items_[size_t(i)]; }
    int indexOf(const QString& text) const;   // exact text, -1 when absent
    int indexOfId(int id) const;
    QStringList texts() const;
private:
    std::vector<PickItem> items_;
};

// Where the values of one column come from and how they look: a bound dataset field, or an
// array owned by the page (borrowed, never copied or freed), or row numbers, or the grid's cells.
class TTavField {
public:
    enum DataForm { NoData, IntArray, DoubleArray, StringArray };
    enum Kinds { KindData = 0, KindArray = 5, KindRowNumber = 6, KindCells = 8 };

    GridField* Field = nullptr;
    DataForm DataKind = NoData;
    const void* Data = nullptr;
    int Stride = 0;
    int DisplayWidth = 0;
    QString Caption;
    QString DisplayFormat;
    QString FieldName;
    quint8 Alignment = 2;
    int Kind = 0;
    bool ReadOnly = false;
    bool Visible = true;
    int Index = 0;
    TTavDBGrid* Grid = nullptr;

    void SetField(GridField* field);
    GridField* GetField() const { return Field; }
    void SetCaption(const QString& c) { Caption = c; }
    QString GetCaption() const { return Caption; }
    void SetDisplayWidth(int w) { DisplayWidth = w; }
    int GetDisplayWidth() const { return DisplayWidth; }
    void SetAlignment(quint8 a) { Alignment = a; }
    quint8 GetAlignment() const { return Alignment; }
    void SetReadOnly(bool r) { ReadOnly = r; }
    bool GetReadOnly() const { return ReadOnly; }
    void SetVisible(bool v);
    void SetKind(int k) { if (!Field) Kind = k; }
    int GetKind() const { return Field ? Field->fieldKind() : Kind; }
    void SetDisplayFormat(const QString& f) { DisplayFormat = f; }
    QString GetDisplayFormat() const;
    void SetProperties(const QString& caption, int displayWidth, const QString& displayFormat, quint8 alignment,
                       bool readOnly);
    void SetStride(int stride) { Field = nullptr; Stride = stride; }
    void SetIntArray(const qint32* data) { setData(IntArray, data); }
    void SetDoubleArray(const double* data) { setData(DoubleArray, data); }
    void SetStringArray(const char16_t* data) { setData(StringArray, data); }

    QString GetText() const;
    QString GetDisplayText() const;
    void SetText(const QString& text);
    void Clear();
    void Assign(const TTavField& other);

    GridDataSet* GetDataSet() const { return Field ? Field->dataSet() : nullptr; }
    QString GetKeyFields() const { return Field ? Field->keyFields() : QString(); }
    GridDataSet* GetLookupDataSet() const { return Field ? Field->lookupDataSet() : nullptr; }
    QString GetLookupKeyFields() const { return Field ? Field->lookupKeyFields() : QStringLiteral("0"); }
    QString GetLookupResultField() const { return Field ? Field->lookupResultField() : QStringLiteral("0"); }

private:
    void setData(DataForm form, const void* data);
    int recordIndex() const;
    bool hasSlot() const { return DataKind != NoData && Data && Stride != 0 && recordIndex() >= 0; }
};

// The shared description returned for a grid without columns.
TTavField& EmptyTavField();

// One grid column: its value source plus the editing aids a page gives it.
class TTavDataColumn {
public:
    explicit TTavDataColumn(TTavDBGrid* grid, int index);
    TTavField Field;
    std::unique_ptr<TPickList> PickList;   // created by the page that wants one
    QString KeyFieldName;
    QString PickListSQL;
    int DropDownRows = 10;
    int ButtonStyle = 0;                   // 0 none, 1 ellipsis
};

}  // namespace velm::grid
