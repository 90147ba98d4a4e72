#include "FileDialogs.h"
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>
#include <memory>

namespace velm {

namespace {
FileDialogHook& hook() {
    static FileDialogHook h;
    return h;
}

// The kind of a file as the choosers' type column names it: by its name alone.
QString FileTypeText(const QFileInfo& info) {
    if (info.isDir()) return QStringLiteral("Папка");
    return info.suffix().isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + info.suffix().toUpper();
}

// Qt's own icons and types of a file list guess a file's kind from its first bytes when its name
// does not tell it: they open and close the file, and on Linux closing any descriptor of a file
// drops every lock the process holds on it. The open project, its log and its shared-memory index
// are in such lists, so the choosers tell a file's kind by its name only and never open a file.
class NameOnlyFileIcons : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo& info) const override {
        // The style's own icons where the theme has none.
        if (info.isDir()) return QFileIconProvider::icon(Folder);
        const QList<QMimeType> byName = QMimeDatabase().mimeTypesForFileName(info.fileName());
        if (!byName.isEmpty()) {
            const QMimeType& kind = byName.first();
            for (const QString& name : {kind.iconName(), kind.genericIconName()}) {
                const QIcon themed = QIcon::fromTheme(name);
                if (!themed.isNull()) return themed;
            }
        }
        return QFileIconProvider::icon(File);
    }
    QString type(const QFileInfo& info) const override { return FileTypeText(info); }
};

// One for all choosers, made at the first and never destroyed: a file list keeps using its
// provider to its end, and the provider's icons must not outlive the application.
NameOnlyFileIcons& nameOnlyFileIcons() {
    static NameOnlyFileIcons* const icons = new NameOnlyFileIcons;
    return *icons;
}

// Qt's file list writes sizes and dates in the system's locale and names folders in English
// whatever the translations: the shell's choosers show them in Russian under any locale.
class RussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        const QFileInfo info = files->fileInfo(source);
        const QLocale russian(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case SizeColumn: return info.isDir() ? QString() : russian.formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat);
        case TypeColumn: return FileTypeText(info);
        case DateColumn: return russian.toString(info.lastModified(), QLocale::ShortFormat);
        default: return QIdentityProxyModel::data(index, role);
        }
    }

private:
    enum { SizeColumn = 1, TypeColumn = 2, DateColumn = 3 };
};

// The extension of a filter such as "Файлы Excel 97-2003 (*.xls)": its first pattern's.
QString FilterSuffix(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The extensions of all the types of a filter, in lower case.
QStringList FilterSuffixes(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList suffixes;
    for (auto it = pattern.globalMatch(filter); it.hasNext();) suffixes << it.next().captured(1).toLower();
    return suffixes;
}

// A save chooser that gives a name with an extension of none of its types the chosen type's,
// before Qt's own check of the name asks about replacing an existing file.
class TypedSaveChooser : public QFileDialog {
public:
    TypedSaveChooser(QWidget* parent, const QString& proposed, const QString& filter)
        : QFileDialog(parent, QString(), proposed, filter), suffixes_(FilterSuffixes(filter)) {}

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.size() == 1 && !defaultSuffix().isEmpty()) {
            const QFileInfo file(chosen.first());
            if (!file.fileName().isEmpty() && !file.isDir() && !suffixes_.contains(file.suffix().toLower()))
                selectFile(file.absoluteFilePath() + QLatin1Char('.') + defaultSuffix());
        }
        QFileDialog::accept();
    }

private:
    QStringList suffixes_;
};

// Every chooser is Qt's own dialog, large enough for its columns, with the Russian column texts.
void prepare(QFileDialog& d) {
    d.setOption(QFileDialog::DontUseNativeDialog);
    // Before the event loop runs: the file list asks its provider when the listing comes back.
    d.setIconProvider(&nameOnlyFileIcons());
    d.setProxyModel(new RussianFileColumns(&d));
    QSize size(960, 600);
    if (const QScreen* s = d.screen()) size = size.boundedTo(s->availableGeometry().size() * 9 / 10);
    d.resize(size);
    // The name takes the room left; size, type and date are as wide as their texts.
    if (auto* details = d.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
    }
}
}  // namespace

FileDialogHook SetFileDialogHook(FileDialogHook h) {
    FileDialogHook previous = std::move(hook());
    hook() = std::move(h);
    return previous;
}

QString ProjectFileFilter() { return QStringLiteral("Базы кадастровой оценки (*.velm)"); }

QString ChooseOpenFile(QWidget* parent, const QString& proposed, const QString& filter) {
    if (hook()) return hook()(FileDialogKind::Open, proposed);
    QFileDialog d(parent, QString(), QFileInfo(proposed).path(), filter);
    prepare(d);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    d.selectFile(QFileInfo(proposed).fileName());
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
}

QString ChooseSaveFile(QWidget* parent, const QString& proposed, const QString& filter, const QString& defaultSuffix,
                       bool typeExtensionOnly) {
    if (hook()) return hook()(FileDialogKind::Save, proposed);
    std::unique_ptr<QFileDialog> chooser = typeExtensionOnly ? std::make_unique<TypedSaveChooser>(parent, proposed, filter)
                                                             : std::make_unique<QFileDialog>(parent, QString(), proposed, filter);
    QFileDialog& d = *chooser;
    prepare(d);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(defaultSuffix);
    // A name typed without an extension takes the type chosen in the dialog, not the first type's:
    // otherwise "OpenDocument (*.ods)" with "итог" typed writes (or offers to replace) "итог.xlsx".
    QObject::connect(&d, &QFileDialog::filterSelected, &d, [&d](const QString& chosen) {
        const QString suffix = FilterSuffix(chosen);
        if (!suffix.isEmpty()) d.setDefaultSuffix(suffix);
    });
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    if (hook()) return hook()(FileDialogKind::Folder, start);
    QFileDialog d(parent, title, start);
    prepare(d);
    d.setFileMode(QFileDialog::Directory);
    d.setOption(QFileDialog::ShowDirsOnly);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
}

}  // namespace velm
