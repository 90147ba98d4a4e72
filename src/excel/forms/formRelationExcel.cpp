/*
 * Builds the column-pairing dialog and drives it through the excel::ColumnMapping in mapping_.
 * SetSource stores the preview's header cells and the dataset's fields. Each showing asks the
 * mapping to offer the previous pairs again or fill the lists afresh. Every button changes the
 * mapping and then rebuilds all three lists from it through showLists. OK turns the pairs into
 * Relations, collects the stored results the load would make stale, and accepts. SetSource must
 * come before the showing, because showEvent reads headers_ and fields_.
 */
#include "formRelationExcel.h"
#include "core/ResultInvalidation.h"
#include "platform/db/DataSet.h"
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

// The shared instance. The destructor empties it, so code that tests it for null can make a new
// one.
TfrmRelationExcel* frmRelationExcel = nullptr;

// Every field of the dataset is offered, none skipped, in the dataset's field order, with its
// name, display label, data type and tag.
std::vector<excel::MappingField> MappingFieldsOf(const db::DataSet& ds) {
    std::vector<excel::MappingField> out;
    for (int i = 0; i < ds.fieldCount(); ++i) {
        const db::Field* f = ds.fieldAt(i);
        out.push_back({f->fieldName(), f->displayLabel(), f->dataType(), f->tag()});
    }
    return out;
}

