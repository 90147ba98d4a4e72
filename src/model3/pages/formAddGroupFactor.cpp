/*
 * A dialog that picks a factor for a group to break by, and how to cut it: not at all, into a
 * number of intervals, or with a step. Fill must run before exec; it stores the connection and
 * group that the selection handlers use. Changing the selection runs lbFactorsClick, which shows
 * the factor's min and max, offers the ways that suit its kind and fills edData. UpdateOkButton
 * allows OK only for a usable way and value. EditBreakFactor drives the reused global dialog,
 * computes the ranges and writes them.
 */
#include "formAddGroupFactor.h"
#include "platform/TypedNumber.h"
#include "core/ChangeHistory.h"
#include "model3/engine/BreakRanges.h"
#include "model3/engine/FactorLookups.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModelRecords.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

using namespace model3;

TfrmAddGroupFactor* frmAddGroupFactor = nullptr;

namespace {
// Item data: the factor ID, and whether any of the factor's group rows already has Break set.
constexpr int kFactorRole = Qt::UserRole;
constexpr int kBreaksRole = Qt::UserRole + 1;

template <class T>
T* named(T* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

// The position in this list is cast straight to BreakWay in EditBreakFactor, so the order must
// match that enum. Qualitative factors get only the first two entries.
const QStringList kWays{QStringLiteral("Не разбивать"), QStringLiteral("Разбить на количество интервалов"), QStringLiteral("Разбить с указанным шагом")};
}  // namespace

TfrmAddGroupFactor::TfrmAddGroupFactor(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddGroupFactor"));
    resize(473, 323);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lbFactors = named(new QListWidget(this), "lbFactors");
    lbFactors->setSortingEnabled(true);
    top->addWidget(lbFactors, 1);
    auto* side = new QFormLayout;
    Label1 = named(new QLabel(QStringLiteral("Мин. значение"), this), "Label1");
    edMin = named(new QLineEdit(this), "edMin");
    Label2 = named(new QLabel(QStringLiteral("Макс. значение"), this), "Label2");
    edMax = named(new QLineEdit(this), "edMax");
    Label3 = named(new QLabel(QStringLiteral("Значения"), this), "Label3");
    edValues = named(new QLineEdit(this), "edValues");
    edMin->setReadOnly(true);
    edMax->setReadOnly(true);
    edValues->setReadOnly(true);
    side->addRow(Label1, edMin);
    side->addRow(Label2, edMax);
    side->addRow(Label3, edValues);
    cbGroupBreak = named(new QCheckBox(QStringLiteral("Разбить на подгруппы"), this), "cbGroupBreak");
    // Checked and disabled. It is shown only for a factor that cannot be broken, in place of the
    // group box.
    cbGroupBreak->setChecked(true);
    cbGroupBreak->setEnabled(false);
    side->addRow(cbGroupBreak);
    top->addLayout(side);
    layout->addLayout(top, 1);

    GroupBox = named(new QGroupBox(QStringLiteral("Настройка автоматического разбиения"), this), "GroupBox");
    auto* box = new QHBoxLayout(GroupBox);
    cbTypeBreak = named(new QComboBox(GroupBox), "cbTypeBreak");
    cbTypeBreak->addItems(kWays);
    cbTypeBreak->setCurrentIndex(1);
    edData = named(new QLineEdit(QStringLiteral("0"), GroupBox), "edData");
    box->addWidget(cbTypeBreak, 1);
    box->addWidget(edData);
    layout->addWidget(GroupBox);
    lbNotOffered = named(new QLabel(this), "lbNotOffered");
    lbNotOffered->setWordWrap(true);
    lbNotOffered->hide();
    layout->addWidget(lbNotOffered);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbOk = named(new QPushButton(QStringLiteral("OK"), this), "bbOk");
    BitBtn2 = named(new QPushButton(QStringLiteral("Отмена"), this), "BitBtn2");
    // Disabled until UpdateOkButton approves a factor and a way.
    bbOk->setEnabled(false);
    buttons->addWidget(bbOk);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);

    connect(bbOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    connect(lbFactors, &QListWidget::currentItemChanged, this, [this] { lbFactorsClick(); });
    connect(cbTypeBreak, &QComboBox::activated, this, [this] { cbTypeBreakSelect(); });
    // The typed value is checked again on every edit.
    connect(edData, &QLineEdit::textChanged, this, [this] { UpdateOkButton(); });
}

void TfrmAddGroupFactor::Fill(const db::Connection& c, qint64 groupId) {
    // Only a pointer is kept, so the connection must stay alive while the dialog is shown.
    c_ = &c;
    groupId_ = groupId;
    lbFactors->clear();
    // Factors that already break the group are skipped below.
    const std::vector<qint64> breaks = BreakFactors(c, groupId);
    // Gives one row per factor with Derive <> 0. MAX(Break) is nonzero when any of the factor's
    // rows has Break set.
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT GroupFactors.FactorID, Factors.Name, MAX(GroupFactors.Break) FROM GroupFactors JOIN Factors ON GroupFactors.FactorID = Factors.ID "
        "WHERE GroupFactors.GroupID = ?1 AND GroupFactors.Derive <> 0 GROUP BY GroupFactors.FactorID, Factors.Name"));
    st.bind(1, groupId);
    while (st.step()) {
        const qint64 factor = st.int64(0);
        if (std::find(breaks.begin(), breaks.end(), factor) != breaks.end()) continue;
        auto* item = new QListWidgetItem(st.text(1), lbFactors);
        item->setData(kFactorRole, factor);
        item->setData(kBreaksRole, st.int64(2) != 0);
        if (st.int64(2) != 0) item->setForeground(QColor(Qt::red));
    }
    QStringList missing;
    // Each factor that is not offered becomes a line «name»: reason.
    for (const FactorNotInGroup& f : FactorsNotInGroup(c, groupId))
        missing << QStringLiteral("«%1»: %2.").arg(f.name, f.reason);
    lbNotOffered->setText(QStringLiteral("Не предлагаются:\n") + missing.join(QLatin1Char('\n')));
    lbNotOffered->setVisible(!missing.isEmpty());
    // The list is sorted, so the alphabetically first factor is selected. lbFactorsClick is called
    // directly so OK is also updated for an empty list.
    if (lbFactors->count() > 0) lbFactors->setCurrentRow(0);
    lbFactorsClick();
}

