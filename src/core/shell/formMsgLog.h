#pragma once
#include <QDialog>
#include <QString>

class QPlainTextEdit;
class QPushButton;

namespace velm {

// "Протоколирование ошибок": an error protocol that can be saved as a text file.
class TfrmMsgLog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmMsgLog(QWidget* parent = nullptr);

    QPlainTextEdit* mLog;
    QPushButton* BitBtn1;
    QPushButton* bbSave;
    QString SaveName;

    // Writes the memo's lines to the file chosen in the save dialog; false when cancelled or
    // when the file cannot be written (then an error is shown).
    bool bbSaveClick();
    // The file name proposed on saving.
    QString ProposedSaveName() const;
};

extern TfrmMsgLog* frmMsgLog;

}  // namespace velm
