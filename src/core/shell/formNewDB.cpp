/*
 * Collects the region, folder and file name of a new project. On showing, the region list is
 * filled once, either from the source given to SetRegionSource or from the classifier's
 * adqRegions. The list is sorted by name, and each item carries the index of its code in
 * RegionCodes. OK is enabled only while a region, a folder and a name are all given. accept then
 * checks the name, asks before replacing an existing file and stores the folder and name for
 * ChosenDir and ChosenName, while ChosenRegionCode gives the region. Choosing a region proposes
 * its name as the file name until the user types one.
 */
#include "formNewDB.h"
#include "DialogButtons.h"
#include "DatabaseFiles.h"
#include "FileDialogs.h"
#include "core/DataMode.h"
#include "core/kladr/DataModeKLADR.h"
#include "platform/AppMessageBox.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace velm {

TfrmNewDB* frmNewDB = nullptr;

namespace {
// A function-local static, so the source set by SetRegionSource outlives any dialog and serves
// every dialog filled later.
RegionSource& regionSource() {
    static RegionSource s;
    return s;
}
// "/home/u/db" becomes "/home/u/db/"; a path already ending in "/" is returned unchanged.
QString withSeparator(const QString& dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }
}  // namespace

// It only affects dialogs whose region list is still empty, since FillRegions fills a list once.
void SetRegionSource(RegionSource source) { regionSource() = std::move(source); }

TfrmNewDB::TfrmNewDB(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmNewDB"));
    setWindowTitle(QStringLiteral("Новая база данных"));
    cbRegion = new QComboBox(this);
    cbRegion->setObjectName(QStringLiteral("cbRegion"));
    cbRegion->setMinimumWidth(360);
    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));
    btGetPath = new QPushButton(QStringLiteral("..."), this);
    btGetPath->setObjectName(QStringLiteral("btGetPath"));
    btGetPath->setFixedWidth(32);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(edPath);
    pathRow->addWidget(btGetPath);
    auto* form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    form->addRow(QStringLiteral("Субъект Российской Федерации"), cbRegion);
    form->addRow(QStringLiteral("Расположение базы данных"), pathRow);
    form->addRow(QStringLiteral("Название файла базы данных"), edName);
    const DialogButtons dialogButtons = AddOkCancelButtons(this, QStringLiteral("bbOk"), QStringLiteral("BitBtn2"), true);
    auto* buttons = dialogButtons.box;
    bbOk = dialogButtons.ok;
    BitBtn2 = dialogButtons.cancel;
    connect(btGetPath, &QPushButton::clicked, this, [this] { btGetPathClick(); });
    // Choosing a region proposes its name as the file name, unless the user typed a name.
    connect(cbRegion, &QComboBox::activated, this, [this] { cbRegionSelect(); });
    connect(cbRegion, &QComboBox::currentIndexChanged, this, [this] { UpdateOkEnabled(); });
    connect(edPath, &QLineEdit::textChanged, this, [this] { UpdateOkEnabled(); });
    connect(edName, &QLineEdit::textChanged, this, [this] { UpdateOkEnabled(); });
    connect(edName, &QLineEdit::textEdited, this, [this] { nameTyped_ = true; });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    UpdateOkEnabled();
}

void TfrmNewDB::FillRegions() {
    // Filled once per dialog: later showings keep the list, and RegionCodes does not grow again.
    if (cbRegion->count() > 0) return;
    std::vector<RegionEntry> regions;
    if (regionSource()) {
        regions = regionSource()();
    } else if (dmk && dmk->adqRegions.active()) {
        // The address classifier's regions, in name order.
        for (const KladrRecord& r : dmk->adqRegions.records()) regions.push_back({r.name, r.code});
    }
    // The list is shown sorted; each item keeps the index of its code.
    std::vector<std::pair<QString, int>> items;
    for (const RegionEntry& r : regions) {
        // The index is the code's position in RegionCodes before it is appended, so it survives
        // the sort. Regions B (code c1) and A (code c2) give items (B,0) and (A,1), sorted to
        // (A,1) and (B,0).
        items.emplace_back(r.name, int(RegionCodes.size()));
        RegionCodes << r.code;
    }
    // localeAwareCompare orders the names as the user's locale does. stable_sort keeps the source
    // order for equal names.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto& a, const auto& b) { return QString::localeAwareCompare(a.first, b.first) < 0; });
    // With signals blocked, adding items and clearing the choice do not reach UpdateOkEnabled;
    // showEvent calls it afterwards.
    const QSignalBlocker block(cbRegion);
    for (const auto& [name, index] : items) cbRegion->addItem(name, index);
    // No region is chosen at first, so OK stays disabled until the user picks one.
    cbRegion->setCurrentIndex(-1);
}

