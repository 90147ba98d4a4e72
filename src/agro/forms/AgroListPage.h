#pragma once
// What the agricultural reference pages share: their own tool buttons, adding a row after the
// question that drops the stored soil values, and deleting through a function that may refuse.
#include "agro/run/ReferenceDeletes.h"
#include "core/shell/GridFieldErrorTarget.h"
#include "core/shell/pages/PageBase.h"
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <vector>

class QComboBox;
class QToolButton;

namespace velm {
class TfrmKLADR;
namespace grid { class TTavDBGrid; }

class TAgroListPage : public TPageBase {
    Q_OBJECT
public:
    using TPageBase::TPageBase;
    ~TAgroListPage() override;

    // Re-reads the list whenever the page is shown.
    void FormShow() override;

    // How far a walk over the land users goes: the first table only, the land user's, the
    // district's land users, or those of every district after it too.
    enum class Reach { Table, LandUser, District, Region };
    // For a page with an address picker and a land-user box: lists the rows of one land user
    // after another, from the chosen one on, and calls `each` with each list; false from `each`
    // stops the walk (and is returned). Without a land user chosen the walk starts at the first
    // one, or with the district's whole list when `districtListWithoutChoice`; the later
    // districts start likewise. A walk over one land user without one chosen (and without
    // `districtListWithoutChoice`) takes the land user of the list's current row and leaves the
    // page on the whole list again, on that row. The walk moves the address tree and leaves the
    // page at the last list; a walk over the chosen land user alone stays where the page stands,
    // the region too.
    bool WalkLandUsers(Reach reach, bool districtListWithoutChoice, const std::function<bool()>& each);

protected:
    // Re-opens the page's query with its values and those of the page filter; an error is shown
    // and leaves the list closed.
    void OpenWith(const QString& sql, const QMap<QString, QVariant>& params);
    // The address picker and the land-user combo of a page over soil rows, first in the tool row:
    // `addressChanged` follows a new address, `landUserChosen` a choice in the combo. A page that
    // names them gives each its label ("Адрес", "Землепользование").
    struct ChoiceLabels {
        QString address, landUser;
    };
    void AddLandUserChoice(TfrmKLADR*& picker, QComboBox*& combo, const QString& comboHint,
                           std::function<void(const QString& code)> addressChanged,
                           std::function<void()> landUserChosen, const ChoiceLabels& labels = {});
    // A tool button of the page, placed before the standard ones.
    QToolButton* AddButton(const char* name, const QString& hint, const char* icon, std::function<void()> click);
    // Gives a standard tool button the name the page's enabling rules know it by.
    static void Rename(QToolButton* button, const char* name);

    // Inserts one row (bound values) after the drop question, re-reads the list, moves to the
    // row whose `keyField` is the new key and enters edit mode, on the column of `startField`
    // when one is given; records "tbAdd". Returns whether the row was added.
    bool AddRow(const QString& insertSql, const QVariantList& values, const QString& keyField,
                const std::function<QVariant()>& newKey, const QString& startField = QString());
    // Puts the row just added into edit as the new row, as Insert does: what comes into it (a
    // pasted block) is the new row's, and leaving it untouched leaves it as added.
    void MarkNewRow();
    // Puts the row just added into edit until the user completes it: cancelling that edit
    // (Escape) deletes the row again without a question, so an untouched placeholder never stays.
    void HoldNewRow();
    // Deletes through `remove`, whose confirmation is the drop question; shows its refusal;
    // records `operation` when rows went; re-reads the list.
    using Remove = std::function<agro::DeleteOutcome(db::Connection&, const agro::ConfirmDelete&)>;
    agro::DeleteOutcome RemoveRows(const Remove& remove, const QString& operation = QStringLiteral("tbDelete"));
    // The current row's value of a field (null without a row).
    QVariant Current(const char* field) const;
    // The value of a key field as stored: the value before an edit in progress, so that a row
    // whose key the user is changing is still found.
    QVariant StoredKey(const char* field) const;

    // For a page whose edited rows the data module writes itself (the soil pages): after it
    // wrote a row the page re-reads its list at the same row and column, and a cancelled new row
    // is deleted through the page (`deleteSlot`). (Its checks reach the grid through the page
    // row's fieldErrors, as every page's do.) Called once the grid exists.
    void ReceiveRowWrites(QPointer<QObject>& pageSlot, std::function<void()>& deleteSlot);
    bool event(QEvent* e) override;

    // The workbook title of a list of soil rows: the page title, " (", the address, " - ", the
    // land user and ")".
    QString LandUserExportTitle(const QString& address, const QString& landUser) const;
    // Header row 0 of a grid with captions in row 1: each group's caption merged over its
    // columns, and the first `spanned` columns with their captions over both rows.
    struct CaptionGroup {
        int first, last;
        const char* caption;
    };
    static void SetCaptionGroups(grid::TTavDBGrid* g, const std::vector<CaptionGroup>& groups,
                                 int spanned);
    // The sheet of a list of soil rows: panes frozen below the header and right of the soil, landscape,
    // `pagesWide` pages wide, the caption row and the first column on every printed page.
    static ExcelSheetLayout SoilRowsSheet(int pagesWide);

    // The export of a page with a land-user box: the land user's list, or one workbook per land
    // user with rows of the district or of the region from the chosen one on, as the user answers
    // "Выгрузить в Excel" (the region's list without asking). `ready` may refuse a listed table,
    // which ends the series.
    void ExportLandUserSeries(const std::function<bool()>& ready);
    // True when the picker shows the region itself (or nothing): a series has nowhere to go.
    bool RegionChosen() const;
    // Shows the land users of an address in the box, none chosen, without listing rows.
    virtual void ShowLandUsersOf(const QString& code);

private:
    // Moves the address tree to its next node and shows its land users; false after the last.
    bool NextAddress();

    // The address picker, the land-user box and the choice handler of AddLandUserChoice.
    TfrmKLADR** choicePicker_ = nullptr;
    QComboBox** choiceCombo_ = nullptr;
    std::function<void()> landUserChosen_;

    // Re-reads the list after the data module wrote the edited row (cancelling the dataset's
    // own edit), keeping the row and the column.
    void ReloadAfterWrite();

    std::function<void()>* deleteSlot_ = nullptr;  // the data module's entry of the quiet delete
    bool quietDelete_ = false;  // deleting a cancelled placeholder: asked nothing, no edit to leave
};

}  // namespace velm
