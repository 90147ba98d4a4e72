#pragma once
#include <QIcon>
#include <QString>
#include <QToolButton>

namespace velm {

// A flat tool button with its object name, hint and themed icon, as the agricultural pages and
// windows put them on their tool rows.
inline QToolButton* NewToolButton(QWidget* parent, const char* name, const QString& hint, const char* icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setAutoRaise(true);
    return b;
}

}  // namespace velm
