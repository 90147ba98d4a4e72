#include "formTableView.h"
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

TfrmTableView* frmTableView = nullptr;

TfrmTableView::TfrmTableView(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmTableView"));
    setWindowTitle(QStringLiteral("Выбор столбцов в таблице"));
    clbColumns = new QListWidget(this);
    clbColumns->setObjectName(QStringLiteral("clbColumns"));
    auto* buttons = new QDialogButtonBox(this);
    bbOk = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    bbCancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clbColumns);
    layout->addWidget(buttons);
    resize(360, 480);
}

}  // namespace velm
