// A fixed array of characters used as scratch space.
#pragma once

#include <cstddef>

namespace sbc {

// Its contents mean nothing until written, so a state struct that holds one
// is reset by assignment without clearing or copying it: a fresh
// compilation costs no time for its buffers, and pages never written take
// no memory.
template <size_t N>
class ScratchBuffer {
public:
    ScratchBuffer() {}
    ScratchBuffer(const ScratchBuffer&) {}
    ScratchBuffer& operator=(const ScratchBuffer&) { return *this; }

    char* data() { return characters_; }
    const char* data() const { return characters_; }
    static constexpr size_t size() { return N; }
    char& operator[](size_t i) { return characters_[i]; }
    char operator[](size_t i) const { return characters_[i]; }

private:
    char characters_[N];  // written before they are read
};

}  // namespace sbc
