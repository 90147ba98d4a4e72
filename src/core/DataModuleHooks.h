#pragma once
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace velm {

// A grid that a validator can put on the column of a field (the page's data grid implements
// it). `fieldName` is the full name of the field; a grid without such a column stays where it is.
class FieldErrorTarget {
public:
    virtual ~FieldErrorTarget() = default;
    virtual void selectFieldColumn(const QString& fieldName) = 0;
    virtual void focusGrid() {}
};

// A grid over the factor columns of type-3 plots or analogs, as the value handlers read it.
class FactorGridView {
public:
    using PickList = QList<QPair<QString, qint64>>;  // value text and its code
    virtual ~FactorGridView() = default;
    virtual int columnCount() const = 0;
    // The pick list of a grid column; false when the column has none.
    virtual bool pickList(int column, PickList& items) const = 0;
    // The grid column bound to the field of that full name, -1 when none.
    virtual int columnOfField(const QString& fieldName) const = 0;
};

// The correlation and significance of one factor row of the modelling page.
struct FactorCoefficients {
    double Korel = 0;
    double Znach = 0;
};

// What the data module's handlers reach of the pages. Pages fill in their entries when they are
// created; an empty entry means that the page does not exist, which the handlers allow for.
struct DataModulePages {
    FieldErrorTarget* parcelsGrid = nullptr;     // all-plots page
    FieldErrorTarget* zorPochvyGrid = nullptr;   // soil rows of a land user
    FieldErrorTarget* regPochvyGrid = nullptr;   // regional soil varieties

    // Receivers of WM_RELOAD_PAGE after the data module wrote a soil row itself.
    QPointer<QObject> frmZorPochvy;
    QPointer<QObject> frmRegPochvy;
    // The pages' delete commands, run without a question for a cancelled placeholder row.
    std::function<void()> zorPochvyDelete;
    std::function<void()> regPochvyDelete;

    // The address text of a KLADR code with its ancestors below the region (the address tree).
    std::function<QString(const QString& code)> addressOf;

    // The windows that show the current soil row of the figure pages (humus balance, economic
    // indicators): each one shown recomputes for the row the list moved to.
    std::function<void()> followSoilRow;

    // Grouping page: redraws the range chart.
    std::function<void()> showRangeChart;

    // Grids of the type-3 plots page and the analogs page.
    FactorGridView* type3Grid = nullptr;
    FactorGridView* analogsGrid = nullptr;

    // Modelling page: the factor array in the order of adsGroupFactors (null: none), the group
    // tree (set the four images of the leaf node of a group; false when there is no such leaf)
    // and the recomputation of the tree's state icons.
    std::function<const std::vector<FactorCoefficients>*()> factorArray;
    std::function<bool(qint64 groupId, int image)> setLeafGroupImages;
    std::function<void()> updateGroupStateIcons;

    // The factor dialog: the ID of the factor being edited while the dialog exists.
    std::function<std::optional<qint64>()> editedFactorId;
};

}  // namespace velm
