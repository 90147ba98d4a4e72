#pragma once

#include <QString>

namespace velm {

class Tdm;
struct ValueRange;
namespace db {
class DataSet;
}

// The window's side of the value ranges (platform/ValueRanges.h): a figure typed, pasted or given
// to group modification that its stored column cannot take is refused whole, with the value, the
// field and the rule named, before anything of it is in the record.
void ConnectRangeHandlers(Tdm& module);

// The range a figure typed into `field` of the module's dataset `ds` is held to, or null when it
// is held to none.
const ValueRange* TypedFieldRange(const Tdm& module, const db::DataSet& ds, const QString& field);

}  // namespace velm
