// Every window that writes a protocol, run as a user runs it over a hundred thousand protocol
// lines: the run ends, the window holds the protocol's first lines and the last few, says how
// many it left out, and the memory stays bounded. A list that laid all its lines out again for
// each line added, and kept them all, took the list-for-rating dialog 102 s over 4,000 refused
// plots and did not end over 10,000.

#include "XmlDialogs.h"
#include "XmlTestSupport.h"

#include "core/shell/formMsgLog.h"
#include "platform/db/Connection.h"
#include "platform/widgets/ProtocolView.h"
#include "registers/pages/formLoadOKS.h"
#include "xml/forms/formExportXML.h"
#include "xml/forms/formExportXMLFD.h"
#include "xml/forms/formLoadXML.h"
#include "xml/forms/formProgressFD.h"

#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

using namespace velm;

namespace {

constexpr int kLines = 100000;
// Only a hang goes past this: the runs take a few seconds.
constexpr int kHangSeconds = 60;
// The growth of the process's peak memory a run may take: the protocol's producers hold their
// lines until the window has them (some tens of MB); a window that kept every line as a list item
// and laid it out took far more.
constexpr double kPeakGrowthMb = 400;

// Ends the test program if the run has not ended by the deadline: a window stuck laying out its
// list never returns to the event loop, where a timer could stop it.
class HangDeadline {
public:
    explicit HangDeadline(std::string what) : what_(std::move(what))
    {
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (!ended_.wait_for(lock, std::chrono::seconds(kHangSeconds), [this] { return done_; })) {
                std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what_.c_str(), kHangSeconds);
                std::fflush(stderr);
                std::_Exit(1);
            }
        });
    }
    ~HangDeadline()
    {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watcher_.join();
    }

private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

long statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The megabytes `run` took at its peak beyond what the process held before it (the peak is
// first brought down to what the process holds, where the system allows it).
double peakMb(const std::function<void()>& run)
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = statusKb(reset ? "VmRSS:" : "VmHWM:");
    run();
    return double(statusKb("VmHWM:") - before) / 1024.0;
}

// A list for rating of `plots` plots whose every cadastral number is refused.
QByteArray RefusedList(int plots)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\"><ListInfo><Region>23</Region>"
                     "</ListInfo><Objects><Parcels>";
    for (int i = 1; i <= plots; ++i)
        xml += "<Parcel CadastralNumber=\"нет-номера-" + QByteArray::number(i)
               + "\"><Area><Area>600</Area><Unit>055</Unit></Area></Parcel>";
    return xml + "</Parcels></Objects></ListForRating>";
}

// Adds `count` plots to the project in one statement: numbers 23:01:0000001:1.., the rest given.
void AddPlots(XmlDialogProject& project, int count, const QString& calcNo, const QString& scCost, const QString& area)
{
    project.sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                               "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, SCCost, Area, Cost) "
                               "SELECT '23:01:0000001:' || i, '23:01:0000001:' || i, %2, %3, %4, 1000 FROM n")
                    .arg(count)
                    .arg(calcNo, scCost, area));
}

// A run's window, kept open, and the view of its protocol (null when the run did not get so far),
// found by its name as a user's tool would.
struct Ran {
    std::unique_ptr<QWidget> window;
    QWidget* view = nullptr;
};

QWidget* Named(QObject* window, const char* name) { return window ? window->findChild<QWidget*>(name) : nullptr; }

// The lines a protocol's view shows.
QStringList ShownLines(QWidget* view)
{
    if (auto* protocol = qobject_cast<ProtocolView*>(view))
        return protocol->lines();
    QStringList lines;
    if (auto* list = qobject_cast<QListWidget*>(view))
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
    if (auto* text = qobject_cast<QPlainTextEdit*>(view))
        lines = text->toPlainText().split(QLatin1Char('\n'));
    return lines;
}

