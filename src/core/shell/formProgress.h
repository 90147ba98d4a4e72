#pragma once
#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <atomic>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace velm {

// The modal dialog that watches a worker thread. The worker polls Cancelled between items and
// posts WM_WORKER_DONE when it ends, which closes the dialog.
class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    QProgressBar* pb;
    QLabel* Label;
    QPushButton* bt;
    std::atomic<bool> Cancelled{false};

    void reject() override;  // the close box and Escape do not close it

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
};

// A borderless progress panel shown over the page area during long loops on the interface
// thread; WM_WORKER_DONE sets its bar position.
class TfrmUpdateData : public QWidget {
    Q_OBJECT
public:
    explicit TfrmUpdateData(QWidget* parent = nullptr);

    QLabel* Label1;
    QProgressBar* pb;
    // The panel it is centred over when shown.
    QPointer<QWidget> Area;

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;
};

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

extern TfrmProgress* frmProgress;
extern TfrmUpdateData* frmUpdateData;
extern TfrmMsgLog* frmMsgLog;

}  // namespace velm
