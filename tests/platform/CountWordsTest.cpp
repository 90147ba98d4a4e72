// A count and its noun, as the status line and the messages say it.
#include "platform/CountWords.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {

TEST(RecordCountWords, TheWordAgreesWithTheNumber) {
    const std::pair<int, const char*> cases[] = {{0, "0 записей"},   {1, "1 запись"},    {2, "2 записи"},    {4, "4 записи"},
                                                 {5, "5 записей"},   {11, "11 записей"}, {12, "12 записей"}, {14, "14 записей"},
                                                 {21, "21 запись"},  {22, "22 записи"},  {111, "111 записей"}, {101, "101 запись"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(RecordCountWords(n), QString::fromUtf8(text)) << n;
}

}  // namespace
