// Text and number helpers shared by every layer. They depend on nothing
// else in the compiler.
#pragma once

#include <array>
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
// (room for 20 characters) and returns how many were written. The room
// after them may be overwritten (see writeUnsignedDigits).
size_t formatDecimal(int64_t n, char* out);

// Writes the text of n that decimalText gives (a blank or a minus sign,
// then the digits) to `out` (room for 21 characters) and returns how many
// were written. The sign position is one character either way, so that
// it is chosen without a decision; the room after the digits may be
// overwritten, as in formatDecimal.
size_t formatSignedDecimal(int64_t n, char* out);

// Writes the digits of n to `out` and returns their end. `out` has room
// for 10 characters, and those after the digits may be overwritten: a
// number of up to eight digits is stored as one block of eight characters.
char* writeUnsignedDigits(char* out, uint32_t n);

// A number as the console shows it: a sign position (blank or "-"), the
// digits and one trailing blank.
std::string consoleNumber(int32_t n);

// Copies `text` to `out` and returns the end of the copy. The texts are
// short (an operand, a mnemonic, a name): a text of up to 16 characters is
// copied as two blocks of a fixed size that overlap in the middle (a text
// of 11 characters as characters 0 to 7 and 3 to 10), which takes fewer
// steps than a loop over the characters or a call of memcpy. It is inlined
// at every use, so that a text of known length takes one or two moves.
[[gnu::always_inline]] inline char* copyText(char* out, std::string_view text) {
    const char* in = text.data();
    size_t n = text.size();
    for (; n > 16; n -= 16, in += 16, out += 16) std::memcpy(out, in, 16);
    if (n >= 8) {
        std::memcpy(out, in, 8);
        std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(out, in, 4);
        std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(out, in, 2);
        std::memcpy(out + n - 2, in + n - 2, 2);
    } else if (n == 1) {
        *out = *in;
    }
    return out + n;
}

// A short text kept ready to be copied into lines, in a block of fixed
// size: the characters of the text, zeros after them to the end of the
// block, and the number of characters. A writer with room for the whole
// block copies it as one piece of known size and then counts only the
// text's characters (TextWriter::appendBlock), which takes no decision on
// the text's length. The operand texts that every line repeats are kept
// so: the register names, the data labels of the entities.
template <size_t Capacity>
struct BlockText {
    static_assert(Capacity < 256, "the length is kept in one byte");
    std::array<char, Capacity> chars{};  // the text, then zeros to the end of the block
    uint8_t size = 0;                    // characters of the text

    // `parts` joined; what goes beyond the block is dropped.
    template <typename... Parts>
    static constexpr BlockText of(const Parts&... parts) {
        BlockText text;
        (text.add(std::string_view(parts)), ...);
        return text;
    }
    constexpr std::string_view view() const { return std::string_view(chars.data(), size); }

private:
    constexpr void add(std::string_view part) {
        for (char c : part) {
            if (size == Capacity) return;
            chars[size++] = c;
        }
    }
};

// Writes a text piece by piece into a buffer that someone else owns, from
// `start` up to `limit`. What would go beyond the limit is dropped (the
// texts it is used for are bounded far below their buffers). The room
// after the text written so far is the writer's own: appendBlock and
// appendDigits may fill more of it than the text they add.
class TextWriter {
public:
    TextWriter(char* start, char* limit) : start_(start), out_(start), limit_(limit) {}
    // Inlined at every use, as copyText is.
    [[gnu::always_inline]] TextWriter& append(std::string_view piece) {
        const auto room = static_cast<size_t>(limit_ - out_);
        out_ = copyText(out_, piece.size() <= room ? piece : piece.substr(0, room));
        return *this;
    }
    TextWriter& append(char c) {
        if (out_ != limit_) *out_++ = c;
        return *this;
    }
    // A block text: with room for its whole block, the block is copied
    // whole and the end moves by the text's length only.
    template <size_t Capacity>
    [[gnu::always_inline]] TextWriter& appendBlock(const BlockText<Capacity>& text) {
        if (static_cast<size_t>(limit_ - out_) < Capacity) return appendNearLimit(text.view());
        std::memcpy(out_, text.chars.data(), Capacity);
        out_ += text.size;
        return *this;
    }
    // The digits of n, after a minus sign when it is negative.
    TextWriter& appendDigits(int64_t n) {
        if (limit_ - out_ >= MAX_DECIMAL_LENGTH) {
            out_ += formatDecimal(n, out_);
            return *this;
        }
        char digits[MAX_DECIMAL_LENGTH];
        return append(std::string_view(digits, formatDecimal(n, digits)));
    }
    // The decimal text of n as decimalText writes it: a blank or a minus sign, then the digits.
    TextWriter& appendDecimal(int64_t n) {
        if (limit_ - out_ >= MAX_DECIMAL_LENGTH + 1) {
            out_ += formatSignedDecimal(n, out_);
            return *this;
        }
        char text[MAX_DECIMAL_LENGTH + 1];
        return append(std::string_view(text, formatSignedDecimal(n, text)));
    }
    // The text written so far.
    std::string_view view() const { return std::string_view(start_, static_cast<size_t>(out_ - start_)); }
    char* end() const { return out_; }

private:
    // append(piece) out of line, for the rare block that meets the limit:
    // the copy that append inlines would make every caller larger.
    TextWriter& appendNearLimit(std::string_view piece);
    // The longest text formatDecimal writes: a minus sign and 19 digits.
    static constexpr ptrdiff_t MAX_DECIMAL_LENGTH = 20;
    char* start_;  // the first character of the text
    char* out_;    // where the next character goes
    char* limit_;  // the end of the room
};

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

// A short text built in place, without allocating: an operand, a label.
// It holds up to `Capacity` characters; what goes beyond is dropped (the
// texts it is used for are bounded far below that).
template <size_t Capacity>
class FixedText {
public:
    FixedText() = default;
    // The parts joined, in order.
    template <typename... Parts>
    explicit FixedText(const Parts&... parts) {
        (append(std::string_view(parts)), ...);
    }
    FixedText& append(std::string_view part) {
        const size_t n = part.size() < Capacity - size_ ? part.size() : Capacity - size_;
        copyText(text_.data() + size_, part.substr(0, n));
        size_ += n;
        return *this;
    }
    FixedText& operator+=(std::string_view part) { return append(part); }
    // The decimal text of n as decimalText writes it: a blank or a minus sign, then the digits.
    FixedText& appendDecimal(int64_t n) {
        return write([n](TextWriter& out) { out.appendDecimal(n); });
    }
    // Lets `writeText` append to the text through a TextWriter.
    template <typename Writer>
    FixedText& write(Writer writeText) {
        TextWriter out(text_.data() + size_, text_.data() + Capacity);
        writeText(out);
        size_ = static_cast<size_t>(out.end() - text_.data());
        return *this;
    }
    std::string_view view() const { return std::string_view(text_.data(), size_); }
    operator std::string_view() const { return view(); }
    bool operator==(std::string_view other) const { return view() == other; }

private:
    std::array<char, Capacity> text_;  // characters 0 to size_ - 1 are the text
    size_t size_ = 0;                  // characters in the text
};

// The text of one operand of an instruction.
using OperandText = FixedText<128>;

// The text without its leading and trailing blanks (tabs are not blanks).
std::string trimBlanks(const std::string& text);

// ASCII case changes; every other character stays as it is.
std::string upperCase(std::string text);
std::string lowerCase(std::string text);

}  // namespace sbc
