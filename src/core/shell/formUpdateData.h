#pragma once
#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;

namespace velm {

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

extern TfrmUpdateData* frmUpdateData;

}  // namespace velm
