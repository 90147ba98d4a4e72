#pragma once

namespace velm {

class Tdm;

// The window's side of the value ranges (platform/ValueRanges.h): a figure typed, pasted or given
// to group modification that its stored column cannot take is refused whole, with the value, the
// field and the rule named, before anything of it is in the record.
void ConnectRangeHandlers(Tdm& module);

}  // namespace velm
