#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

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

// The digits are counted without a loop and written in 32 bits when the
// number fits: every count from 1 to 19 at both of its ends (the largest
// 19-digit value is INT64_MAX's case above), and the numbers around 2^32,
// must come out as the digits themselves.
TEST(DecimalText, EveryDigitCount) {
    std::vector<int64_t> values = {4294967295LL, 4294967296LL, 4294967396LL};
    int64_t power = 1;  // 10^(digits - 1), the smallest number of `digits` digits
    for (int digits = 1; digits <= 19; ++digits) {
        values.push_back(power);
        if (digits == 19) break;
        values.push_back(power * 10 - 1);  // the largest
        power *= 10;
    }
    for (int64_t n : values) {
        char out[21];
        EXPECT_EQ(std::string(out, formatDecimal(n, out)), std::to_string(n));
        EXPECT_EQ(std::string(out, formatDecimal(-n, out)), std::to_string(-n));
    }
}

// A block text is copied whole where the writer has room for the block, and
// only as far as the limit where it has not; either way just its characters
// count, and nothing beyond the limit is written.
TEST(TextWriter, BlockTexts) {
    constexpr auto name = BlockText<8>::of("_", "NAME");
    EXPECT_EQ(name.view(), "_NAME");
    EXPECT_EQ(BlockText<4>::of("toolong").view(), "tool");
    char buffer[16];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    TextWriter roomy(buffer, buffer + 16);
    roomy.appendBlock(name).append(',').appendBlock(name);
    EXPECT_EQ(roomy.view(), "_NAME,_NAME");
    std::fill(std::begin(buffer), std::end(buffer), '#');
    TextWriter tight(buffer, buffer + 7);
    tight.append("ab").appendBlock(name);
    EXPECT_EQ(tight.view(), "ab_NAME");
    tight.appendBlock(name);
    EXPECT_EQ(tight.view(), "ab_NAME");
    EXPECT_EQ(buffer[7], '#');
}

// A writer keeps to its room: what would go beyond the limit is dropped,
// a number cut short included, and nothing is written past the limit.
TEST(TextWriter, KeepsToItsRoom) {
    // Room for the largest block a copy takes beyond the limit, so that
    // no such copy would go unseen.
    std::array<char, 32> buffer;
    buffer.fill('#');
    TextWriter out(buffer.data(), buffer.data() + 6);
    out.append("ab").appendDecimal(7);
    EXPECT_EQ(out.view(), "ab 7");
    out.appendDecimal(-12345).append('x').append("yz");
    EXPECT_EQ(out.view(), "ab 7-1");
    EXPECT_EQ(std::string_view(buffer.data() + 6, buffer.size() - 6), std::string(buffer.size() - 6, '#'));
}

}  // namespace
}  // namespace sbc
