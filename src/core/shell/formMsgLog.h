#pragma once
#include "platform/widgets/ProtocolView.h"
#include <QDialog>
#include <QString>

class QPushButton;

namespace velm {

// "Протоколирование ошибок": an error protocol that can be saved as a text file. Its lines are
// held as every protocol holds them (ProtocolView): a run's protocol of a hundred thousand lines
// comes up at once.
class TfrmMsgLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMsgLog(QWidget* parent = nullptr);

    ProtocolView* mLog;
    QPushButton* BitBtn1;
    QPushButton* bbSave;
    QString SaveName;

    // Writes the protocol's lines to the file chosen in the save dialog; false when cancelled or
    // when the file cannot be written (then an error is shown).
    bool bbSaveClick();
    // The file name proposed on saving.
    QString ProposedSaveName() const;
};

extern TfrmMsgLog* frmMsgLog;

// Shows an error protocol in a window of its own over `owner` (a modal dialog included: the
// window is its child, so it comes up above it and takes input while the owner stays open). The
// window goes when it is closed. Returns it (null for an empty text: nothing is shown).
TfrmMsgLog* ShowErrorProtocol(QWidget* owner, const QString& text, const QString& saveName = QString());

}  // namespace velm
