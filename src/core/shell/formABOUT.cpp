/*
 * Builds the About dialog: an icon, the product title, a version line, a maker line, a mail link
 * and an OK button, stacked in one vertical layout. VersionText formats the version numbers, and
 * the constructor fills that line from the VELM_VERSION_* values. AboutBox is a global pointer
 * that starts as null.
 */
#include "formABOUT.h"
#include "platform/AppMessageBox.h"
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace velm {

TAboutBox* AboutBox = nullptr;

QString VersionText(int major, int minor, int build) {
    // Each number is cast to quint16 first, so a value outside 0..65535 wraps: (3, 1, 0) gives
    // "3.1 (сборка 0)", while a build of -1 would print 65535.
    return QStringLiteral("Версия программы: %1.%2 (сборка %3)")
        .arg(quint16(major))
        .arg(quint16(minor))
        .arg(quint16(build));
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("О Программе \"") + AppTitle() + QLatin1Char('"'));
    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    // If the theme has no such icon, the icon is null and the label shows no picture.
    ProgramIcon->setPixmap(QIcon::fromTheme(QStringLiteral("applications-science")).pixmap(64, 64));
    ProductName = new QLabel(QStringLiteral("<b>%1</b><br>Система государственной кадастровой оценки земельных участков")
                                 .arg(AppTitle()),
                             this);
    ProductName->setAlignment(Qt::AlignCenter);
    Version = new QLabel(VersionText(VELM_VERSION_MAJOR, VELM_VERSION_MINOR, VELM_VERSION_BUILD), this);
    Version->setObjectName(QStringLiteral("Version"));
    Version->setAlignment(Qt::AlignCenter);
    auto* maker = new QLabel(QStringLiteral("Разработчик: группа сопровождения ВЕЛМ"), this);
    maker->setAlignment(Qt::AlignCenter);
    const QString mail = QStringLiteral("velm@example.org");
    leEmail = new QLabel(QStringLiteral("<a href=\"mailto:%1\">%1</a>").arg(mail), this);
    leEmail->setObjectName(QStringLiteral("leEmail"));
    leEmail->setAlignment(Qt::AlignCenter);
    leEmail->setCursor(Qt::PointingHandCursor);
    leEmail->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The label itself does not follow links, so the click is handed to the desktop's mailto
    // handler here.
    connect(leEmail, &QLabel::linkActivated, this, [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // As the default button, OK is pressed by Enter, which accepts and closes the dialog.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgramIcon, 0, Qt::AlignHCenter);
    layout->addWidget(ProductName);
    layout->addWidget(Version);
    layout->addWidget(maker);
    layout->addWidget(leEmail);
    layout->addWidget(OKButton, 0, Qt::AlignHCenter);
}

}  // namespace velm
