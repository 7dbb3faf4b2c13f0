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

}  // namespace

size_t formatDecimal(int64_t n, char* out) {
    // The magnitude as unsigned, so that the most negative number has one too.
    uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    // The digits from the last one back into `digits`, then forward to `out`.
    std::array<char, 20> digits{};
    size_t first = digits.size();
    while (magnitude >= 100) {
        const size_t pair = 2 * static_cast<size_t>(magnitude % 100);
        magnitude /= 100;
        digits[--first] = DIGIT_PAIRS[pair + 1];
        digits[--first] = DIGIT_PAIRS[pair];
    }
    if (magnitude >= 10) {
        const size_t pair = 2 * static_cast<size_t>(magnitude);
        digits[--first] = DIGIT_PAIRS[pair + 1];
        digits[--first] = DIGIT_PAIRS[pair];
    } else {
        digits[--first] = static_cast<char>('0' + magnitude);
    }
    for (size_t i = first; i < digits.size(); ++i) out[length++] = digits[i];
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
