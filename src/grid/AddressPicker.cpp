#include "AddressPicker.h"

namespace velm::grid {

namespace {
AddressPickerFactory& factory() {
    static AddressPickerFactory f;
    return f;
}
}  // namespace

void SetAddressPickerFactory(AddressPickerFactory f) { factory() = std::move(f); }

AddressPicker MakeAddressPicker(QWidget* parent) { return factory() ? factory()(parent) : AddressPicker{}; }

}  // namespace velm::grid
