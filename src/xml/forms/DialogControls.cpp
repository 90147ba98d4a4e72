#include "xml/forms/DialogControls.h"
#include "platform/widgets/DateEdits.h"

#include <QDateEdit>
#include <QLineEdit>

namespace velm {

QLineEdit* NamedEdit(QWidget* parent, const char* name, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLength);
    return e;
}

QDateEdit* NamedDatePicker(QWidget* parent, const char* name)
{
    auto* d = new QDateEdit(parent);
    d->setObjectName(QLatin1String(name));
    ShowDatesInRussian(d);
    return d;
}

}  // namespace velm