TfrmRelationExcel::TfrmRelationExcel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRelationExcel"));
    setWindowTitle(QStringLiteral("Загрузка данных из Excel"));
    resize(751, 480);
    // The minimum and maximum height are both 480, so the dialog can only be widened or narrowed,
    // never made taller.
    setMinimumSize(500, 480);
    setMaximumHeight(480);
    // Each list and button is parented to the dialog, which deletes it. Each also gets an object
    // name by which findChild can locate it.
    const auto list = [this](const char* name) {
        auto* l = new QListWidget(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    lbExcel = list("lbExcel");
    lbBase = list("lbBase");
    lbExcelBase = list("lbExcelBase");
    cbNotDelExcel = new QCheckBox(QStringLiteral("Не удалять ссылку на Excel"), this);
    cbNotDelExcel->setObjectName(QStringLiteral("cbNotDelExcel"));
    const auto button = [this](const char* name, const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    btAdd = button("btAdd", QStringLiteral("Добавить соответствие"));
    btRefesh = button("btRefesh", QStringLiteral("Обновить списки"));
    btDel = button("btDel", QStringLiteral("Удалить"));
    bbOk = button("bbOk", QStringLiteral("Загрузить"));
    bbCancel = button("bbCancel", QStringLiteral("Отмена"));
    lbNewLayout = new QLabel(this);
    lbNewLayout->setObjectName(QStringLiteral("lbNewLayout"));
    lbNewLayout->setWordWrap(true);
    // Starts hidden; showEvent shows it only when the mapping reports why it filled the lists
    // again.
    lbNewLayout->hide();

    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lbNewLayout);
    // Row 0 holds the two titles and row 1 the two source lists side by side. Row 2 holds the
    // checkbox and the add and refresh buttons. Rows 3 and 4 hold the pair list across both
    // columns, and row 5 holds delete, OK and Cancel.
    auto* grid = new QGridLayout;
    outer->addLayout(grid, 1);
    grid->addWidget(new QLabel(QStringLiteral("Столбцы в таблице Excel"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Столбцы в базе данных"), this), 0, 1);
    grid->addWidget(lbExcel, 1, 0);
    grid->addWidget(lbBase, 1, 1);
    auto* middle = new QHBoxLayout;
    middle->addWidget(cbNotDelExcel);
    middle->addStretch();
    middle->addWidget(btAdd);
    middle->addWidget(btRefesh);
    grid->addLayout(middle, 2, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Соответствие столбцов"), this), 3, 0, 1, 2);
    grid->addWidget(lbExcelBase, 4, 0, 1, 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(btDel);
    bottom->addStretch();
    bottom->addWidget(bbOk);
    bottom->addWidget(bbCancel);
    grid->addLayout(bottom, 5, 0, 1, 2);

    connect(btAdd, &QPushButton::clicked, this, &TfrmRelationExcel::btAddClick);
    connect(btDel, &QPushButton::clicked, this, &TfrmRelationExcel::btDelClick);
    connect(btRefesh, &QPushButton::clicked, this, &TfrmRelationExcel::btRefeshClick);
    connect(bbOk, &QPushButton::clicked, this, &TfrmRelationExcel::bbOkClick);
    connect(bbCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Whether a pair can be made or removed depends on the current rows, so any change of
    // selection re-evaluates the buttons.
    for (QListWidget* l : {lbExcel, lbBase, lbExcelBase})
        connect(l, &QListWidget::currentRowChanged, this, &TfrmRelationExcel::UpdateButtons);
    // A double-click acts only when the matching button is enabled, so it cannot pair what canPair
    // refuses.
    connect(lbExcel, &QListWidget::itemDoubleClicked, this, [this] { if (btAdd->isEnabled()) btAddClick(); });
    connect(lbBase, &QListWidget::itemDoubleClicked, this, [this] { if (btAdd->isEnabled()) btAddClick(); });
    connect(lbExcelBase, &QListWidget::itemDoubleClicked, this, [this] { if (btDel->isEnabled()) btDelClick(); });
    UpdateButtons();
}

TfrmRelationExcel::~TfrmRelationExcel() {
    // Clears the global only when it points to this dialog, so destroying another instance leaves
    // the shared one in place.
    if (frmRelationExcel == this) frmRelationExcel = nullptr;
}

// Only stores the source; the lists are rebuilt at the next showing. A null dataset gives an empty
// field list.
void TfrmRelationExcel::SetSource(const QStringList& headerCells, db::DataSet* dataSet) {
    headers_ = headerCells;
    dataSet_ = dataSet;
    fields_ = dataSet ? MappingFieldsOf(*dataSet) : std::vector<excel::MappingField>{};
}

void TfrmRelationExcel::ClearPairs() {
    mapping_.clear();
    showLists();
}

void TfrmRelationExcel::showEvent(QShowEvent* e) {
    // The pairs stay for the next workbook of the same layout; a workbook whose paired columns
    // bear other titles would be read by the old positions into the wrong fields.
    const QString change = mapping_.offer(headers_, fields_);
    showLists();
    lbNewLayout->setText(change.isEmpty() ? QString() : QStringLiteral("Списки заполнены заново: ") + change + QLatin1Char('.'));
    lbNewLayout->setVisible(!change.isEmpty());
    QDialog::showEvent(e);
}

void TfrmRelationExcel::fillLists() {
    // A refill on request rebuilds the lists from headers_ and fields_, so the notice from the
    // last showing no longer applies.
    lbNewLayout->hide();
    mapping_.fill(headers_, fields_);
    showLists();
}

void TfrmRelationExcel::showLists() {
    // Each item carries its mapping object in Qt::UserRole. Only the field list paints its
    // required objects red.
    const auto put = [](QListWidget* l, const std::vector<excel::ColumnMapping::Item>& items, bool markRequired) {
        l->clear();
        for (const auto& i : items) {
            auto* item = new QListWidgetItem(i.text, l);
            item->setData(Qt::UserRole, i.object);
            if (markRequired && excel::ColumnMapping::isRequired(i.object)) item->setForeground(Qt::red);
        }
    };
    put(lbExcel, mapping_.columns(), false);
    put(lbBase, mapping_.fields(), true);
    put(lbExcelBase, mapping_.pairs(), false);
    // Called once all three lists are refilled, so the buttons reflect the final selections rather
    // than a half-built state.
    UpdateButtons();
}

void TfrmRelationExcel::UpdateButtons() {
    btAdd->setEnabled(mapping_.canPair(lbExcel->currentRow(), lbBase->currentRow()));
    btDel->setEnabled(lbExcelBase->currentRow() >= 0);
    bbOk->setEnabled(mapping_.canAccept());
}

void TfrmRelationExcel::btAddClick() {
    // The checkbox is copied into the mapping before pairing and read back afterwards, because
    // pair may change keepColumn.
    mapping_.keepColumn = cbNotDelExcel->isChecked();
    mapping_.pair(lbExcel->currentRow(), lbBase->currentRow());
    cbNotDelExcel->setChecked(mapping_.keepColumn);
    showLists();
}

void TfrmRelationExcel::btDelClick() {
    // unpair returns the row to select next. It is set after showLists because rebuilding the list
    // drops the selection. The explicit UpdateButtons covers the case where setCurrentRow does not
    // change the row, so no signal fires.
    const int next = mapping_.unpair(lbExcelBase->currentRow());
    showLists();
    lbExcelBase->setCurrentRow(next);
    UpdateButtons();
}

void TfrmRelationExcel::btRefeshClick() { fillLists(); }

void TfrmRelationExcel::bbOkClick() {
    // Checked again because bbOkClick is public and can be called while the button is disabled.
    if (!mapping_.canAccept()) return;
    // Loading plots, the factor values of type-3 plots or the analogs makes the type-3 values
    // stale: the load asks before its first change and erases them with it; a load that changes
    // nothing asks nothing and keeps them.
    StaleDrops.clear();
    if (dataSet_ && (dataSet_->name() == QLatin1String("adsParcels") || dataSet_->name() == QLatin1String("adsType3") ||
                     dataSet_->name() == QLatin1String("adsAnalogs")))
        if (ResultsStored(StaleResults::Type3Costs)) StaleDrops.push_back(StaleResults::Type3Costs);
    // The relations are built against the same fields_ the lists were filled from.
    Relations = mapping_.relations(fields_);
    accept();
}

}  // namespace velm
