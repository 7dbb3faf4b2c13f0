#include "lexer/reader.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>

#include "error/diagnostics.h"
#include "support/stage_times.h"
#include "support/text.h"
#include "symbols/vocabulary.h"

namespace sbc {


// The reader's two buffers live beside its state, not in it: a fresh
// compilation resets the state by assignment, and a temporary of that size
// on the stack could not grow where memory is short.
namespace {

// How many characters takeGroups looks at together.
constexpr size_t GROUP_SIZE = 16;
static_assert(SOURCE_BUFFER_SIZE + GROUP_SIZE <= MAX_STATEMENT_LENGTH + 1);
// A line that starts in the source buffer and ends in it keeps within its limit.
static_assert(SOURCE_BUFFER_SIZE <= MAX_LINE_LENGTH);

// The part of the source file read last, in its first `reader.file.length`
// characters; the one after them is always a Ctrl-Z, put there as each part
// is read, so that readPlainPiece scans to a stopping character without
// testing for the buffer's end at every one. A group of characters may
// start at that Ctrl-Z at the latest, hence the room for a group after it.
std::array<char, SOURCE_BUFFER_SIZE + GROUP_SIZE> sourceBuffer{};
// The reader's two statement buffers. The next statement is gathered in
// buffer reader.gatheringBuffer: tabs already blanks, letters in upper case;
// room for a final "_" more. The current statement stays in the other one,
// where diagnostics show it while the next one is read, until the gathered
// one takes its place where it stands. A piece taken by readPlainPiece, never
// longer than the source buffer, leaves room for the group written past its
// end.
constexpr size_t STATEMENT_BUFFER_SIZE = MAX_STATEMENT_LENGTH + 1;
std::array<std::array<char, STATEMENT_BUFFER_SIZE>, 2> statementBuffers{};

constexpr char END_OF_FILE_CHARACTER = 26;  // Ctrl-Z ends a text file, as on DOS
constexpr std::string_view REMARK_START = "REM ";

// How a piece of a physical line ended.
enum class PieceEnd : uint8_t {
    LINE_END,   // at the end of the line (or of the source); a remark is skipped
    SEPARATOR,  // at a ":" outside quotes; the line goes on with the next piece
};

// The buffer the next statement is gathered in.
char* gatheringBuffer() { return statementBuffers[reader.gatheringBuffer].data(); }

constexpr char upperCaseLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// True while the text being gathered lies between quotes in the extended
// dialect: its letters keep their case.
bool keepsCase() { return vocabulary.extended && reader.gathered.quotes % 2 != 0; }

// A source that cannot be read is no shorter program: the run fails.
[[noreturn]] void readFailed(int error) {
    reader.file.ended = true;
    reportFileError(concat("Error reading ", reader.file.name), error);
}

// Reads the next part of the file into the buffer; false at its end.
bool fillBuffer() {
    SourceFile& source = reader.file;
    if (source.ended || source.file == nullptr) return false;
    errno = 0;
    source.length = std::fread(sourceBuffer.data(), 1, SOURCE_BUFFER_SIZE, source.file);
    source.position = 0;
    sourceBuffer[source.length] = END_OF_FILE_CHARACTER;
    if (source.length == 0 && std::ferror(source.file) != 0) readFailed(errno);
    if (source.length == 0) source.ended = true;
    return source.length != 0;
}

// The next character of the source, not taken, or EOF.
int peekCharacter() {
    SourceFile& source = reader.file;
    if (source.ended) return EOF;
    if (source.position == source.length && !fillBuffer()) return EOF;
    const char c = sourceBuffer[source.position];
    if (c == END_OF_FILE_CHARACTER) {
        source.ended = true;
        return EOF;
    }
    return static_cast<unsigned char>(c);
}

bool sourceAtEnd() { return peekCharacter() == EOF; }

// Takes the line end at the current position, if there is one: CR LF, LF
// and a lone CR all end a line. True when the line has ended here.
bool takeLineEnd() {
    const int c = peekCharacter();
    if (c == EOF) return true;
    if (c != '\n' && c != '\r') return false;
    ++reader.file.position;
    if (c == '\r' && peekCharacter() == '\n') ++reader.file.position;
    return true;
}

// Skips a remark: the rest of the physical line, whatever its length, is
// passed over in the buffer without being kept or counted.
void skipRestOfLine() {
    SourceFile& source = reader.file;
    for (;;) {
        if (peekCharacter() == EOF) return;
        const char* begin = sourceBuffer.data() + source.position;
        const char* end = sourceBuffer.data() + source.length;
        const char* stop = std::find_if(begin, end, [](char c) {
            return c == '\n' || c == '\r' || c == END_OF_FILE_CHARACTER;
        });
        source.position += static_cast<size_t>(stop - begin);
        if (stop != end) break;
    }
    takeLineEnd();
}

void startLine() {
    if (sourcePosition.lineNumber < std::numeric_limits<int32_t>::max()) ++sourcePosition.lineNumber;
    reader.lineLength = 0;
}

[[noreturn]] void lineTooLong() { reportError("Line too long: more than 65535 characters."); }

[[noreturn]] void statementTooLong() { reportError("Statement too long: more than 65535 characters."); }

// Keeps a character read for the statement. Blanks are held back until a
// further character follows them, so the text kept never ends in blanks
// read from this piece, and it never starts with one. Past the limit there
// is room for one more character only: a final "_", dropped at the piece's
// end. Beyond that nothing is kept, and the statement is too long once the
// piece has ended, unless its line turns out to be too long first.
void keepCharacter(char c) {
    GatheredText& gathered = reader.gathered;
    if (c == ' ') {
        if (gathered.length > 0) ++gathered.heldBlanks;
        return;
    }
    if (gathered.length + gathered.heldBlanks >= STATEMENT_BUFFER_SIZE) {
        gathered.overflowed = true;
        return;
    }
    // The first character kept starts the text's first piece.
    if (gathered.length == 0) reader.origins.assign(1, {0, sourcePosition.lineNumber, static_cast<int32_t>(reader.lineLength)});
    char* const text = gatheringBuffer();
    std::fill_n(text + gathered.length, gathered.heldBlanks, ' ');
    gathered.length += gathered.heldBlanks;
    gathered.heldBlanks = 0;
    text[gathered.length++] = keepsCase() ? c : upperCaseLetter(c);
}

// What takeOrdinaryRun keeps of each character, by character code: the line
// ends, Ctrl-Z, the quote, the apostrophe and the colon need a decision of
// scanPiece and stop the run; a tab is kept as a blank, a letter in upper
// case, and every other character as it stands.
constexpr int16_t RUN_STOP = -1;
constexpr std::array<int16_t, 256> RUN_CHARACTER = [] {
    std::array<int16_t, 256> table{};
    for (size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<unsigned char>(upperCaseLetter(static_cast<char>(static_cast<unsigned char>(i))));
    }
    table['\t'] = ' ';
    for (char c : {'\n', '\r', END_OF_FILE_CHARACTER, '"', '\'', ':'}) table[static_cast<unsigned char>(c)] = RUN_STOP;
    return table;
}();

// The same for the text between quotes in the extended dialect, where a
// string keeps its letters as they stand.
constexpr std::array<int16_t, 256> QUOTED_RUN_CHARACTER = [] {
    std::array<int16_t, 256> table = RUN_CHARACTER;
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<size_t>(c)] = static_cast<int16_t>(c);
    return table;
}();

// Takes the ordinary characters from `next` on that find no room in the
// statement buffer, as keepCharacter would: blanks are held back, anything
// else overflows. Returns where the run stops.
const char* takePastRoom(const char* next, const char* end) {
    GatheredText& gathered = reader.gathered;
    for (; next != end; ++next) {
        const int16_t code = RUN_CHARACTER[static_cast<unsigned char>(*next)];
        if (code == RUN_STOP) break;
        if (code != ' ') {
            gathered.overflowed = true;
        } else if (gathered.length > 0) {
            ++gathered.heldBlanks;
        }
    }
    return next;
}

// Takes the run of ordinary characters that starts at the current position
// of the buffer, as keepCharacter takes them one by one (a tab as a blank),
// and counts them on the line; the line's limit is checked once for the run.
// The run is copied as it stands, blanks included, and the blanks at its
// end are then counted as held back.
void takeOrdinaryRun() {
    SourceFile& source = reader.file;
    if (source.ended) return;
    GatheredText& gathered = reader.gathered;
    const char* const begin = sourceBuffer.data() + source.position;
    const char* const end = sourceBuffer.data() + source.length;
    const char* next = begin;
    // A statement never starts with a blank.
    if (gathered.length == 0) {
        while (next != end && RUN_CHARACTER[static_cast<unsigned char>(*next)] == ' ') ++next;
    }
    const size_t at = gathered.length + gathered.heldBlanks;
    const auto firstColumn = static_cast<int32_t>(reader.lineLength + static_cast<size_t>(next - begin) + 1);
    if (at <= STATEMENT_BUFFER_SIZE) {
        // The blanks held back go before the run, which is copied as far
        // as there is room.
        char* const text = gatheringBuffer();
        std::fill_n(text + gathered.length, gathered.heldBlanks, ' ');
        const char* const limit = next + std::min(static_cast<size_t>(end - next), STATEMENT_BUFFER_SIZE - at);
        char* out = text + at;
        const std::array<int16_t, 256>& characters = keepsCase() ? QUOTED_RUN_CHARACTER : RUN_CHARACTER;
        for (; next != limit; ++next) {
            const int16_t code = characters[static_cast<unsigned char>(*next)];
            if (code == RUN_STOP) break;
            *out++ = static_cast<char>(code);
        }
        const auto copied = static_cast<size_t>(out - text);
        size_t kept = copied;
        while (kept > gathered.length && text[kept - 1] == ' ') --kept;
        // A run of blanks only adds to the blanks held back.
        if (kept > gathered.length) {
            // The first character kept starts the text's first piece.
            if (gathered.length == 0) reader.origins.assign(1, {0, sourcePosition.lineNumber, firstColumn});
            gathered.heldBlanks = copied - kept;
            gathered.length = kept;
        } else {
            gathered.heldBlanks += copied - at;
        }
    }
    next = takePastRoom(next, end);
    const auto taken = static_cast<size_t>(next - begin);
    source.position += taken;
    reader.lineLength += taken;
    if (reader.lineLength > MAX_LINE_LENGTH) lineTooLong();
}

// At the end of a piece: its line and the statement it went to must have
// kept within their limits.
void checkPieceLength() {
    if (reader.lineLength > MAX_LINE_LENGTH) lineTooLong();
    if (reader.gathered.overflowed) statementTooLong();
}

// True while the first characters of the joined text, the gathered ones and
// those of the new piece as they stand, could still be "REM ".
bool gatheredMayStartRemark() {
    const GatheredText& gathered = reader.gathered;
    const size_t n = std::min(gathered.length, REMARK_START.size());
    const char* const text = gatheringBuffer();
    for (size_t i = 0; i < n; ++i) {
        if (upperCaseLetter(text[i]) != REMARK_START[i]) return false;
    }
    return true;
}

// True when the next character of the line settles that the joined text
// starts no remark, and the character can go with a run: one that needs no
// decision of scanPiece and is not the one "REM " needs next (a tab counts
// as itself here, as in scanPiece). Almost every statement starts so; only
// while the text may still start a remark.
bool nextCharacterEndsRemark() {
    const int next = peekCharacter();
    if (next == EOF) return false;
    const char c = static_cast<char>(next);
    return RUN_CHARACTER[static_cast<unsigned char>(c)] != RUN_STOP &&
           upperCaseLetter(c) != REMARK_START[reader.gathered.length];
}

// The whole joined text is a comment: it is dropped with the rest of the line.
PieceEnd dropRemarkLine() {
    reader.gathered = {};
    reader.origins.clear();
    skipRestOfLine();
    return PieceEnd::LINE_END;
}

// Scans the next piece of the current physical line onto the gathered text:
// tabs become blanks, quotes are counted (the count goes on from the
// gathered text, so the joined text is never scanned twice), an apostrophe
// outside quotes starts a remark, a ":" outside quotes ends the piece, and a
// text that starts with "REM " is a comment as a whole. The characters of
// the line are counted as they are read, a remark's not; while the first
// ones may still start "REM " they are counted but not yet held against the
// limit.
PieceEnd scanPiece() {
    GatheredText& gathered = reader.gathered;
    const size_t pieceStart = gathered.length;
    bool mayBeRemark = gatheredMayStartRemark();
    if (mayBeRemark && gathered.length >= REMARK_START.size()) return dropRemarkLine();
    // The first character would be taken one by one only to find that no
    // remark starts; the run takes it as it would have been kept.
    if (mayBeRemark && nextCharacterEndsRemark()) mayBeRemark = false;
    for (;;) {
        // Once the text can no longer start a remark, the characters that
        // need no decision are taken a run at a time.
        if (!mayBeRemark) takeOrdinaryRun();
        const int next = peekCharacter();
        if (next == EOF || next == '\n' || next == '\r') {
            checkPieceLength();
            takeLineEnd();
            return PieceEnd::LINE_END;
        }
        ++reader.file.position;
        char c = static_cast<char>(next);
        if (mayBeRemark) {
            mayBeRemark = upperCaseLetter(c) == REMARK_START[gathered.length];
            if (mayBeRemark && gathered.length + 1 == REMARK_START.size()) {
                reader.lineLength -= gathered.length - pieceStart;
                return dropRemarkLine();
            }
        }
        const bool outsideQuotes = gathered.quotes % 2 == 0;
        if (c == '\'' && outsideQuotes) {
            checkPieceLength();
            skipRestOfLine();
            return PieceEnd::LINE_END;
        }
        if (++reader.lineLength > MAX_LINE_LENGTH && !mayBeRemark) lineTooLong();
        if (c == ':' && outsideQuotes) {
            checkPieceLength();
            return PieceEnd::SEPARATOR;
        }
        if (c == '"') ++gathered.quotes;
        if (c == '\t') c = ' ';
        keepCharacter(c);
    }
}

// The piece about to be scanned continues the gathered text. Past the
// pieces kept, one more marks where the origins stop being known, so that
// memory does not grow with the lines a statement is continued on.
void addContinuedPiece() {
    std::vector<TextOrigin>& origins = reader.origins;
    const auto offset = static_cast<int32_t>(reader.gathered.length);
    if (origins.size() < MAX_TEXT_ORIGINS) {
        origins.push_back({offset, sourcePosition.lineNumber, static_cast<int32_t>(reader.lineLength + 1)});
    } else if (origins.back().line != 0) {
        origins.push_back({offset, 0, 0});
    }
}

// The current line goes on after a ":" with no text before its end: then
// nothing is pending and the next piece is the next physical line.
bool restOfLineEmpty() { return takeLineEnd(); }

// The length of the gathered text without its trailing blanks, once its
// piece has ended; blanks held back from the piece are dropped.
size_t trimmedLength() {
    GatheredText& gathered = reader.gathered;
    gathered.heldBlanks = 0;
    size_t length = gathered.length;
    const char* const text = gatheringBuffer();
    while (length > 0 && text[length - 1] == ' ') --length;
    return length;
}

// The first `length` characters of the gathered text (upper case already)
// become the current statement where they stand, followed by a NUL, and the
// next statement is gathered in the other buffer. The buffer may hold more
// after the statement (blanks trimmed off its end, a group written past
// it, an earlier statement); the NUL, for which a statement of at most
// MAX_STATEMENT_LENGTH characters leaves room, is where a scan stops.
void takeGatheredText(size_t length) {
    char* const text = gatheringBuffer();
    text[length] = '\0';
    sourcePosition.currentStatement = std::string_view(text, length);
    reader.gatheringBuffer = static_cast<uint8_t>(1 - reader.gatheringBuffer);
    sourcePosition.statementLine = sourcePosition.lineNumber;
}

// The first `length` characters of the gathered text become the current
// statement; false when there are none. The origins change places rather
// than being copied: the reader's are set anew before the next statement
// is gathered.
bool takeStatement(size_t length) {
    if (length == 0) return false;
    takeGatheredText(length);
    sourcePosition.origins.swap(reader.origins);
    return true;
}

#if defined(__SSE2__)
// Takes the characters from `first[copied]` on to `text` a group at a
// time, as RUN_CHARACTER keeps them, as far as the first control character
// (the line ends, Ctrl-Z and the tab among them), quote, apostrophe or
// colon; returns where that one stands. Each group's sixteen characters
// are compared at once; those of the last group after the one it stops at
// are written to the text too, and are written over by what follows or
// lie beyond the text.
size_t takeGroups(const char* first, char* text, size_t copied) {
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i apostrophe = _mm_set1_epi8('\'');
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i letterA = _mm_set1_epi8('a');
    const __m128i lettersAfterA = _mm_set1_epi8('z' - 'a');
    const __m128i caseBit = _mm_set1_epi8('a' - 'A');
    for (;;) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + copied));
        // A byte is at most a bound, compared unsigned, where its minimum
        // with the bound is the byte itself: so the control characters
        // are found, and the letters by how far they stand after 'a'.
        __m128i stops = _mm_cmpeq_epi8(_mm_min_epu8(group, lastControl), group);
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(group, quote));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(group, apostrophe));
        stops = _mm_or_si128(stops, _mm_cmpeq_epi8(group, colon));
        const __m128i afterA = _mm_sub_epi8(group, letterA);
        const __m128i letters = _mm_cmpeq_epi8(_mm_min_epu8(afterA, lettersAfterA), afterA);
        const __m128i upperCase = _mm_xor_si128(group, _mm_and_si128(letters, caseBit));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(text + copied), upperCase);
        // Bit i of the mask is set where character i stops the groups;
        // the lowest one set is the first stop.
        const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(stops));
        if (mask != 0) return copied + static_cast<size_t>(std::countr_zero(mask));
        copied += GROUP_SIZE;
    }
}
#else
// Without instructions that compare a group of characters at once, the
// characters are left to readPlainPiece's loop, one by one.
size_t takeGroups(const char*, char*, size_t copied) { return copied; }
#endif

