#include "support/text.h"

#include <bit>
#include <cstring>

namespace sbc {

namespace {

// "00" to "99", each pair of digits as a number whose low byte is the
// first digit and whose high byte the second: the digits of a number are
// written two at a time, and eight of them are joined by shifts into one
// number that holds their text, first character in its lowest byte.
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

// The text of the two digits of k (below 100), first digit in the lowest byte.
uint64_t digitPair(uint32_t k) { return DIGIT_PAIRS[k]; }

// Stores the eight characters of `text` (first character in the lowest
// byte) at `out`.
void storeText(char* out, uint64_t text) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &text, 8);
    } else {
        for (size_t i = 0; i < 8; ++i) out[i] = static_cast<char>(text >> (8 * i));
    }
}

// Writes the `count` digits of `magnitude` (below 10^8, of `count` digits)
// at `out`, without a decision: the four pairs of digits with their leading
// zeros make eight characters, and shifting them by the bytes of the
// leading zeros leaves the digits first. All eight characters are stored;
// those after the digits are not part of the text.
void writeEightDigits(char* out, uint32_t magnitude, size_t count) {
    const uint32_t high = magnitude / 10000;
    const uint32_t low = magnitude % 10000;
    const uint64_t text = digitPair(high / 100) | digitPair(high % 100) << 16 | digitPair(low / 100) << 32 |
                          digitPair(low % 100) << 48;
    storeText(out, text >> (8 * (8 - count)));
}

// Writes the digits of `magnitude` at `out` (room for 20 characters, of
// which those after the digits may be overwritten) and returns their count.
size_t writeDigits(char* out, uint64_t magnitude) {
    const size_t count = decimalDigitCount(magnitude);
    // Nearly every number (a label, an offset, an operand) has at most
    // eight digits.
    if (magnitude < 100000000u) {
        writeEightDigits(out, static_cast<uint32_t>(magnitude), count);
    } else {
        writeDigitsBefore(out + count, magnitude);
    }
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

char* writeUnsignedDigits(char* out, uint32_t n) { return out + writeDigits(out, n); }

TextWriter& TextWriter::appendNearLimit(std::string_view piece) { return append(piece); }

std::string decimalText(int64_t n) {
    char text[21];
    if (n < 0) return std::string(text, formatDecimal(n, text));
    text[0] = ' ';
    return std::string(text, 1 + formatDecimal(n, text + 1));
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
