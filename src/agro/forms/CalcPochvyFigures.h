#pragma once
// The soil rows that the figure pages list (`adsCalcPochvy`) with their normative yields, gross
// incomes and cultivation costs. The gross-income and cost pages and the humus and economics
// windows read one shared set: choosing a land user on one page refreshes them all.
#include "agro/calc/SoilFigures.h"
#include <QObject>

class QWidget;

namespace velm {
namespace db { class DataSet; }

class TCalcPochvyFigures : public QObject {
    Q_OBJECT
public:
    // Lists the soil rows of a land user (zorId > 0), or of every land user of an address, and
    // computes their figures under a progress dialog that can cancel. A calculation the method's
    // tables do not allow is refused with one message naming the table; the rows stay listed
    // with empty figures.
    void Load(qint64 zorId, const QString& addressCode, QWidget* progressParent);
    // Re-orders the figures after the list was re-sorted (the figures follow the rows).
    void Realign();
    // Computes the figures of the list as another page left it, when they are not those of its
    // rows already (the windows read the list whichever page filled it).
    void Follow(QWidget* progressParent);
    // Forgets the figures (a project was closed or another one opened).
    void Clear();
    // What the list was last loaded for: the land user (0: every land user of the address) and
    // the address code; the pages' pickers follow it.
    qint64 LoadedLandUser() const { return loadedZor_; }
    const QString& LoadedAddress() const { return loadedAddress_; }

    const agro::SoilFigures& Figures() const { return figures_; }
    // True when every listed row has its figures in list order (a grid may read them).
    bool Aligned() const;
    // Index of the current soil row in the list; -1 when the list is closed or empty.
    int CurrentIndex() const;
    // The current soil row, its yields and gross incomes; null when there is none or its
    // figures were refused.
    const agro::SoilRow* CurrentRow() const;

    static db::DataSet* List();

signals:
    // The figures were recomputed or re-ordered: grids must bind to the new records.
    void Changed();

private:
    std::vector<agro::SoilRowId> ListedIds() const;
    // Computes the figures of the listed rows, reading the rows the condition selects.
    void Compute(const agro::SoilRowsCondition& selection, QWidget* progressParent);

    agro::SoilFigures figures_;
    qint64 loadedZor_ = 0;
    QString loadedAddress_;
    QString emptyListSql_;  // the list's read before the first land user was chosen
};

// The one set of the program.
TCalcPochvyFigures& CalcPochvyFigures();

}  // namespace velm