qint64 TfrmAddGroupFactor::ChosenFactor() const {
    const QListWidgetItem* item = lbFactors->currentItem();
    // 0 when nothing is selected, which every caller reads as no factor.
    return item ? item->data(kFactorRole).toLongLong() : 0;
}

void TfrmAddGroupFactor::lbFactorsClick() {
    const qint64 factor = ChosenFactor();
    // With no factor or no connection only OK is updated, and the previous factor's fields stay as
    // they were.
    if (factor == 0 || !c_) {
        UpdateOkButton();
        return;
    }
    const bool numeric = IsFactorNumeric(*c_, factor);
    const int codes = numeric ? 0 : FactorCodeCount(*c_, factor);
    // A factor is breakable when it is numeric or has at least two codes. For example, a
    // qualitative factor with one code hides the group box and shows cbGroupBreak.
    const bool breakable = numeric || codes > 1;
    GroupBox->setVisible(breakable);
    cbGroupBreak->setVisible(!breakable);
    const int ways = numeric ? 3 : 2;
    // The combo is rebuilt only when the number of ways changes, for example from 3 for a numeric
    // factor to 2 for a qualitative one. It is then left with no way chosen (-1), so OK waits for
    // a choice.
    if (cbTypeBreak->count() != ways) {
        cbTypeBreak->clear();
        cbTypeBreak->addItems(kWays.mid(0, ways));
        cbTypeBreak->setCurrentIndex(-1);
    }
    edData->setReadOnly(!numeric);
    // For a qualitative factor the read-only value is its code count, so the interval-count way
    // uses that number.
    if (!numeric) edData->setText(QString::number(codes));
    const FactorRange range = GroupFactorRange(*c_, groupId_, factor);
    // A numeric factor shows its range within the group. A qualitative one shows its lowest and
    // highest codes.
    edMin->setText(numeric ? QString::number(range.min) : QString::number(FQValuesMinCode(*c_, factor)));
    edMax->setText(numeric ? QString::number(range.max) : QString::number(FQValuesMaxCode(*c_, factor)));
    cbTypeBreakSelect();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, edMin, Label2, edMax}) w->show();
    Label3->hide();
    edValues->hide();
}

void TfrmAddGroupFactor::cbTypeBreakSelect() {
    const int way = cbTypeBreak->currentIndex();
    // The value field shows only for the count (1) and step (2) ways.
    edData->setVisible(way == 1 || way == 2);
    UpdateOkButton();
}

void TfrmAddGroupFactor::UpdateOkButton() {
    bool ok = ChosenFactor() != 0;
    // isHidden reads the box's own flag. It is correct even before the dialog is shown, which
    // isVisible would not be.
    if (ok && !GroupBox->isHidden()) {
        const int way = cbTypeBreak->currentIndex();
        const std::optional<double> typed = ParseTypedNumber(edData->text());
        const double v = typed.value_or(0.0);
        // With no way chosen (-1) OK is never allowed. Way 0 needs no value. Way 1 needs a whole
        // number of at least 2: "3" passes, "2.5" and "1" fail. Way 2 needs any positive number,
        // such as "0.5".
        ok = way >= 0 && (way == 0 || (typed && (way == 1 ? v >= 2 && v == std::floor(v) : v > 0)));
    }
    bbOk->setEnabled(ok);
}

bool EditBreakFactor(db::Connection& c, qint64 groupId, bool addMode, qint64 replacedFactorId) {
    // Created once without a parent and reused on later calls.
    if (!frmAddGroupFactor) frmAddGroupFactor = new TfrmAddGroupFactor;
    TfrmAddGroupFactor& d = *frmAddGroupFactor;
    // Start time of the logged operation.
    const QDateTime start = QDateTime::currentDateTime();
    d.setWindowTitle(addMode ? QStringLiteral("Добавить фактор") : QStringLiteral("Изменить фактор"));
    d.Fill(c, groupId);
    if (d.exec() != QDialog::Accepted) return false;
    const qint64 factor = d.ChosenFactor();
    // The range is read from the connection again; the texts in edMin and edMax are not used.
    const FactorRange range = GroupFactorRange(c, groupId, factor);
    // A qualitative factor with at most one code gets one range over its code.
    const BreakWay way = d.GroupBox->isHidden() ? BreakWay::None : static_cast<BreakWay>(d.cbTypeBreak->currentIndex());
    try {
        // An unparsable value counts as 0.0.
        const std::vector<BreakRange> ranges = ComputeBreakRanges(range.min, range.max, way, ParseTypedNumber(d.edData->text()).value_or(0.0));
        // The replaced factor is passed only when editing. Add mode passes 0.
        WriteBreakRanges(c, groupId, factor, ranges, addMode ? 0 : replacedFactorId);
    } catch (const ModelError& e) {
        AppMessageBox(e.message(), MB_ERROR);
        return false;
    }
    // Logged as one operation under the add or the edit tool name, with the start time taken
    // before the dialog opened.
    LogOperation(CurrentOperation, QString(), addMode ? QStringLiteral("tbAddFactor") : QStringLiteral("tbEditFactor"), 1, start,
                 QDateTime::currentDateTime());
    return true;
}

}  // namespace velm