void TfrmNewDB::showEvent(QShowEvent* e) {
    // A name typed into an earlier showing that was cancelled is a proposal like any other.
    nameTyped_ = false;
    FillRegions();
    UpdateOkEnabled();
    cbRegion->setFocus();
    QDialog::showEvent(e);
}

QString TfrmNewDB::ChosenRegionCode() const {
    const int i = cbRegion->currentIndex();
    // currentIndex is -1 while nothing is chosen, which gives an empty code.
    if (i < 0) return {};
    const int codeIndex = cbRegion->itemData(i).toInt();
    // The item's data is an index into RegionCodes; an index outside it gives an empty code.
    return codeIndex >= 0 && codeIndex < RegionCodes.size() ? RegionCodes[codeIndex] : QString();
}

void TfrmNewDB::cbRegionSelect() {
    // A name the program proposed (or none) follows the region; one the user typed is kept.
    if (nameTyped_ && !edName->text().trimmed().isEmpty()) return;
    // A typed name cleared down to blanks counts as untyped, so the region's name replaces it.
    edName->setText(cbRegion->currentText());
}

void TfrmNewDB::UpdateOkEnabled() {
    // The texts are tested untrimmed, so a name of blanks enables OK; accept trims it and refuses
    // it.
    bbOk->setEnabled(cbRegion->currentIndex() >= 0 && !edPath->text().isEmpty() && !edName->text().isEmpty());
}

void TfrmNewDB::btGetPathClick() {
    // The folder dialog starts in CurrentDBDir.
    const QString dir = ChooseFolder(this, QStringLiteral("Расположение новой базы данных"), CurrentDBDir);
    if (!dir.isEmpty()) edPath->setText(withSeparator(dir));
}

void TfrmNewDB::accept() {
    // The same condition as the button's enabling is checked again, whatever calls accept.
    if (!bbOk->isEnabled()) return;
    const QString name = edName->text().trimmed();
    // The trimmed name is written back, so the field shows exactly what will be used.
    edName->setText(name);
    // The name is a file name, not a path into another folder nor a hidden file: something
    // besides blanks and dots.
    static const QRegularExpression onlyDots(QStringLiteral("^\\.*$"));
    // "a/b", ".." and a name trimmed to "" are all refused, since the pattern also matches the
    // empty string. A name like "region.v1" passes.
    if (name.contains(QLatin1Char('/')) || onlyDots.match(name).hasMatch()) {
        AppMessageBox(QStringLiteral("Недопустимое название файла базы данных!!!"), MB_ERROR);
        edName->setFocus();
        return;
    }
    const QString dir = withSeparator(edPath->text().trimmed());
    // The extension is always added: "Тула" becomes "Тула.velm".
    const QString file = name + QStringLiteral(".velm");
    // Replacing a file is never the default answer, and replacing the open project says so.
    const bool openProject = dm && dm->Connected() && SameFile(dm->ADOConnection.path(), dir + file);
    const QString question =
        openProject ? QStringLiteral("Файл ") + dir + file +
                          QStringLiteral(" - это открытый сейчас проект. Заменить его новой пустой базой данных? "
                                         "Все данные открытого проекта будут потеряны.")
                    : QStringLiteral("Файл ") + dir + file + QStringLiteral(" существует. Перезаписать имеющийся файл?");
    // MB_DEFBUTTON2 makes the second button the default, so pressing Enter does not replace the
    // file. Any answer but Yes keeps the dialog open.
    if (QFileInfo::exists(dir + file) && AppMessageBox(question, MB_QUESTION | MB_DEFBUTTON2) != ID_YES) return;
    // The results are stored only on success, so a cancelled showing leaves ChosenDir and
    // ChosenName as they were.
    dir_ = dir;
    name_ = file;
    QDialog::accept();
}

}  // namespace velm
