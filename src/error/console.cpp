#include "error/console.h"

#include <cstdio>

namespace sbc {

namespace {

// The stream of C a console writes to; none for a buffer.
std::FILE* streamOf(ConsoleTarget target) {
    switch (target) {
        case ConsoleTarget::STANDARD_OUTPUT: return stdout;
        case ConsoleTarget::STANDARD_ERROR: return stderr;
        case ConsoleTarget::BUFFER: break;
    }
    return nullptr;
}

}  // namespace

Console& Console::write(std::string_view text) {
    if (target_ == ConsoleTarget::BUFFER) {
        buffer_->append(text);
    } else if (!text.empty()) {
        // A console that cannot write has nowhere to tell it either.
        std::fwrite(text.data(), 1, text.size(), streamOf(target_));
    }
    return *this;
}

Console& Console::put(char c) {
    if (target_ == ConsoleTarget::BUFFER) {
        buffer_->push_back(c);
    } else {
        putc_unlocked(c, streamOf(target_));
    }
    return *this;
}

void Console::flush() {
    if (std::FILE* stream = streamOf(target_)) std::fflush(stream);
}

}  // namespace sbc
