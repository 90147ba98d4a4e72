#pragma once
// The data-fund export dialog ("Выгрузка в Фонд данных ГКО"): the valuation contract, the
// customer, the executor (a legal entity or an individual entrepreneur), the report and its
// appraisers, kept in the project's FdFields table from one use to the next; "Выгрузить в XML"
// asks for the folder and runs the export in its progress window.

#include "xml/exchange/DataFundExport.h"

#include <QDialog>

#include <vector>

class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace velm {

class TfrmExportXMLFD : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExportXMLFD(QWidget* parent = nullptr);
    ~TfrmExportXMLFD() override;

    QDateEdit *dtpDateValuation, *dtpDateDoc, *dtpStarted, *dtpStopped, *dtpReportDate;
    QLineEdit *edNDoc, *edNameDoc;
    QLineEdit *edCustomerName, *edCustomerCodeOGRN, *edCustomerAddress;
    QRadioButton *rbJuridic, *rbIndividual;
    QGroupBox *gbUr, *gbInd;
    QLineEdit *edJuridicName, *edJuridicCodeOGRN, *edJuridicAddress;
    QLineEdit *edIndividualSurname, *edIndividualFirst, *edIndividualPatronymic, *edIndividualAddress;
    QLineEdit* edReportNumber;
    QTableWidget* sgO;  // appraisers: "№", surname, first name, patronymic, institution
    QPushButton *btAddO, *btDelO, *btExport;

    bool Changed = false;
    // Off: no appraiser yet (one blank row that cannot be edited); on: every row is one.
    bool AppraisersEditable = false;

    void LoadFields();
    void SaveFields();
    bool IsChanged() const;
    void UpdateExecutorControls();
    void btAddOClick();
    void btDelOClick();
    // Puts a block copied from a table (lines of tab-separated cells) into the appraisers from
    // the current cell on, adding the rows it needs; cells right of the last column are dropped.
    void PasteAppraisers(const QString& text);
    void btExportClick();
    // The export settings as the dialog holds them.
    xml::exchange::DataFundSettings Settings() const;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<QLineEdit*> Edits() const;
    std::vector<QDateEdit*> Dates() const;
    // Why the fields cannot go to the data fund as they are (empty when they can); `focus` gets
    // the field to correct.
    QString FieldRefusal(QWidget*& focus) const;
    void SetAppraiserRows(int rows, bool editable);
    void NumberAppraisers();
};

extern TfrmExportXMLFD* frmExportXMLFD;

}  // namespace velm
