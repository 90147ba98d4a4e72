/*
 * Builds the four "Выгрузить в Excel" choice dialogs on one base class. TWhatToExcelDialog gives a
 * modal dialog with a vertical layout, and addChoices appends a titled TRadioGroup with its first
 * button checked, followed by OK and Cancel buttons. Each showing centres the dialog on its parent
 * again. The subclasses differ in their lists of choices; the ZP dialog also names its three
 * buttons and checks the first one again on every showing. CreateWhatToExcelDialogs makes each
 * missing dialog under the main window.
 */
#include "formWhatToExcel.h"
#include "core/shell/DialogButtons.h"
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm::excel {

TfrmWhatPRToExcel* frmWhatPRToExcel = nullptr;
TfrmWhatZPToExcel* frmWhatZPToExcel = nullptr;
TfrmWhatDistrictToExcel* frmWhatDistrictToExcel = nullptr;
TfrmWhatAgroZoneToExcel* frmWhatAgroZoneToExcel = nullptr;

// The buttons share the group box as parent, so Qt's auto-exclusive radio buttons allow one
// checked at a time. They are kept in item order, so an index is the position in items.
TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent) : QGroupBox(title, parent) {
    auto* layout = new QVBoxLayout(this);
    for (const QString& t : items) {
        auto* b = new QRadioButton(t, this);
        buttons_.push_back(b);
        layout->addWidget(b);
    }
}

// Returns the first checked button's position, or -1 when none is checked.
int TRadioGroup::ItemIndex() const {
    for (size_t i = 0; i < buttons_.size(); ++i)
        if (buttons_[i]->isChecked()) return int(i);
    return -1;
}

void TRadioGroup::SetItemIndex(int index) {
    // An index out of range is ignored and leaves the current choice unchanged.
    if (index >= 0 && index < int(buttons_.size())) buttons_[size_t(index)]->setChecked(true);
}

TWhatToExcelDialog::TWhatToExcelDialog(const char* name, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QLatin1String(name));
    setWindowTitle(QStringLiteral("Выгрузить в Excel"));
    setModal(true);
    // A layout constructed with the dialog as parent becomes its layout; addChoices reaches it
    // through layout().
    new QVBoxLayout(this);
}

TRadioGroup* TWhatToExcelDialog::addChoices(const QStringList& items) {
    auto* group = new TRadioGroup(QStringLiteral("Что выгружать?"), items, this);
    // Checked at construction only. Except in the ZP dialog, a later showing keeps whatever was
    // chosen last.
    group->SetItemIndex(0);
    layout()->addWidget(group);
    // Each subclass constructor calls addChoices once; a second call would add another group and
    // another button box.
    layout()->addWidget(AddOkCancelButtons(this).box);
    return group;
}

void TWhatToExcelDialog::centreOnParent() {
    if (QWidget* p = parentWidget()) {
        // adjustSize first, so the size used is the final one. For example, a parent centred at
        // (800, 500) and a 300×200 dialog give a top-left corner at (650, 400). Without a parent
        // the dialog stays where it is placed.
        adjustSize();
        const QPoint c = p->mapToGlobal(p->rect().center());
        move(c.x() - width() / 2, c.y() - height() / 2);
    }
}

void TWhatToExcelDialog::showEvent(QShowEvent* e) {
    // Centring on every showing keeps the dialog on its parent even if the parent moved in
    // between.
    centreOnParent();
    QDialog::showEvent(e);
}

TfrmWhatPRToExcel::TfrmWhatPRToExcel(QWidget* parent) : TWhatToExcelDialog("frmWhatPRToExcel", parent) {
    rgWhat = addChoices({QStringLiteral("Текущую ПР"), QStringLiteral("Все ПР по землепользованию"),
                         QStringLiteral("Все ПР по району"), QStringLiteral("Все ПР по региону")});
    rgWhat->setObjectName(QStringLiteral("rgWhat"));
}

TfrmWhatZPToExcel::TfrmWhatZPToExcel(QWidget* parent) : TWhatToExcelDialog("frmWhatZPToExcel", parent) {
    group = addChoices({QStringLiteral("Текущую таблицу"), QStringLiteral("Все по району, начиная с текущей таблицы"),
                        QStringLiteral("Все по региону, начиная с текущей таблицы")});
    // Button does not check its range, so these indices must match the three choices above.
    rbCurTable = group->Button(0);
    rbDistrictAll = group->Button(1);
    rbRegionAll = group->Button(2);
    rbCurTable->setObjectName(QStringLiteral("rbCurTable"));
    rbDistrictAll->setObjectName(QStringLiteral("rbDistrictAll"));
    rbRegionAll->setObjectName(QStringLiteral("rbRegionAll"));
}

// Every showing discards the last choice and starts again at the current table.
void TfrmWhatZPToExcel::FormShow() { rbCurTable->setChecked(true); }

void TfrmWhatZPToExcel::showEvent(QShowEvent* e) {
    FormShow();
    TWhatToExcelDialog::showEvent(e);
}

TfrmWhatDistrictToExcel::TfrmWhatDistrictToExcel(QWidget* parent) : TWhatToExcelDialog("frmWhatDistrictToExcel", parent) {
    rgWhat = addChoices({QStringLiteral("Текущий район"), QStringLiteral("Все, начиная с текущего района")});
    rgWhat->setObjectName(QStringLiteral("rgWhat"));
}

TfrmWhatAgroZoneToExcel::TfrmWhatAgroZoneToExcel(QWidget* parent) : TWhatToExcelDialog("frmWhatAgroZoneToExcel", parent) {
    rgWhat = addChoices({QStringLiteral("Текущую агрозону"), QStringLiteral("Все, начиная с текущей агрозоны")});
    rgWhat->setObjectName(QStringLiteral("rgWhat"));
}

// A dialog destroyed with its owner leaves its global empty, so that it can be made again.
TfrmWhatPRToExcel::~TfrmWhatPRToExcel() { if (frmWhatPRToExcel == this) frmWhatPRToExcel = nullptr; }
TfrmWhatZPToExcel::~TfrmWhatZPToExcel() { if (frmWhatZPToExcel == this) frmWhatZPToExcel = nullptr; }
TfrmWhatDistrictToExcel::~TfrmWhatDistrictToExcel() { if (frmWhatDistrictToExcel == this) frmWhatDistrictToExcel = nullptr; }
TfrmWhatAgroZoneToExcel::~TfrmWhatAgroZoneToExcel() { if (frmWhatAgroZoneToExcel == this) frmWhatAgroZoneToExcel = nullptr; }

void CreateWhatToExcelDialogs(QWidget* mainWindow) {
    // Each dialog is made only while its global is null, so a second call adds nothing. The main
    // window deletes them, and their destructors empty the globals.
    if (!frmWhatPRToExcel) frmWhatPRToExcel = new TfrmWhatPRToExcel(mainWindow);
    if (!frmWhatZPToExcel) frmWhatZPToExcel = new TfrmWhatZPToExcel(mainWindow);
    if (!frmWhatDistrictToExcel) frmWhatDistrictToExcel = new TfrmWhatDistrictToExcel(mainWindow);
    if (!frmWhatAgroZoneToExcel) frmWhatAgroZoneToExcel = new TfrmWhatAgroZoneToExcel(mainWindow);
}

}  // namespace velm::excel
