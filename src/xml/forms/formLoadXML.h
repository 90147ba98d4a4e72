#pragma once
// The dialog that loads lists for rating into the plots: one file, or every "*.xml" file of a
// folder, each loaded by a worker under the progress dialog, the lines of all files in one
// protocol that can be saved as text.

#include "platform/widgets/ProtocolView.h"

#include <QDialog>
#include <QString>

#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velm {

class XmlWorker;

class TfrmLoadXML : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoadXML(QWidget* parent = nullptr);
    ~TfrmLoadXML() override;

    QGroupBox* gbLoad;
    QLabel* Label1;
    QLineEdit* edPath;
    QPushButton* btGetPath;
    QRadioButton* rbFile;
    QRadioButton* RadioButton2;
    QPushButton* btFormLoad;
    ProtocolView* lbProtocol;
    QPushButton* bbClose;
    QPushButton* bbSaveProtocol;

    // Set by the plots page before it shows the dialog: plots exist under its address, and the
    // LIKE pattern of that address.
    bool HasOldData = false;
    QString KladrPattern;
    // The last run went through all its files; the plots page then re-reads its lists.
    bool Loaded = false;
    int XmlLoadedTotal = 0;
    int XmlParcelTotal = 0;

    void btGetPathClick();
    void btFormLoadClick();
    void bbSaveProtocolClick();
    // Loads one file; false when it was not started (an unknown kind of a single file).
    bool StartLoad(const QString& path, bool clearProtocol, bool inFolder);
    void AddProtocolLine(const QString& line);

protected:
    void showEvent(QShowEvent* e) override;
    bool event(QEvent* e) override;

private:
    void ShowProtocol(bool shown);

    std::unique_ptr<XmlWorker> Worker;
};

extern TfrmLoadXML* frmLoadXML;

}  // namespace velm
