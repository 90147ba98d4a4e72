#include "Startup.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/kladr/DataModeKLADR.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/ShellGridDialogs.h"
#include "agro/forms/AgroPages.h"
#include "excel/forms/ExcelImportRegistration.h"
#include "registers/pages/TypePages.h"
#include "registers/statpages/StatPages.h"
#include "excel/forms/RegisterExcelExport.h"
#include "model3/pages/Model3Pages.h"
#include "platform/AllocatorTuning.h"
#include "xml/forms/XmlExchangeRegistration.h"
#include "grid/GridTools.h"
#include "platform/AppMessageBox.h"
#include "platform/widgets/AfterFirstFrame.h"
#include "platform/widgets/MessageBoxWidget.h"
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <fontconfig/fontconfig.h>
#include <system_error>
#include <functional>
#include <thread>
#include <vector>

namespace velm {

namespace {
// The font configuration read before the application object exists, joined by the start-up.
std::thread fontConfiguration;

void takeFontConfiguration() {
    if (fontConfiguration.joinable()) fontConfiguration.join();
}

void installRussianTranslations(QApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

// The grid tools and the pages and dialogs of every subsystem, in order: one registration a
// step, the grid tools and the modelling pages one a step.
std::vector<std::function<void()>> SubsystemSteps() {
    std::vector<std::function<void()>> steps;
    const auto addEach = [&steps](auto windowSteps) {
        for (auto& step : windowSteps) steps.push_back([step = std::move(step)] { step(WndMain); });
    };
    addEach(grid::GridToolSteps());
    steps.insert(steps.end(), {
                                  [] { InstallGridHistory(); },
                                  [] { RegisterShellGridDialogs(WndMain); },
                                  [] { RegisterAgroPages(WndMain); },
                                  [] { RegisterExcelImport(WndMain); },
                                  [] { RegisterRegisterPages(WndMain); },
                                  [] { RegisterStatisticsPages(WndMain); },
                                  [] { excel::RegisterExcelExport(WndMain); },
                              });
    addEach(Model3PageSteps());
    steps.push_back([] { RegisterXmlExchange(WndMain); });
    return steps;
}
}  // namespace

void ReadFontConfigurationAside() {
    if (fontConfiguration.joinable()) return;
    try {
        // The font database the window's texts are measured with starts from this configuration.
        fontConfiguration = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread to be had: the font database reads the configuration when it is first used.
    }
}

bool StartApplication(QApplication& app, StartOrder order) {
    InstallMessageBoxWidget();
    app.setApplicationName(AppTitle());
    app.setApplicationDisplayName(AppTitle());
    installRussianTranslations(app);
    TuneAllocatorForDocuments();

    // Made beside the main thread's own start: the font list (fontconfig read, every installed
    // font listed) instead of when the window first measures a text, and, before the first
    // frame, the classifier's kept copy while the window is built.
    std::thread fonts([] {
        takeFontConfiguration();
        QFontDatabase::families();
    });
    const bool firstFrameFirst = order == StartOrder::FirstFrameFirst;
    try {
        dmk = new Tdmk(&app, firstFrameFirst, firstFrameFirst);
        dm = new Tdm(&app);
    } catch (...) {
        fonts.join();
        throw;
    }
    // The window measures its texts with the list made.
    fonts.join();
    // The shell's own dialogs are created with the window, or right after its first frame.
    WndMain = new TWndMain(nullptr, firstFrameFirst);
    // The classifier's copy may still be taken on its thread: the window prepares meanwhile what
    // it would do after its first frame.
    WndMain->PrepareWhile([] { return dmk->ReadingAside(); });
    dmk->FinishLoad();
    dm->SetMainForm(WndMain);
    WndMain->SetDataSetsSource([] {
        std::vector<db::DataSet*> all;
        for (const auto& ds : dm->DataSets()) all.push_back(ds.get());
        return all;
    });
    if (!firstFrameFirst) {
        for (const auto& step : SubsystemSteps()) step();
    } else {
        // After the first frame, in steps between events: the region list read on a thread of
        // its own (a scan of every place) while the registrations run, then taken.
        WndMain->AddPendingStart([] { dmk->OpenRegionsAside(); });
        for (auto& step : SubsystemSteps()) WndMain->AddPendingStart(std::move(step));
        WndMain->AddPendingStart([] { dmk->OpenRegions(); });
        RunAfterFirstFrame(WndMain, [] { WndMain->ContinueStart(); });
    }
    // The classifier shows a wait cursor while it loads; the window starts with the default one.
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    return !dmk->TerminateRequested();
}

void StopApplication() {
    takeFontConfiguration();
    delete WndMain;
    WndMain = nullptr;
    delete dm;
    dm = nullptr;
    delete dmk;
    dmk = nullptr;
}

}  // namespace velm
