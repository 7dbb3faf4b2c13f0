// The source reader: turns the physical lines of the source file into
// logical statements, one per call. It keeps the line number and the current
// statement of the source position (error/diagnostics.h), which every
// diagnostic shows.
//
// The reader never holds more than the current statement and the next one:
// it scans the source as it reads it, straight into one of two fixed
// buffers, and skips a remark without keeping it. The current statement is
// the other buffer's text, which stays as it is until the next statement
// has been read. A physical line and a statement gathered from continued
// lines are therefore limited in length, and memory does not depend on the
// source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "error/diagnostics.h"


namespace sbc {

// Characters of one physical line, not counting a remark or the line end.
constexpr size_t MAX_LINE_LENGTH = 65535;
// Characters of one statement gathered from continued lines.
constexpr size_t MAX_STATEMENT_LENGTH = 65535;

// Pieces of one statement whose place in the source is kept; the
// characters of later ones have no column in messages.
constexpr size_t MAX_TEXT_ORIGINS = 32;

// The source file and the buffer through which it is read.
constexpr size_t SOURCE_BUFFER_SIZE = 1 << 14;
struct SourceFile {
    std::FILE* file = nullptr;                       // owned by the reader while open
    std::string name;                                // the name as opened, for file errors
    size_t position = 0;                             // next character in the source buffer
    size_t length = 0;                               // characters in the source buffer
    bool ended = false;                              // end of file (or Ctrl-Z) reached
};

// The statement being gathered, before it becomes the current statement;
// its characters are in the reader's statement buffer.
struct GatheredText {
    size_t length = 0;        // characters in the statement buffer
    size_t heldBlanks = 0;    // blanks read after the last character kept, not yet kept
    int32_t quotes = 0;       // quotes in the statement buffer, counted as scanned
    bool overflowed = false;  // more characters came than the statement buffer has room for
};

struct ReaderState {
    GatheredText gathered;         // the next statement as far as it has been read
    std::vector<TextOrigin> origins;  // where the pieces of the gathered text stand in the source
    size_t lineLength = 0;         // characters of the current physical line read so far
    bool restOfLine = false;       // the current line goes on after a ":" (text pending)
    bool endOfSource = false;      // no statement is left
    uint8_t gatheringBuffer = 0;   // which of the two statement buffers (reader.cpp) the next statement is gathered in
    SourceFile file;               // the source being read
};
// Part of the compilation state (driver/compilation.h).
extern ReaderState& reader;

// The reader owns `file` from here on and closes it in closeSource.
void openSource(std::FILE* file, std::string name);
void closeSource();

// Replaces sourcePosition.currentStatement with the next statement, or sets
// reader.endOfSource. The statement's text is followed by a NUL (which is
// not part of it). The text of the statement it replaces stays valid until
// then.
void readStatement();

}  // namespace sbc
