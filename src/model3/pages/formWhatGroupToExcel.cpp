/*
 * Builds a modal dialog with two radio buttons in a group box and OK and Cancel buttons wired to
 * accept and reject; ItemIndex and SetItemIndex map the buttons to 0 and 1.
 */
#include "formWhatGroupToExcel.h"
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace velm {

TfrmWhatGroupToExcel::TfrmWhatGroupToExcel(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmWhatGroupToExcel"));
    setWindowTitle(QStringLiteral("Выгрузить в Excel"));
    auto* layout = new QVBoxLayout(this);
    rgWhat = new QGroupBox(QStringLiteral("Что выгружать?"), this);
    rgWhat->setObjectName(QStringLiteral("rgWhat"));
    auto* items = new QVBoxLayout(rgWhat);
    rbCurrent = new QRadioButton(QStringLiteral("Текущую группу"), rgWhat);
    rbFromCurrent = new QRadioButton(QStringLiteral("Все, начиная с текущей группы"), rgWhat);
    // Both buttons share one parent, so they are mutually exclusive and exactly one stays checked.
    rbCurrent->setChecked(true);
    items->addWidget(rbCurrent);
    items->addWidget(rbFromCurrent);
    layout->addWidget(rgWhat);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("bbOk"));
    // Default button, so Enter accepts the dialog.
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("bbCancel"));
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// ItemIndex gives 1 only when rbFromCurrent is checked; SetItemIndex checks rbCurrent for any
// index other than 1.
int TfrmWhatGroupToExcel::ItemIndex() const { return rbFromCurrent->isChecked() ? 1 : 0; }

void TfrmWhatGroupToExcel::SetItemIndex(int index) { (index == 1 ? rbFromCurrent : rbCurrent)->setChecked(true); }

}  // namespace velm
