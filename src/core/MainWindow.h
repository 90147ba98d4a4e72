#pragma once
#include <QMainWindow>
#include <QStringList>

class QLabel;

namespace velm {

// The main window. It hosts the pages, shows the status text, keeps the recent databases and,
// when asked to close, saves pending edits and the pending change-history record.
class TWndMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TWndMain(QWidget* parent = nullptr);
    ~TWndMain() override;

    bool DatabaseReady = false;
    QStringList RecentList;

    // The close query: true when the window may close.
    bool FormCloseQuery();
    QString StatusText() const;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* pageTitle_ = nullptr;
    QLabel* status_ = nullptr;
};

extern TWndMain* WndMain;

// The computer's name and the login name of the user, empty when unavailable or absurdly long.
QString ReadComputerName();
QString ReadUserName();

}  // namespace velm
