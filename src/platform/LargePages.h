#pragma once
// A large buffer filled right after it is made (the classifier's image) is faulted in a page at
// a time: 4 KB each, a fault each, which a virtual machine makes dear (tens of microseconds a
// fault under load, more than the work on the page). Its whole 2 MB stretches can be backed by
// pages of that size instead, one fault each.
#include <cstddef>

namespace velm {

// Asks the system to back the whole 2 MB stretches of `buffer` with pages of that size; done
// before the buffer is first written. A hint only: the buffer works the same where it is not taken.
void AdviseLargePages(void* buffer, std::size_t bytes);

}  // namespace velm
