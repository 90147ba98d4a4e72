#pragma once
#include <QString>
#include <functional>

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

}  // namespace velm::grid