// What one window does over a hundred thousand lines, run as a user runs it.
struct Case {
    const char* window;
    std::function<Ran(XmlDialogProject&, TestDir&)> run;
    // The run's last line begins so: what became of it is still said after the lines left out.
    QString lastLine;
};

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"the list-for-rating dialog",
         [](XmlDialogProject& project, TestDir& in) {
             xml::test::WriteBytes(in.file("list.xml"), RefusedList(kLines));
             auto dialog = std::make_unique<TfrmLoadXML>();
             dialog->show();
             project.files = {in.file("list.xml")};
             QTest::mouseClick(dialog->btGetPath, Qt::LeftButton);
             QTest::mouseClick(dialog->btFormLoad, Qt::LeftButton);
             QWidget* view = Named(dialog.get(), "lbProtocol");
             return Ran{std::move(dialog), view};
         },
         QStringLiteral("Загружено 0 участков из 100000")},
        {"the building-data dialog",
         [](XmlDialogProject& project, TestDir& in) {
             // One building number given again and again: a line for each record left out.
             {
                 db::Connection file(in.file("buildings.oks"), db::Connection::Mode::ReadWriteCreate);
                 file.exec(QStringLiteral(
                               "CREATE TABLE Buildings (ID INTEGER PRIMARY KEY, CadastralNo TEXT, BuildingName TEXT, "
                               "Assignation TEXT, Area DOUBLE);"
                               "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i <= %1) "
                               "INSERT INTO Buildings SELECT i, '23:01:0000001:0001', 'Дом', 'Жилое', 80 FROM n")
                               .arg(kLines));
             }
             auto dialog = std::make_unique<TfrmLoadOKS>();
             dialog->show();
             project.files = {in.file("buildings.oks")};
             QTest::mouseClick(dialog->btGetPath, Qt::LeftButton);
             QTest::mouseClick(dialog->btFormLoad, Qt::LeftButton);
             QWidget* view = Named(dialog.get(), "lbProtocol");
             return Ran{std::move(dialog), view};
         },
         QStringLiteral("Изменено 0 участков")},
        {"the results export's protocol window",
         [](XmlDialogProject& project, TestDir& out) {
             AdministratorLoggedIn admin;
             AddPlots(project, kLines, "2", "0", "0");  // area 0: a protocol line each
             SetProjectVar("TypeCost6", "0");
             project.answers = {ID_YES, ID_YES, ID_YES};  // should the check ask, the user goes on
             auto dialog = std::make_unique<TfrmExportXML>();
             dialog->ExportKind = TfrmExportXML::ByDistricts;
             dialog->show();
             dialog->dtpDocumentDate->setDate(QDate(2026, 1, 1));
             dialog->edSenderName->setText(QStringLiteral("Департамент"));
             dialog->edRecipientKod->setText(QStringLiteral("230000000002"));
             dialog->edDocumentN_doc->setText(QStringLiteral("12-п"));
             dialog->edDocumentName_Doc->setText(QStringLiteral("Приказ"));
             project.files = {out.dir.path()};
             QTest::mouseClick(dialog->bbExport, Qt::LeftButton);
             QWidget* view = Named(dialog->findChild<TfrmMsgLog*>("frmErrorProtocol"), "mLog");
             return Ran{std::move(dialog), view};
         },
         // The plots go out in the order of their numbers as text: the last is 23:01:0000001:99999.
         QStringLiteral("Участок 23:01:0000001:99999: площадь не указана или равна 0")},
        {"the agricultural run's protocol window",
         [](XmlDialogProject&, TestDir&) {
             // The run hands its protocol over whole, as text of CR LF lines.
             QString text;
             for (int i = 1; i <= kLines; ++i)
                 text += QStringLiteral("Почва с кодом %1: урожайность культур не рассчитана\r\n").arg(i);
             auto owner = std::make_unique<QWidget>();
             TfrmMsgLog* log = ShowErrorProtocol(owner.get(), text, QStringLiteral("Протокол расчета УПКСЗ"));
             QWidget* view = Named(log, "mLog");
             return Ran{std::move(owner), view};
         },
         QStringLiteral("Почва с кодом 100000: ")},
        {"the data fund's progress window",
         [](XmlDialogProject& project, TestDir& out) {
             AddPlots(project, kLines, "1", "NULL", "100");  // no specific value: a log line each
             project.sql("INSERT INTO Type1 (ParcelID) SELECT ID FROM Parcels");
             project.answers = {ID_YES, ID_YES, ID_YES};
             if (!frmProgressFD)
                 frmProgressFD = new TfrmProgressFD();
             TfrmExportXMLFD dialog;
             dialog.show();
             QTest::keyClicks(dialog.edCustomerName, "Department");
             project.files = {out.dir.path()};
             // The window runs as soon as it is shown; it is closed with its button at the end.
             QTimer::singleShot(0, frmProgressFD, [] {
                 while (frmProgressFD->Running())
                     QTest::qWait(10);
                 QTest::mouseClick(frmProgressFD->bt, Qt::LeftButton);
             });
             QTest::mouseClick(dialog.btExport, Qt::LeftButton);
             return Ran{nullptr, Named(frmProgressFD, "Memo")};
         },
         QStringLiteral("Файлы записаны в папку: ")},
    };
    return cases;
}

}  // namespace

TEST(ProtocolWindows, AHundredThousandLinesEndBoundedWithTheCountOfThoseLeftOut)
{
    for (const Case& c : Cases()) {
        SCOPED_TRACE(c.window);
        XmlDialogProject project;
        TestDir dir;
        Ran ran;
        QElapsedTimer took;  // printed, never checked
        took.start();
        const double mb = peakMb([&] {
            HangDeadline deadline(c.window);
            ran = c.run(project, dir);
            QCoreApplication::processEvents();
        });
        const double seconds = double(took.elapsed()) / 1000.0;
        ASSERT_NE(ran.view, nullptr);
        const QStringList lines = ShownLines(ran.view);
        EXPECT_LE(lines.size(), ProtocolView::kShownLines + ProtocolView::kTailLines + 1);
        // Every line is shown or counted, and the count is said where the shown lines end.
        static const QRegularExpression said(
            QStringLiteral("^Не показано строк протокола: (\\d+) \\(протокол показывает не более 5000 строк\\)$"));
        int count = -1;
        for (const QString& line : lines)
            if (const auto m = said.match(line); m.hasMatch())
                count = m.captured(1).toInt();
        ASSERT_GT(count, 0) << "no line says how many lines were left out";
        EXPECT_GE(count + lines.size() - 1, kLines);
        EXPECT_TRUE(lines.last().startsWith(c.lastLine)) << lines.last().toStdString();
        EXPECT_LT(mb, kPeakGrowthMb);
        std::printf("[ %s: %lld lines shown, %d counted, %.1f s, peak growth %.0f MB ]\n", c.window,
                    static_cast<long long>(lines.size()), count, seconds, mb);
        // A picture of the window at the run's end when VELM_SCREENSHOT_DIR names a folder.
        if (const QString shots = qEnvironmentVariable("VELM_SCREENSHOT_DIR"); !shots.isEmpty()) {
            // Grabbed, not shown again: the data fund's window runs whenever it is shown.
            QTest::qWait(200);
            ran.view->window()->grab().save(shots + QStringLiteral("/protocol-%1.png").arg(&c - Cases().data()));
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->hide();
    }
}
