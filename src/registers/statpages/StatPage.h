#pragma once
// The base of the three district-statistics pages: the merged-header grid bound in place to
// the page's table, the chart and Excel buttons, and the run on a worker with progress and
// cancel. A page adds its own run buttons and says which table it shows.
#include "StatView.h"
#include "core/shell/pages/PageBase.h"
#include "registers/calc/RegisterJob.h"
#include "registers/statistics/DistrictStatistics.h"

class QToolButton;

namespace velm {

class TfrmStatGraph;

class TStatPage : public TPageBase {
    Q_OBJECT
public:
    TStatPage(const PageRow& row, QWidget* parent);

    grid::TTavDBGrid* DBSSInfo = nullptr;
    QToolButton* tbGraph = nullptr;
    QToolButton* tbExport = nullptr;  // named "tbExportExcel"
    QToolButton* tbSaveXML = nullptr;
    TfrmStatGraph* Graph = nullptr;   // the page's chart window

    // The page's table as the grid and the chart read it.
    virtual StatView View() const = 0;
    // (Re)builds the grid over the table (nothing before the first run).
    void FillGrid();
    // The figure columns take the project's current format of specific values; the counts keep
    // theirs.
    void ApplyMoneyFormat();
    void tbGraphClick();
    void tbExportClick();
    // The cost dictionary of the statistics by segment, whichever page starts it.
    void tbSaveXMLClick();

protected:
    // A tool button of the page after the ones before it; `handler` may be empty.
    QToolButton* AddButton(const char* name, const QString& hint, const char* icon, std::function<void()> handler);
    // "Выгрузить данные в XML", after the buttons before it.
    void AddSaveXmlButton();
    void AddFacts(PageFacts& facts) const override;
    // Runs `work` on a worker over its own connection with the progress dialog. Returns the
    // engine's result (computed false when it failed or was cancelled: the user has been told).
    registers::StatRunResult Run(const QString& caption,
                                 std::function<registers::StatRunResult(db::Connection&, const registers::RunControl&)> work);
    // The address-tree nodes in tree order (the region first).
    static QList<registers::StatNode> TreeNodes();
    // Sets the main window's header text.
    void SetHeader(const QString& text);
    // After a computed run: the grid shows the table again, the chart window too.
    void Refresh();
    // Shown again after the project's data changed since the last run (here or through another
    // connection): the page recomputes what it showed, its chart follows.
    void showEvent(QShowEvent* e) override;
    virtual void Recompute() {}
    // Empties the page's table (and what it was computed over): its project is closing.
    virtual void ClearTable() = 0;

private:
    // The table belongs to the project it was computed in: when that project closes (another is
    // opened, a new one made, a copy saved and opened, the project closed) the page, its chart
    // and its export are left with nothing, as before the first run, until the next run.
    void forgetTable();
    qint64 dataStamp() const;
    qint64 stamp_ = -1;
};

}  // namespace velm
