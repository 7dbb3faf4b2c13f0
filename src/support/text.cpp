#include "support/text.h"

#include <bit>

namespace sbc {

namespace {

// "00" to "99": the digits of a number are written two at a time.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> pairs{};
    for (size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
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
// last one stands just before `end`.
template <typename Unsigned>
void writeDigitsBefore(char* end, Unsigned magnitude) {
    char* p = end;
    while (magnitude >= 100) {
        const size_t pair = 2 * static_cast<size_t>(magnitude % 100);
        magnitude /= 100;
        *--p = DIGIT_PAIRS[pair + 1];
        *--p = DIGIT_PAIRS[pair];
    }
    if (magnitude >= 10) {
        const size_t pair = 2 * static_cast<size_t>(magnitude);
        *--p = DIGIT_PAIRS[pair + 1];
        *--p = DIGIT_PAIRS[pair];
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
}

}  // namespace

size_t formatDecimal(int64_t n, char* out) {
    // The magnitude as unsigned, so that the most negative number has one too.
    const uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    length += decimalDigitCount(magnitude);
    // Nearly every number (a label, an offset, an operand) fits 32 bits,
    // which divide by 100 in fewer steps.
    if (magnitude <= UINT32_MAX) {
        writeDigitsBefore(out + length, static_cast<uint32_t>(magnitude));
    } else {
        writeDigitsBefore(out + length, magnitude);
    }
    return length;
}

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
