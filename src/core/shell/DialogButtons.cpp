/*
 * Adds an OK and a cancel button to a new button box parented to the dialog and returns all three;
 * placing the box in a layout is left to the caller.
 */
#include "DialogButtons.h"
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>

namespace velm {

DialogButtons AddOkCancelButtons(QDialog* dialog, const QString& okName, const QString& cancelName, bool okIsDefault) {
    auto* box = new QDialogButtonBox(dialog);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(okName);
    ok->setDefault(okIsDefault);
    QPushButton* cancel = box->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(cancelName);
    // The box's accept and reject roles drive the dialog's own accept and reject slots.
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return {box, ok, cancel};
}

}  // namespace velm