// What readPlainPiece made of the next piece of a line.
enum class PlainLine : uint8_t {
    STATEMENT,  // it held a statement, now the current one
    EMPTY,      // it held none (blanks or a remark only) and has been passed
    NOT_PLAIN,  // it is left to the general reader, nothing changed
};

// Where the line goes on after `from`, or its remark: the first line end
// or Ctrl-Z.
const char* lineEndFrom(const char* from) {
    while (*from != '\n' && *from != '\r' && *from != END_OF_FILE_CHARACTER) ++from;
    return from;
}

// How many characters end the line at `next`: 1 for a LF or a lone CR,
// 2 for CR LF, 0 when the end cannot be told from the buffer alone (a
// Ctrl-Z, or a CR whose next character is not in the buffer or is the
// Ctrl-Z that ends the source).
size_t lineEndLength(const char* next) {
    if (*next == '\n') [[likely]] {
        return 1;
    }
    if (*next != '\r' || next + 1 == sourceBuffer.data() + reader.file.length ||
        next[1] == END_OF_FILE_CHARACTER) {
        return 0;
    }
    return next[1] == '\n' ? 2 : 1;
}

// True when the line at `lineStart` is a remark as a whole: "REM " in
// its first characters, in either case (a tab after REM is no blank here).
// The four characters are compared at once: clearing bit 5 of R, E and M
// makes either case of each letter that letter (and no other character
// becomes it), and the blank is compared as it stands. The buffer has room
// for them after the Ctrl-Z that ends its characters.
bool startsRemark(const char* lineStart) {
    static_assert(REMARK_START.size() == sizeof(uint32_t));
    constexpr std::array<unsigned char, 4> CASE_MASK = {0xDF, 0xDF, 0xDF, 0xFF};
    uint32_t characters = 0;
    uint32_t caseMask = 0;
    uint32_t remark = 0;
    std::memcpy(&characters, lineStart, sizeof characters);
    std::memcpy(&caseMask, CASE_MASK.data(), sizeof caseMask);
    std::memcpy(&remark, REMARK_START.data(), sizeof remark);
    return (characters & caseMask) == remark;
}

