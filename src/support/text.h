// Text and number helpers shared by every layer. They depend on nothing
// else in the compiler.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sbc {

// Decimal text of a number as the output shows it: a leading blank when the
// number is not negative, a minus sign when it is.
std::string decimalText(int64_t n);

// A number as the console shows it: a sign position (blank or "-"), the
// digits and one trailing blank.
std::string consoleNumber(int32_t n);

// The parts joined into one text. Texts are built by appending to one
// string rather than by "literal" + string, which some optimising compilers
// flag with false overlap warnings.
template <typename... Parts>
std::string concat(const Parts&... parts) {
    std::string text;
    (text.append(std::string_view(parts)), ...);
    return text;
}

// The text without its leading and trailing blanks (tabs are not blanks).
std::string trimBlanks(const std::string& text);

// ASCII case changes; every other character stays as it is.
std::string upperCase(std::string text);
std::string lowerCase(std::string text);

}  // namespace sbc
