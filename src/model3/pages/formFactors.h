#pragma once
#include "core/shell/pages/PageBase.h"
#include "model3/engine/FactorCatalogue.h"
#include <functional>
#include <optional>

class QToolButton;

namespace velm {

// The editor of one factor: given the factor as it is (or the defaults of a new one), whether
// it is a new factor and whether the typical factors are shown, returns the factor as the user
// confirmed it, or nullopt when cancelled.
using FactorEditor = std::function<std::optional<model3::FactorInput>(const model3::FactorInput& factor, bool addMode, bool typicalView)>;
// The factor editor dialog registers itself here; without one, adding and editing are not offered.
void SetFactorEditor(FactorEditor editor);

// The page "Факторы стоимости": the valuation factors, added, changed and deleted together with
// their table columns in one transaction each.
class TfrmFactors : public TPageBase {
    Q_OBJECT
public:
    explicit TfrmFactors(QWidget* parent = nullptr);
    ~TfrmFactors() override;

    QToolButton* tbAddFactor;   // "tbAdd"
    QToolButton* tbAddSt;
    QToolButton* tbEditFactor;  // "tbEdit"
    QToolButton* tbDelFactor;   // "tbDelete"

    void FormShow() override;
    void FormHide() override;
    void tbAddFactorClick();
    void tbEditFactorClick();
    void tbDelFactorClick();
    // Switches between the factors in use and the typical factors.
    void tbAddStClick();

protected:
    void GridBuilt() override;
    // A load or new settings read the list again in the view the user is in.
    void OpenList() override;
    ExcelSheetLayout SheetLayout() const override;

private:
    // Runs a change of factors with Type3, Analogs and the value definitions closed (their
    // columns may change) and re-opened afterwards; an error is shown with `fallback` when it
    // has no message of its own. Returns whether the change succeeded.
    bool ChangeFactors(const std::function<void()>& change, const QString& fallback);
    void Reopen(qint64 factorId);
    void RebuildFactorGrids(const std::vector<db::DataSet*>& reopened);
    qint64 CurrentFactorId() const;
    model3::FactorInput CurrentFactor() const;
};

extern TfrmFactors* frmFactors;

TfrmFactors* CreateFactorsPage(TWndMain* window);

}  // namespace velm
