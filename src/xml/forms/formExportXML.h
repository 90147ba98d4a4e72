#pragma once
// The export dialog of the valuation results ("LandValuation", by districts or by cadastral
// blocks) and of the cost dictionary: the document header kept as project variables, the
// checks, the output folder, and the export worker under the progress dialog.

#include <QDialog>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velm {

class XmlWorker;

class TfrmExportXML : public QDialog {
    Q_OBJECT
public:
    enum Kind { ByDistricts = 0, ByBlocks = 1, CostDictionary = 2 };

    explicit TfrmExportXML(QWidget* parent = nullptr);
    ~TfrmExportXML() override;

    QDateEdit* dtpDocumentDate;
    QLineEdit* edDocumentN_doc;
    QLineEdit* edDocumentName_Doc;
    QLabel* Label6;
    QDateEdit* dtpDocumentDate_Doc;
    QLineEdit* edSenderKod;
    QLineEdit* edSenderName;
    QLineEdit* edSenderAppointment;
    QLineEdit* edSenderFIO;
    QLineEdit* edSenderE_Mail;
    QLineEdit* edSenderTelephone;
    QLineEdit* edRecipientKod;
    QLineEdit* edRecipientName;
    QRadioButton* rbDivideBlock;
    QRadioButton* rbNotDivideBlock;
    QCheckBox* cbDivXMLReg;
    QPushButton* bbExport;

    int ExportKind = ByDistricts;
    QString DateMask;
    // The files written by the last export, and what went wrong (empty when nothing did).
    QStringList WrittenFiles;
    QString LastError;
    int ZeroValued = 0;  // plots of the last results export written with the value 0
    int LeftOut = 0;     // plots of the last results export not written: no value in range

    // Fills the controls from the project variables (run when the dialog is shown).
    void LoadFields();
    // Stores the controls as project variables.
    void SaveFields();
    // Checks, asks for the folder, runs the export; returns when it has ended.
    void bbExportClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool event(QEvent* e) override;

private:
    // The sender and recipient edits with the project variables that keep them.
    std::vector<std::pair<QLineEdit*, const char*>> TextFields() const;
    void MoveDatesToFirstOfJanuary();
    void UpdateDocumentDate();
    bool Check();
    void RunExport(const QString& folder);
    void ReportEnd(const QStringList& lines, bool cancelled);

    bool Loading = false;
    std::unique_ptr<XmlWorker> Worker;
};

extern TfrmExportXML* frmExportXML;

}  // namespace velm
