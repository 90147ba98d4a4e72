/*
 * Keeps one process-wide picker factory in a function-local static, which every call below reads,
 * and lets a dialog place its picker once, falling back to plain input when no factory was set.
 */
#include "AddressPicker.h"
#include <QGridLayout>
#include <QWidget>

namespace velm::grid {

namespace {
AddressPickerFactory& factory() {
    static AddressPickerFactory f;
    return f;
}
}  // namespace

// Setting a factory replaces any earlier one; pickers already made are left as they are.
void SetAddressPickerFactory(AddressPickerFactory f) { factory() = std::move(f); }

AddressPicker MakeAddressPicker(QWidget* parent) { return factory() ? factory()(parent) : AddressPicker{}; }

bool PlaceAddressPicker(AddressPicker& picker, QWidget* dialog, QGridLayout* form, int row, int col, const QString& name) {
    // A picker that already has a widget is kept, so repeated calls neither rebuild nor move it.
    if (picker.widget) return true;
    picker = MakeAddressPicker(dialog);
    if (!picker.widget) return false;
    picker.widget->setObjectName(name);
    picker.widget->hide();
    form->addWidget(picker.widget, row, col);
    return true;
}

}  // namespace velm::grid