// Passes the piece the reader stands at, which ends at `next` with
// `endLength` characters: its line end, or the ":" after it when
// `separator`. A piece that starts a line (not AFTER_SEPARATOR) starts it;
// `lineLength` characters of the line are counted so far.
template <bool AFTER_SEPARATOR>
void passPiece(const char* next, size_t endLength, size_t lineLength, bool separator) {
    if constexpr (!AFTER_SEPARATOR) startLine();
    reader.lineLength = lineLength;
    reader.restOfLine = separator;
    reader.file.position = static_cast<size_t>(next - sourceBuffer.data()) + endLength;
}

// Reads the next piece of a line in one pass (a whole line, or the part of
// it before or after a ":" outside quotes) when it lies whole in the
// source buffer and needs none of the general reader's decisions: an even
// number of quotes, no final "_", text before a ":" that ends it, an end
// that can be told from the buffer alone, and a line within its limit. It
// may end in a remark, or be one, or be blank. The statement it holds is
// the one the general reader would make of that piece. AFTER_SEPARATOR:
// the piece goes on after a ":" (reader.restOfLine), else it starts a line.
// Each form is kept out of line, as one function before it was: taken in
// line, both made readStatement's caller larger and slower.
template <bool AFTER_SEPARATOR>
[[gnu::noinline]] PlainLine readPlainPiece() {
    const SourceFile& source = reader.file;
    if (source.position >= source.length) return PlainLine::NOT_PLAIN;
    const char* const pieceStart = sourceBuffer.data() + source.position;
    // The characters of the line before the piece: those up to its ":".
    const size_t counted = AFTER_SEPARATOR ? reader.lineLength : 0;
    // The Ctrl-Z after the buffer's characters ends each of these scans.
    if (startsRemark(pieceStart)) {
        const char* const next = lineEndFrom(pieceStart + REMARK_START.size());
        const size_t lineEnd = lineEndLength(next);
        if (lineEnd == 0) return PlainLine::NOT_PLAIN;
        passPiece<AFTER_SEPARATOR>(next, lineEnd, counted, false);
        return PlainLine::EMPTY;
    }
    const char* first = pieceStart;
    while (RUN_CHARACTER[static_cast<unsigned char>(*first)] == ' ') ++first;
    const auto firstColumn = static_cast<int32_t>(counted + static_cast<size_t>(first - pieceStart) + 1);
    const std::array<int16_t, 256>& quotedCharacters = vocabulary.extended ? QUOTED_RUN_CHARACTER : RUN_CHARACTER;
    // The text keeps one character for each of the piece's from `first` on.
    char* const text = gatheringBuffer();
    size_t copied = 0;
    bool inQuotes = false;
    for (;;) {
        const std::array<int16_t, 256>& characters = inQuotes ? quotedCharacters : RUN_CHARACTER;
        // Outside quotes most characters are taken a group at a time; the
        // loop goes on from the one that stops the groups.
        if (!inQuotes) copied = takeGroups(first, text, copied);
        for (int16_t code = characters[static_cast<unsigned char>(first[copied])]; code != RUN_STOP;
             code = characters[static_cast<unsigned char>(first[copied])]) {
            text[copied++] = static_cast<char>(code);
        }
        // Between quotes a ":" and an apostrophe are kept as they stand.
        const char stop = first[copied];
        if (stop != '"' && !(inQuotes && (stop == ':' || stop == '\''))) break;
        if (stop == '"') inQuotes = !inQuotes;
        text[copied++] = stop;
    }
    const char* const stop = first + copied;
    // A ":" ends the piece and is counted on the line; an apostrophe
    // outside quotes starts a remark to the line's end.
    const bool separator = *stop == ':';
    const char* const next = *stop == '\'' ? lineEndFrom(stop + 1) : stop;
    const size_t endLength = separator ? 1 : lineEndLength(next);
    const size_t lineLength = counted + static_cast<size_t>(stop - pieceStart) + (separator ? 1 : 0);
    if (endLength == 0 || inQuotes) return PlainLine::NOT_PLAIN;
    // A line's first piece lies in the buffer, which is shorter than a line
    // may be; a later one may find the line too long.
    if (AFTER_SEPARATOR && lineLength > MAX_LINE_LENGTH) return PlainLine::NOT_PLAIN;
    size_t length = copied;
    while (length > 0 && text[length - 1] == ' ') --length;
    if (length > 0 && text[length - 1] == '_') return PlainLine::NOT_PLAIN;
    // An empty piece before a ":" is left to the general reader.
    if (length == 0 && separator) return PlainLine::NOT_PLAIN;

    passPiece<AFTER_SEPARATOR>(next, endLength, lineLength, separator);
    if (length == 0) return PlainLine::EMPTY;
    std::vector<TextOrigin>& origins = sourcePosition.origins;
    if (origins.size() == 1) {
        // The fields are set where they stand, one by one: an origin made
        // aside and copied was read back whole before its parts were stored.
        TextOrigin& only = origins.front();
        only.textOffset = 0;
        only.line = sourcePosition.lineNumber;
        only.column = firstColumn;
    } else {
        origins.assign(1, TextOrigin{0, sourcePosition.lineNumber, firstColumn});
    }
    takeGatheredText(length);
    return PlainLine::STATEMENT;
}

