#pragma once
#include <QString>
#include <functional>

class QGridLayout;
class QWidget;

namespace velm::grid {

// The address picker that the find and group-modification dialogs show for the address column
// "KLADRAddress". The classifier lives above the grid, so the shell makes the picker through a
// factory set at start-up; without one the column is edited as plain text.
struct AddressPicker {
    QWidget* widget = nullptr;
    std::function<QString()> code;  // the picked classifier code (empty: none)
    std::function<QString()> text;  // its full address text, as the address column shows it
};
using AddressPickerFactory = std::function<AddressPicker(QWidget* parent)>;

void SetAddressPickerFactory(AddressPickerFactory factory);
// A new picker with `parent`, or an empty one without a factory.
AddressPicker MakeAddressPicker(QWidget* parent);
// Makes the picker of a dialog once: named `name`, hidden, in cell (row, col) of the dialog's
// form. False when there is no factory (the dialog keeps its plain input).
bool PlaceAddressPicker(AddressPicker& picker, QWidget* dialog, QGridLayout* form, int row, int col, const QString& name);

}  // namespace velm::grid
