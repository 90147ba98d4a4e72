// Memory of whole large pages: it begins on a 2 MB boundary and holds every byte asked for, each
// keeping what was written, whatever the size asked.
#include "platform/LargePages.h"
#include <gtest/gtest.h>
#include <cstdint>

TEST(LargePageBuffer, BeginsOnALargePageAndHoldsEveryByteAsked) {
    constexpr std::size_t kLarge = std::size_t(2) << 20;
    const struct {
        std::size_t asked, capacity;
    } cases[] = {{0, kLarge}, {1, kLarge}, {kLarge, kLarge}, {kLarge + 1, 2 * kLarge}, {12 * kLarge - 4096, 12 * kLarge}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        velm::LargePageBuffer buffer(c.asked);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data()) % kLarge, 0u);
        ASSERT_EQ(buffer.capacity(), c.capacity);
        for (std::size_t i = 0; i < buffer.capacity(); i += 4093) buffer.data()[i] = static_cast<unsigned char>(i);
        buffer.data()[buffer.capacity() - 1] = 0xA5;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < buffer.capacity() - 1; i += 4093) wrong += buffer.data()[i] != static_cast<unsigned char>(i);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(buffer.data()[buffer.capacity() - 1], 0xA5);
    }
}