// Reads the next statement piece by piece, whatever its lines hold: the
// general reader, for the pieces readPlainPiece leaves to it. Kept out of
// readStatement, so that the one-pass path of almost every statement does
// not pay for the general reader's registers.
[[gnu::noinline]] void readGeneralStatement() {
    GatheredText& gathered = reader.gathered;
    bool continuation = false;
    for (;;) {
        // After a ":" the line goes on with the next piece, which after a
        // "_" before the ":" continues the gathered text exactly as a next
        // physical line would. Otherwise the next piece is the next line.
        if (reader.restOfLine && restOfLineEmpty()) reader.restOfLine = false;
        if (!reader.restOfLine) {
            if (sourceAtEnd()) {
                // A continuation still pending at the end of the file: the
                // text gathered so far is the last statement.
                reader.endOfSource = !(continuation && takeStatement(trimmedLength()));
                sourcePosition.sourceEnded = reader.endOfSource;
                gathered = {};
                reader.origins.clear();
                return;
            }
            startLine();
        }
        if (!continuation) {
            gathered = {};
            reader.origins.clear();
        } else if (gathered.length > 0) {
            // A continued text goes on with this piece, character for
            // character; one that is still empty starts where its first
            // character is kept.
            addContinuedPiece();
        }
        reader.restOfLine = scanPiece() == PieceEnd::SEPARATOR;
        if (gathered.quotes % 2 != 0) reportError("odd number of quotes in string");
        const size_t length = trimmedLength();
        continuation = length > 0 && gatheringBuffer()[length - 1] == '_';
        if (length > MAX_STATEMENT_LENGTH && !continuation) statementTooLong();
        if (continuation) {
            // The text up to the final "_" is gathered; the next piece is
            // scanned onto it.
            gathered.length = length - 1;
            continue;
        }
        if (takeStatement(length)) return;
    }
}

}  // namespace

void openSource(std::FILE* file, std::string name) {
    reader.file.file = file;
    reader.file.name = std::move(name);
    reader.file.position = reader.file.length = 0;
    reader.file.ended = false;
}

void closeSource() {
    if (reader.file.file != nullptr) std::fclose(reader.file.file);
    reader.file.file = nullptr;
}

void readStatement() {
    const StageScope stageScope(Stage::READ);
    // Pieces that hold no statement are passed on the way to one.
    for (;;) {
        const PlainLine line = reader.restOfLine ? readPlainPiece<true>() : readPlainPiece<false>();
        if (line == PlainLine::STATEMENT) return;
        if (line == PlainLine::NOT_PLAIN) break;
    }
    readGeneralStatement();
}

}  // namespace sbc
