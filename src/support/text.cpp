#include "support/text.h"

namespace sbc {

std::string decimalText(int64_t n) {
    std::string text(1, n < 0 ? '-' : ' ');
    text += std::to_string(n < 0 ? -n : n);
    return text;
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
