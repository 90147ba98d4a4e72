#pragma once
// A page's own tool button: object name (the enabling rules find it by name), hint and icon.
#include <QStyle>
#include <QToolButton>

namespace velm::model3 {

inline QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(QString::fromUtf8(hint));
    b->setIcon(parent->style()->standardIcon(icon));
    return b;
}

}  // namespace velm::model3
