#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "support/text.h"

namespace sbc {
namespace {

// Numbers are written as the output shows them: a blank or a minus sign,
// then the digits; every 64-bit value has its text, the most negative too.
TEST(DecimalText, SignAndDigits) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, " 0"},
        {9, " 9"},
        {10, " 10"},
        {-1, "-1"},
        {-10, "-10"},
        {65535, " 65535"},
        {-2147483648LL, "-2147483648"},
        {std::numeric_limits<int64_t>::max(), " 9223372036854775807"},
        {std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decimalText(c.value), c.text) << c.value;
        char digits[21];
        const std::string bare(digits, formatDecimal(c.value, digits));
        EXPECT_EQ(bare, c.value < 0 ? std::string(c.text) : std::string(c.text + 1)) << c.value;
        OperandText operand;
        operand.appendDecimal(c.value);
        EXPECT_EQ(operand.view(), c.text) << c.value;
    }
}

// A writer keeps to its room: what would go beyond the limit is dropped,
// a number cut short included, and nothing is written past the limit.
TEST(TextWriter, KeepsToItsRoom) {
    char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
    TextWriter out(buffer, buffer + 6);
    out.append("ab").appendDecimal(7);
    EXPECT_EQ(out.view(), "ab 7");
    out.appendDecimal(-12345).append('x').append("yz");
    EXPECT_EQ(out.view(), "ab 7-1");
    EXPECT_EQ(buffer[6], '#');
    EXPECT_EQ(buffer[7], '#');
}

}  // namespace
}  // namespace sbc
