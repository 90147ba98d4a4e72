/*
 * Builds the column chooser: a list widget above OK and Cancel buttons made by AddOkCancelButtons.
 * The dialog has no logic of its own. The list starts empty, and the calling page fills it and
 * reads the checks back after the dialog closes.
 */
#include "DialogButtons.h"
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
    const DialogButtons dialogButtons = AddOkCancelButtons(this, QStringLiteral("bbOk"), QStringLiteral("bbCancel"), false);
    auto* buttons = dialogButtons.box;
    bbOk = dialogButtons.ok;
    bbCancel = dialogButtons.cancel;
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(clbColumns);
    layout->addWidget(buttons);
    resize(360, 480);
}

}  // namespace velm
