// Screenshots of the XML dialogs for the documentation (not a test):
//   xvfb-run -a -s "-screen 0 1600x1000x24" xml_screens <output folder>
#include "XmlDialogs.h"

#include "xml/forms/formExportXML.h"
#include "xml/forms/formLoadXML.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>

using namespace velm;

namespace {
void Save(QWidget* w, const QString& file)
{
    QTest::qWait(200);
    w->grab().save(file);
}
}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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
    exportDialog.ExportKind = TfrmExportXML::CostDictionary;
    exportDialog.setWindowTitle("Экспорт показателей в XML");
    exportDialog.show();
    Save(&exportDialog, out + "/export_cost_dictionary.png");
    exportDialog.hide();

    TfrmLoadXML loadDialog;
    loadDialog.show();
    Save(&loadDialog, out + "/load_small.png");
    QTemporaryDir in;
    QFile f(in.filePath("list.xml"));
    f.open(QIODevice::WriteOnly);
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\"><ListInfo><Region>23</Region></ListInfo>"
            "<Objects><Parcels><Parcel CadastralNumber=\"23:1:1:5\"><Area><Area>600</Area><Unit>055</Unit></Area>"
            "<Category>003002000000</Category></Parcel><Parcel CadastralNumber=\"23:1:1\"/></Parcels></Objects></ListForRating>");
    f.close();
    loadDialog.edPath->setText(in.filePath("list.xml"));
    loadDialog.btFormLoadClick();
    QCoreApplication::processEvents();
    Save(&loadDialog, out + "/load_protocol.png");
    return 0;
}
