// Text and number helpers shared by every layer. They depend on nothing
// else in the compiler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sbc {

// Decimal text of a number as the output shows it: a leading blank when the
// number is not negative, a minus sign when it is.
std::string decimalText(int64_t n);

// Writes the digits of n, after a minus sign when it is negative, to `out`
// (room for 20 characters) and returns how many were written.
size_t formatDecimal(int64_t n, char* out);

// A number as the console shows it: a sign position (blank or "-"), the
// digits and one trailing blank.
std::string consoleNumber(int32_t n);

// Copies `text` to `out` and returns the end of the copy.
inline char* copyText(char* out, std::string_view text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

// The parts joined into one text. Texts are built by appending to one
// string rather than by "literal" + string, which some optimising compilers
// flag with false overlap warnings.
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string text;
    // Room for the whole text first, so that it is never moved while it grows.
    text.reserve((std::string_view(parts).size() + ...));
    (text.append(std::string_view(parts)), ...);
    return text;
}

// The text without its leading and trailing blanks (tabs are not blanks).
std::string trimBlanks(const std::string& text);

// ASCII case changes; every other character stays as it is.
std::string upperCase(std::string text);
std::string lowerCase(std::string text);

}  // namespace sbc
