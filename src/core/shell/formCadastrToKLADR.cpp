#include "formCadastrToKLADR.h"
#include "core/KladrAddress.h"
#include "formLogin.h"
#include "GridFunctions.h"
#include "core/shell/AddressTreeDrop.h"
#include "formTreeKLADR.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/Field.h"
#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace velm {

TfrmCadastrToKLADR* frmCadastrToKLADR = nullptr;

namespace {
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

TfrmCadastrToKLADR::TfrmCadastrToKLADR(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmCadastrToKLADR"));
    setWindowTitle(QStringLiteral("Соответствие районов"));
    bbFillCadastr = new QPushButton(QStringLiteral("Заполнить"), this);
    bbFillCadastr->setObjectName(QStringLiteral("bbFillCadastr"));
    bbProcess = new QPushButton(QStringLiteral("Обработать участки"), this);
    bbProcess->setObjectName(QStringLiteral("bbProcess"));
    BitBtn1 = new QPushButton(QStringLiteral("Закрыть"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    connect(bbFillCadastr, &QPushButton::clicked, this, [this] { bbFillCadastrClick(); });
    connect(bbProcess, &QPushButton::clicked, this, [this] { bbProcessClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(bbFillCadastr);
    buttons->addWidget(bbProcess);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    resize(560, 460);

    adtCadastrToKLADR = std::make_unique<db::DataSet>(nullptr, QStringLiteral("adtCadastrToKLADR"));
    adtCadastrToKLADR->setTableName(QStringLiteral("CadastrToKLADR"));
    adtCadastrToKLADR->setIndexFieldNames(QStringLiteral("CADASTR"));
    db::Field* cadastr = adtCadastrToKLADR->addField(QStringLiteral("CADASTR"), db::FieldType::Text, 3);
    cadastr->setDisplayLabel(QStringLiteral("Номер||кадастрового||района"));
    cadastr->setDisplayWidth(12);
    adtCadastrToKLADR->addField(QStringLiteral("KLADR"), db::FieldType::Text, 13);
    db::Field* address =
        adtCadastrToKLADR->addField(QStringLiteral("KLADRAddress"), db::FieldType::Text, 255, db::FieldKind::Calculated);
    address->setDisplayLabel(QStringLiteral("Административный||район"));
    address->setDisplayWidth(40);
    adtCadastrToKLADR->onCalcFields.connect([](db::DataSet& ds) {
        const QString code = ds.findField(QStringLiteral("KLADR"))->asString();
        ds.findField(QStringLiteral("KLADRAddress"))
            ->setValue(frmTreeKLADR ? frmTreeKLADR->AddressOf(code, true) : QString());
    });
    // The mapping decides the address of every plot of a district: only the administrator
    // stores or deletes a row of it, whatever way the grid was brought to edit.
    auto adminOnly = [](db::DataSet&) {
        if (IsAdmin) return;
        RequireAdminRole();
        db::abortSilently();
    };
    adtCadastrToKLADR->beforePost.connect(adminOnly);
    adtCadastrToKLADR->beforeDelete.connect(adminOnly);
}

TfrmCadastrToKLADR::~TfrmCadastrToKLADR() {
    if (DBCadastrToKLADR) DBCadastrToKLADR->SetDataSource(nullptr);
}

void TfrmCadastrToKLADR::BuildGrid() {
    if (!dm || !dm->Connected()) return;
    // The project's close closed the mapping with it: each open reads the open project's own.
    if (!adtCadastrToKLADR->isActive()) {
        adtCadastrToKLADR->setConnection(&dm->ADOConnection);
        adtCadastrToKLADR->open();
    }
    if (DBCadastrToKLADR) return;
    // Always editable for the administrator: the mapping is the whole purpose of the dialog
    // (the grid is made read-only for anyone else each time the dialog is shown).
    static const GridSpec kMappingGrid{
        .name = "DBCadastrToKLADR",
        .captionHeight = 50,
        .alwaysEditing = true,
        .rangeSelect = true,
        .columns = {{.width = 4}, {.field = "CADASTR"}, {.field = "KLADRAddress", .editButton = true}},
    };
    grid::TTavDBGrid* g = pageGrid_.Build(this, *adtCadastrToKLADR, kMappingGrid);
    g->OnEditButtonClick = [this](grid::TTavDBGrid*) { DBCadastrToKLADREditButtonClick(); };
    // Ctrl+Delete: the administrator's row goes; anyone else is told, and nothing is deleted.
    g->OnDeleteRecord = [this](grid::TTavDBGrid*) {
        if (RequireAdminRole()) adtCadastrToKLADR->deleteRecord();
    };
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, g, 1);
    DBCadastrToKLADR = g;
}

void TfrmCadastrToKLADR::showEvent(QShowEvent* e) {
    BuildGrid();
    ApplyRole();
    QDialog::showEvent(e);
}

void TfrmCadastrToKLADR::hideEvent(QHideEvent* e) {
    // The row being typed is stored as the segments dialog stores its own.
    StoreOrDropPendingRow(DBCadastrToKLADR);
    QDialog::hideEvent(e);
}

void TfrmCadastrToKLADR::ApplyRole() {
    if (!DBCadastrToKLADR) return;
    constexpr grid::GridOptions editing = grid::goEditing | grid::goAlwaysShowEditor;
    if (IsAdmin) {
        DBCadastrToKLADR->SetOptions(DBCadastrToKLADR->RequestedOptions | editing);
        return;
    }
    if (adtCadastrToKLADR->isEditing()) adtCadastrToKLADR->cancel();
    DBCadastrToKLADR->HideEditor();
    DBCadastrToKLADR->SetOptions(DBCadastrToKLADR->RequestedOptions & ~editing);
}

void TfrmCadastrToKLADR::bbFillCadastrClick() {
    if (!dm || !dm->Connected()) return;
    if (!RequireAdminRole()) return;
    WaitCursor cursor;
    if (adtCadastrToKLADR->isEditing()) adtCadastrToKLADR->post();
    FillCadastrDistricts(dm->ADOConnection);
    if (adtCadastrToKLADR->isActive()) {
        adtCadastrToKLADR->close();
        adtCadastrToKLADR->open();
    }
}

void TfrmCadastrToKLADR::bbProcessClick() {
    if (!dm || !dm->Connected()) return;
    if (!RequireAdminRole()) return;
    if (adtCadastrToKLADR->isEditing() && !adtCadastrToKLADR->post()) return;
    WaitCursor cursor;
    ProcessCadastrMapping(dm->ADOConnection, GetProjectVar(QStringLiteral("KLADR")));
    // The plot lists read the new codes when they are next shown.
    dm->RefreshPending.fill(true);
}

void TfrmCadastrToKLADR::DBCadastrToKLADREditButtonClick() {
    if (!frmTreeKLADR || !DBCadastrToKLADR) return;
    // A choice in the tree for a stored row is stored at once.
    if (!RequireAdminRole()) return;
    // A new row is stored as it is left, once its district number is typed too.
    DropAddressTreeUnderCell(DBCadastrToKLADR, adtCadastrToKLADR.get(), [](db::DataSet& ds, const QString& code) {
        try {
            ds.findField(QStringLiteral("KLADR"))->setValue(code);
            if (ds.state() != db::DataSetState::Insert) ds.post();
        } catch (const std::exception& e) {
            ds.cancel();
            dm->ShowDbError(e);
        }
    });
}

}  // namespace velm
