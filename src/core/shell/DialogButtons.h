#pragma once
#include <QString>

class QDialog;
class QDialogButtonBox;
class QPushButton;

namespace velm {

// The OK and "Отмена" buttons every shell dialog ends with, wired to accept and reject.
struct DialogButtons {
    QDialogButtonBox* box;
    QPushButton* ok;
    QPushButton* cancel;
};
DialogButtons AddOkCancelButtons(QDialog* dialog, const QString& okName = QStringLiteral("bbOk"),
                                 const QString& cancelName = QStringLiteral("BitBtn2"), bool okIsDefault = true);

}  // namespace velm
