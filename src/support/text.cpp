#include "support/text.h"

namespace sbc {

size_t formatDecimal(int64_t n, char* out) {
    // The magnitude as unsigned, so that the most negative number has one too.
    uint64_t magnitude = n < 0 ? 0u - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    char digits[20];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    size_t length = 0;
    if (n < 0) out[length++] = '-';
    for (const char* d = first; d != digits + sizeof digits; ++d) out[length++] = *d;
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
