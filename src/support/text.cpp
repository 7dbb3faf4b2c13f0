#include "support/text.h"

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

}  // namespace

size_t formatDecimal(int64_t n, char* out) {
    // The magnitude as unsigned, so that the most negative number has one too.
    uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    size_t digits = 1;
    while (digits < POWERS_OF_TEN.size() && magnitude >= POWERS_OF_TEN[digits]) ++digits;
    length += digits;
    // The digits from the last one back, two at a time.
    char* p = out + length;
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
    return length;
}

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
