#include "support/text.h"

#include <bit>
#include <cstring>

namespace sbc {

namespace {

// "00" to "99", each pair of digits as a number whose low byte is the
// first digit and whose high byte the second: the digits of a number of
// more than eight digits are written two at a time.
constexpr std::array<uint16_t, 100> DIGIT_PAIRS = [] {
    std::array<uint16_t, 100> pairs{};
    for (uint16_t i = 0; i < 100; ++i) pairs[i] = static_cast<uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
    return pairs;
}();

// 10 to the power k at index k: a number has k + 1 digits when it is at
// least 10^k and below 10^(k+1).
constexpr std::array<uint64_t, 20> POWERS_OF_TEN = [] {
    std::array<uint64_t, 20> powers{};
    uint64_t power = 1;
    for (uint64_t& p : powers) {
        p = power;
        power *= 10;
    }
    return powers;
}();

// The number of decimal digits of `magnitude` (one for 0), without a loop.
// A number of b binary digits lies between 2^(b-1) and 2^b, so its decimal
// logarithm is near b * log10(2), and 1233 / 4096 is log10(2) to four
// places: t = b * 1233 / 4096 is the number's decimal logarithm rounded
// down, or one more than that, which the comparison with 10^t tells. The
// number with its lowest bit set has the same count, 0 included.
size_t decimalDigitCount(uint64_t magnitude) {
    const uint64_t m = magnitude | 1u;
    const auto t = static_cast<size_t>((std::bit_width(m) * 1233) >> 12);
    return t + 1 - (m < POWERS_OF_TEN[t] ? 1 : 0);
}

// Writes the digits of `magnitude` backwards, two at a time, so that the
// last one stands just before `end`: the way for numbers of more than
// eight digits.
void writeDigitsBefore(char* end, uint64_t magnitude) {
    char* p = end;
    while (magnitude >= 100) {
        const uint16_t pair = DIGIT_PAIRS[magnitude % 100];
        magnitude /= 100;
        *--p = static_cast<char>(pair >> 8);
        *--p = static_cast<char>(pair & 0xFF);
    }
    if (magnitude >= 10) {
        const uint16_t pair = DIGIT_PAIRS[magnitude];
        *--p = static_cast<char>(pair >> 8);
        *--p = static_cast<char>(pair & 0xFF);
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
}

// Stores the eight characters of `text`, first character in the highest
// byte, at `out`.
void storeTextFromTop(char* out, uint64_t text) {
    if constexpr (std::endian::native == std::endian::little) text = __builtin_bswap64(text);
    std::memcpy(out, &text, 8);
}

// The eight decimal digits of `magnitude` (below 10^8, with leading zeros),
// one in each byte of the result, the first digit in the highest byte.
// They are worked out in parallel within the one number: it is split into
// two halves of four digits in lanes of 32 bits (the first half in the
// high lane), each lane into two pairs of digits in lanes of 16 bits, and
// each of those into two digits in lanes of 8 bits. A lane v is divided by
// a divisor d by multiplying with a reciprocal and shifting (v * 10486 >>
// 20 is v / 100 for every v below 43699, v * 103 >> 10 is v / 10 for every
// v below 179; the mask keeps the quotient q of each lane, as no product
// reaches into the lane above). Adding q * (2^k - d), for lanes of k bits
// after the split, then leaves v - q * d, the remainder, in the low lane
// and q in the high one.
uint64_t eightDigits(uint32_t magnitude) {
    const uint64_t halves = magnitude % 10000 | static_cast<uint64_t>(magnitude / 10000) << 32;
    const uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F'0000007Fu;
    const uint64_t pairs = halves + hundreds * (0x10000 - 100);
    const uint64_t tens = (pairs * 103 >> 10) & 0x000F'000F'000F'000Fu;
    return pairs + tens * (0x100 - 10);
}

// Writes the digits of `magnitude` at `out` (room for 20 characters, of
// which those after the digits may be overwritten) and returns their count.
size_t writeDigits(char* out, uint64_t magnitude) {
    // Nearly every number (a label, an offset, an operand) has at most
    // eight digits. Their eight digits, leading zeros included, are
    // written without a decision: the leading zeros are the high bytes
    // that are zero, and shifting them out leaves the digits first (a 0
    // keeps its last digit, as the bit set in the last byte sees to). All
    // eight characters are stored; those after the digits are not part of
    // the text.
    if (magnitude < 100000000u) {
        const uint64_t digits = eightDigits(static_cast<uint32_t>(magnitude));
        const auto zeroBits = static_cast<uint32_t>(std::countl_zero(digits | 1u)) & ~7u;
        storeTextFromTop(out, (digits + 0x30303030'30303030u) << zeroBits);  // each digit as its character
        return 8 - zeroBits / 8;
    }
    const size_t count = decimalDigitCount(magnitude);
    writeDigitsBefore(out + count, magnitude);
    return count;
}

}  // namespace

size_t formatDecimal(int64_t n, char* out) {
    // The magnitude as unsigned, so that the most negative number has one too.
    const uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    return length + writeDigits(out + length, magnitude);
}

size_t formatSignedDecimal(int64_t n, char* out) {
    const uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    out[0] = n < 0 ? '-' : ' ';
    return 1 + writeDigits(out + 1, magnitude);
}

char* writeUnsignedDigits(char* out, uint32_t n) { return out + writeDigits(out, n); }

TextWriter& TextWriter::appendNearLimit(std::string_view piece) { return append(piece); }

std::string decimalText(int64_t n) {
    char text[21];
    return std::string(text, formatSignedDecimal(n, text));
}

std::string consoleNumber(int32_t n) {
    std::string text = decimalText(n);
    text += ' ';
    return text;
}

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string upperCase(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

std::string lowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace sbc
