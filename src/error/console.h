// The console: where the compiler's messages go. It writes through C's
// standard streams, standard output or standard error, so that its text
// keeps its place among everything else written to them; the tests and the
// fuzz target have it append to a text in memory instead. It is made without
// the C++ streams, whose set-up (the standard stream objects and the locale)
// would be a good part of the time a small compilation takes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sbc {

// The three places a console can write to.
enum class ConsoleTarget : uint8_t {
    STANDARD_OUTPUT,  // C's stdout
    STANDARD_ERROR,   // C's stderr
    BUFFER,           // the end of a text in memory
};

class Console {
public:
    // Standard output, the console of a compilation as it starts. A
    // constant, so that the compilation state can be one (C's stdout is
    // not: the stream is named when text is written).
    constexpr Console() = default;
    // Appends to `buffer`, which must outlive every write.
    constexpr explicit Console(std::string& buffer) : target_(ConsoleTarget::BUFFER), buffer_(&buffer) {}
    static constexpr Console standardError() { return Console(ConsoleTarget::STANDARD_ERROR); }

    // Adds the text at the end of what the console has shown; a stream of C
    // keeps it in its buffer as it does any other text, until it is flushed.
    Console& write(std::string_view text);
    Console& operator<<(std::string_view text) { return write(text); }
    Console& operator<<(char c) { return put(c); }
    // One character: the line end a compilation writes after every formula
    // with a call or an array element goes this way, by the stream's own
    // quick path (this program has no other threads to lock it against).
    Console& put(char c);
    // Hands the text a stream of C still buffers to the system.
    void flush();

private:
    constexpr explicit Console(ConsoleTarget target) : target_(target) {}

    ConsoleTarget target_ = ConsoleTarget::STANDARD_OUTPUT;  // where the text goes
    std::string* buffer_ = nullptr;                          // the text of ConsoleTarget::BUFFER, else none
};

}  // namespace sbc
