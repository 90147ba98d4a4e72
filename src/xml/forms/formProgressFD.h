#pragma once
// The window of a data-fund export ("Выгрузка в FD XML"): runs the export on a worker as soon as
// it is shown, shows the plots written and, at the end, the log; "Отмена" stops the run before
// the next plot (the file in hand is completed), "Закрыть" closes it, "Сохранить" saves the log.

#include "platform/widgets/ProtocolView.h"
#include "xml/exchange/DataFundExport.h"

#include <QDialog>

#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace velm {

class TfrmProgressFD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgressFD(QWidget* parent = nullptr);
    ~TfrmProgressFD() override;

    QProgressBar* pb;
    QLabel* Label;
    ProtocolView* Memo;
    QPushButton* bt;
    QPushButton* btSave;

    // What the next run exports (set by the export dialog before it shows the window).
    xml::exchange::DataFundRequest Request;
    std::atomic<bool> Cancelled{false};
    // The outcome of the last run and its failure (empty when it went through).
    xml::exchange::DataFundOutcome Outcome;
    QString Error;

    bool Running() const { return m_running; }
    void btClick();
    void btSaveClick();
    void reject() override;  // Escape and the close box wait for the run to end

protected:
    void showEvent(QShowEvent* e) override;

private:
    void StartRun();
    void RunEnded();
    void ShowWritten(int written);

    bool m_running = false;
    std::unique_ptr<QThread> m_thread;
};

extern TfrmProgressFD* frmProgressFD;

}  // namespace velm
