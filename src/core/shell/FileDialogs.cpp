#include "FileDialogs.h"
#include <QFileDialog>
#include <QFileInfo>

namespace velm {

namespace {
FileDialogHook& hook() {
    static FileDialogHook h;
    return h;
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
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    d.selectFile(QFileInfo(proposed).fileName());
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
}

QString ChooseSaveFile(QWidget* parent, const QString& proposed, const QString& filter, const QString& defaultSuffix) {
    if (hook()) return hook()(FileDialogKind::Save, proposed);
    QFileDialog d(parent, QString(), proposed, filter);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setDefaultSuffix(defaultSuffix);
    return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
    if (hook()) return hook()(FileDialogKind::Folder, start);
    return QFileDialog::getExistingDirectory(parent, title, start);
}

}  // namespace velm
