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

// Memory of whole 2 MB stretches that begins on one, asked to come in pages of that size: unlike
// a buffer from the heap, which begins and ends inside a stretch, every byte of it can. Pages not
// written are never taken. Throws std::bad_alloc when the memory cannot be had.
class LargePageBuffer {
public:
    explicit LargePageBuffer(std::size_t bytes);
    ~LargePageBuffer();
    LargePageBuffer(const LargePageBuffer&) = delete;
    LargePageBuffer& operator=(const LargePageBuffer&) = delete;

    unsigned char* data() const { return data_; }
    // At least the bytes asked for: they rounded up to whole stretches.
    std::size_t capacity() const { return capacity_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t capacity_ = 0;
};

}  // namespace velm
