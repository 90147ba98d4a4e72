// Screenshots of the XML dialogs for the documentation (not a test):
//   xvfb-run -a -s "-screen 0 1600x1000x24" xml_screens <output folder>
#include "XmlDialogs.h"

#include "xml/forms/formExportXML.h"
#include "xml/forms/formLoadXML.h"
#include "xml/forms/formExportXMLFD.h"
#include "xml/forms/formProgressFD.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QRadioButton>
#include <QTest>

using namespace velm;

namespace {
// Waiting 200 ms with QTest::qWait keeps the event loop running, so pending layout and paint
// events reach the widget before grab() renders it; the image format follows the .png extension.
void Save(QWidget* w, const QString& file)
{
    QTest::qWait(200);
    w->grab().save(file);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The output folder comes from the first argument, or /tmp/xml_screens if none is given;
    // mkpath also creates missing parent folders.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/xml_screens");
    QDir().mkpath(out);
    XmlDialogProject project;
    project.plot("23:01:0000001:0001", 2, 0, 100);
    project.plot("24:01:0000001:0001", 2, 0, 100);
    SetProjectVar("SenderName", "Департамент имущественных отношений");
    SetProjectVar("RecipientKod", "230000000002");
    SetProjectVar("RecipientName", "Филиал кадастровой палаты");
    SetProjectVar("DocumentN_doc", "12-п");
    SetProjectVar("DocumentName_Doc", "Приказ об утверждении результатов");

    TfrmExportXML exportDialog;
    exportDialog.setWindowTitle("Экспорт данных участков в XML по районам");
    exportDialog.show();
    Save(&exportDialog, out + "/export_results.png");
    exportDialog.hide();
    // The same dialog is hidden, switched to CostDictionary and shown again, so the second capture
    // shows the other export kind.
    exportDialog.ExportKind = TfrmExportXML::CostDictionary;
    exportDialog.setWindowTitle("Экспорт показателей в XML");
    exportDialog.show();
    Save(&exportDialog, out + "/export_cost_dictionary.png");
    exportDialog.hide();

    TfrmLoadXML loadDialog;
    loadDialog.show();
    // This first capture shows the load dialog before any file has been chosen.
    Save(&loadDialog, out + "/load_small.png");
    // The temporary folder and the list.xml inside it are removed when `in` is destroyed at the
    // end of main.
    QTemporaryDir in;
    QFile f(in.filePath("list.xml"));
    f.open(QIODevice::WriteOnly);
    // The second Parcel has only a three-part CadastralNumber and no child elements, unlike the
    // first.
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\"><ListInfo><Region>23</Region></ListInfo>"
            "<Objects><Parcels><Parcel CadastralNumber=\"23:1:1:5\"><Area><Area>600</Area><Unit>055</Unit></Area>"
            "<Category>003002000000</Category></Parcel><Parcel CadastralNumber=\"23:1:1\"/></Parcels></Objects></ListForRating>");
    f.close();
    loadDialog.edPath->setText(in.filePath("list.xml"));
    loadDialog.btFormLoadClick();
    // processEvents delivers queued updates from the load before the protocol screenshot is taken.
    QCoreApplication::processEvents();
    Save(&loadDialog, out + "/load_protocol.png");
    loadDialog.hide();

    // The data-fund dialog filled in, then its progress window at the end of a run.
    frmProgressFD = new TfrmProgressFD();
    project.sql("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost, Area) VALUES "
                "('23:01:0000002:0001', 'x', 1, 12.5, 600), ('23:01:0000002:0002', 'x', 1, 14, 800)");
    // Both inserted parcels have CalcNo 1, so this links each of them to a Type1 row.
    project.sql("INSERT INTO Type1 (ParcelID) SELECT ID FROM Parcels WHERE CalcNo = 1");
    TfrmExportXMLFD fund;
    fund.show();
    fund.edNDoc->setText("45-р");
    fund.edNameDoc->setText("Акт об определении кадастровой стоимости");
    fund.edCustomerName->setText("Министерство имущественных отношений");
    fund.edCustomerCodeOGRN->setText("1022301234567");
    fund.edCustomerAddress->setText("г. Краснодар, ул. Красная, 35");
    fund.edJuridicName->setText("ГБУ \"Центр кадастровой оценки\"");
    fund.edJuridicCodeOGRN->setText("1152300012345");
    fund.edJuridicAddress->setText("г. Краснодар, ул. Северная, 12");
    fund.edReportNumber->setText("7/2026");
    // Two rows are added; the loop below fills columns 1 to 4 of each row and leaves column 0
    // unchanged.
    fund.btAddOClick();
    fund.btAddOClick();
    const char* people[2][4] = {{"Иванова", "Мария", "Петровна", "ГБУ \"Центр\""}, {"Орлов", "Сергей", "", "ГБУ \"Центр\""}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            fund.sgO->item(r, c + 1)->setText(QString::fromUtf8(people[r][c]));
    // Resizing to sizeHint makes the grabbed image fit the filled-in contents.
    fund.resize(fund.sizeHint());
    Save(&fund, out + "/export_data_fund.png");
    project.files = {out};
    // The zero-delay timer fires only once events are processed during btExportClick; it polls
    // Running() every 10 ms, captures the finished progress window and then clicks its button.
    QTimer::singleShot(0, frmProgressFD, [&] {
        while (frmProgressFD->Running())
            QTest::qWait(10);
        Save(frmProgressFD, out + "/export_data_fund_progress.png");
        frmProgressFD->bt->click();
    });
    fund.btExportClick();
    fund.hide();
    // app.exec() is never called, because all event handling happens inside qWait, processEvents
    // and the export call.
    return 0;
}
