#include "lexer/tokenizer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "error/diagnostics.h"
#include "support/enums.h"
#include "support/stage_times.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary.h"
#include "symbols/vocabulary_ids.h"
#include "symtest/symbol_table.h"

namespace sbc {


namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// What a character is to the tokenizer, at the start of a word and within
// one. Every kind from KIND_DELIMITER on ends the word before it.
enum CharacterKind : uint8_t {
    KIND_NAME,       // starts a name (or any other word), and goes on with one
    KIND_DIGIT,      // starts a number, and goes on with a name or number
    KIND_DELIMITER,  // a word of its own (DELIMITERS)
    KIND_STRING,     // the extended dialect's quote: starts a string
};

// The kind of each character, by character code, in the standard dialect.
constexpr std::array<CharacterKind, 256> CHARACTER_KINDS = [] {
    std::array<CharacterKind, 256> table{};
    for (char c = '0'; c <= '9'; ++c) table[static_cast<unsigned char>(c)] = KIND_DIGIT;
    for (char c : DELIMITERS) table[static_cast<unsigned char>(c)] = KIND_DELIMITER;
    return table;
}();

// The same with the extended dialect's ";", and its quote, which starts a
// string of its own.
constexpr std::array<CharacterKind, 256> EXTENDED_CHARACTER_KINDS = [] {
    std::array<CharacterKind, 256> table = CHARACTER_KINDS;
    table[static_cast<unsigned char>(';')] = KIND_DELIMITER;
    table[static_cast<unsigned char>('"')] = KIND_STRING;
    return table;
}();

// A delimiter that names a keyword or an operator ("(", "+") always finds
// the same symbol, in every scope: those symbols are entered before the
// program, are never removed, and no declaration can take their names. So
// it is looked up in the symbol table once only, here, and classifyDelimiter
// copies the classification from then on.
[[gnu::noinline]] void lookUpDelimiter(std::string_view word, StatementToken& token) {
    classifyWord(word, symbolTable.currentScope, token);
    if (token.tokenClass == CLASS_KEYWORD || token.tokenClass == CLASS_OPERATOR) {
        tokenizer.delimiters[static_cast<unsigned char>(word[0])] = token;
    }
}

// Classifies a delimiter, a word of one character.
inline void classifyDelimiter(std::string_view word, StatementToken& token) {
    const StatementToken& known = tokenizer.delimiters[static_cast<unsigned char>(word[0])];
    if (known.tokenClass == CLASS_NONE) {
        lookUpDelimiter(word, token);
        return;
    }
    token = known;
}

// The type of a decimal or hexadecimal number of value `value`: INTEGER,
// and in the extended dialect LONG for one that no INTEGER holds.
TypeId integerLiteralType(int32_t value) {
    if (vocabulary.extended && (value < INT16_MIN || value > INT16_MAX)) return TYPE_LONG;
    return TYPE_INTEGER;
}

// Fills in what a word that is no symbol stands for: every field of its
// token but the place of its text.
void setUnnamed(StatementToken& token, SymbolClass tokenClass, TypeId typeId, int32_t value) {
    token.tokenClass = tokenClass;
    token.id = 0;
    token.typeId = typeId;
    token.value = value;
    token.symbolSlot = SymbolSlot{};
}

// A word that is no symbol: a literal, or else unknown.
void classifyUnnamedWord(std::string_view word, StatementToken& token) {
    const TypeId kind = literalKind(word);
    if (kind == TYPE_NONE) {
        setUnnamed(token, CLASS_UNKNOWN, TYPE_NONE, 0);
        return;
    }
    const int32_t value = literalValue(word);
    setUnnamed(token, CLASS_LITERAL, kind == TYPE_INTEGER ? integerLiteralType(value) : kind, value);
}

// Fills in what a word that names the symbol in `slot`, of reading
// `reading` (symbolReading), stands for: every field of its token but the
// place of its text. Taken in line always: it is the work of most words,
// and a call would cost a good part of it.
[[gnu::always_inline]] inline void classifySymbol(SymbolSlot slot, const SymbolReading& reading, StatementToken& token) {
    token.tokenClass = reading.tokenClass;
    token.id = reading.id;
    token.typeId = static_cast<TypeId>(reading.typeId);
    token.value = reading.value;
    token.symbolSlot = slot;
    // A FUNCTION's type is set after its name is entered, and its record
    // may be taken again by a later one of the same number.
    if (reading.tokenClass == CLASS_FUNCTION) token.typeId = functionRecord(FunctionId{reading.id}).returnType;
}

// Classifies a word that does not start with a digit, as classifyKeyedWord.
void classifyNonNumber(const NameKey& key, int16_t scope, StatementToken& token);

// A word that starts with a digit, which no symbol does. One of digits only
// is a decimal number, read here in one pass, as literalValue would read it;
// any other goes the way of every literal.
void classifyNumber(std::string_view word, StatementToken& token) {
    // Once past the largest number the value is no longer added to: it
    // stays too large, and cannot overflow.
    uint64_t value = 0;
    for (char c : word) {
        if (!isDigit(c)) {
            classifyUnnamedWord(word, token);
            return;
        }
        if (value <= INT32_MAX) value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > INT32_MAX) reportError(std::string(word) + " : number too large");
    setUnnamed(token, CLASS_LITERAL, integerLiteralType(static_cast<int32_t>(value)), static_cast<int32_t>(value));
}

}  // namespace

bool isKeywordToken(TokenNumber token, KeywordId keyword) {
    const StatementToken& t = tokenAt(token);
    return t.tokenClass == CLASS_KEYWORD && t.id == raw(keyword);
}

void tokenizeStatement() {
    const StageScope stageScope(Stage::TOKENIZE);
    // Each token's record is filled in whole; the count of tokens is set,
    // and the records of the previous statement beyond the last token are
    // cleared, at the end. A statement reported on the way may have used
    // any record; nothing reads its tokens.
    const int16_t previous = tokenizer.usedRecords;
    tokenizer.usedRecords = MAX_TOKENS;
    tokenizer.count = 0;
    // The statement's text is followed by a NUL (readStatement), which
    // ends the skip of blanks after the last word.
    const char* const text = sourcePosition.currentStatement.data();
    const size_t length = sourcePosition.currentStatement.size();
    const std::array<CharacterKind, 256>& kinds = vocabulary.extended ? EXTENDED_CHARACTER_KINDS : CHARACTER_KINDS;
    // No name is entered or removed while a statement is tokenized: the
    // scope its words are looked up from holds for all of them.
    const LookupScope scope = lookupScope(symbolTable.currentScope);
    size_t position = 0;
    // The character at `position`, carried from the end of the word before
    // rather than read again, so that the next word's kind is known as soon
    // as the word before it ends.
    char first = text[0];
    // The records are walked by address: the next token's record, and the
    // one after the last a statement may fill. The count of tokens is
    // told from the walk's end, so no count is carried through the loop.
    StatementToken* const firstRecord = &tokenToChange(FIRST_TOKEN);
    StatementToken* const recordsEnd = firstRecord + MAX_TOKENS;
    StatementToken* nextRecord = firstRecord;
    while (position < length) {
        if (nextRecord == recordsEnd) reportError("Statement too complex: more than 200 tokens.");
        // Every path fills in the whole record.
        StatementToken& token = *nextRecord++;
        size_t end = position + 1;
        // The character at `end`, read as the word is scanned; `end` is
        // never past the NUL after the statement's text.
        char after = text[end];
        const CharacterKind kind = kinds[static_cast<unsigned char>(first)];
        if (kind == KIND_DELIMITER) {
            // A delimiter is a word of its own.
            classifyDelimiter(std::string_view(text + position, 1), token);
        } else if (kind == KIND_STRING) {
            // In the extended dialect a string runs to its closing quote,
            // blanks and delimiters included; the reader has made sure
            // that there is one.
            const size_t close = sourcePosition.currentStatement.find('"', position + 1);
            end = close == std::string::npos ? length : close + 1;
            after = text[end];
            classifyWord(std::string_view(text + position, end - position), symbolTable.currentScope, token);
        } else if (kind == KIND_DIGIT) {
            // A number runs up to the next delimiter too; it is not hashed.
            while (end < length && kinds[static_cast<unsigned char>(after)] < KIND_DELIMITER) after = text[++end];
            classifyNumber(std::string_view(text + position, end - position), token);
        } else {
            // Any other word runs up to the next delimiter; its tail is
            // packed as it is read.
            uint64_t tail = nameTailStep(0, first);
            while (end < length && kinds[static_cast<unsigned char>(after)] < KIND_DELIMITER) {
                tail = nameTailStep(tail, after);
                after = text[++end];
            }
            const NameKey key{std::string_view(text + position, end - position), tail};
            // Most words were looked up last of their place: their symbol
            // is classified here, and only any other word is looked up.
            const RememberedLookup* const recent = recentLookup(key, scope);
            if (recent != nullptr) {
                classifySymbol(recent->found, recent->reading, token);
            } else {
                classifyNonNumber(key, symbolTable.currentScope, token);
            }
        }
        token.textPosition = static_cast<int32_t>(position + 1);
        token.textLength = static_cast<int32_t>(end - position);
        // Words are mostly parted by one blank, so one is taken without a
        // jump: the character after `after` is read as well (the NUL
        // again at the statement's end), and chosen when `after` is a
        // blank. The NUL after the statement's text is no blank.
        const char second = text[end < length ? end + 1 : end];
        const bool blank = after == ' ';
        position = end + (blank ? size_t{1} : size_t{0});
        first = blank ? second : after;
        while (first == ' ') first = text[++position];
    }
    const auto n = static_cast<int16_t>(nextRecord - firstRecord);
    tokenizer.count = n;
    if (previous > n) {
        // A token of zeros is all zero bytes, so the records are cleared
        // as one run of bytes.
        static_assert(std::is_trivially_copyable_v<StatementToken>);
        std::memset(static_cast<void*>(&tokenizer.tokens[static_cast<size_t>(n) + 1]), 0,
                    static_cast<size_t>(previous - n) * sizeof(StatementToken));
    }
    tokenizer.usedRecords = n;
}

void classifyWord(std::string_view word, int16_t scope, StatementToken& token) {
    classifyKeyedWord(nameKey(word), scope, token);
}

void classifyKeyedWord(const NameKey& key, int16_t scope, StatementToken& token) {
    // No symbol starts with a digit (a name starts with a letter or "_", and
    // so does every word of the vocabulary): a number is not looked up.
    if (!key.name.empty() && isDigit(key.name[0])) {
        classifyUnnamedWord(key.name, token);
        return;
    }
    classifyNonNumber(key, scope, token);
}

namespace {

void classifyNonNumber(const NameKey& key, int16_t scope, StatementToken& token) {
    const SymbolSlot slot = findVisibleSymbol(key, scope);
    if (slot != NO_SYMBOL) {
        classifySymbol(slot, symbolReading(slot), token);
        return;
    }
    classifyUnnamedWord(key.name, token);
}

}  // namespace

TypeId literalKind(std::string_view word) {
    if (word.empty()) return TYPE_NONE;
    size_t i = 0;
    while (i < word.size() && isDigit(word[i])) ++i;
    if (i == word.size()) return TYPE_INTEGER;
    if (word[i] == '"' && word.back() == '"') return TYPE_STRING;
    if (word.size() > 2 && word.substr(0, 2) == "&H") {
        for (size_t k = 2; k < word.size(); ++k) {
            if (!isUpperHexDigit(word[k])) return TYPE_NONE;
        }
        return TYPE_INTEGER;
    }
    return TYPE_NONE;
}

int32_t literalValue(std::string_view word) {
    if (literalKind(word) != TYPE_INTEGER) return 0;
    uint64_t value = 0;
    if (word.substr(0, 2) == "&H") {
        for (char c : word.substr(2)) {
            value = value * 16 + static_cast<uint64_t>(isDigit(c) ? c - '0' : c - 'A' + 10);
            if (value > 0xFFFFFFFFu) reportError(std::string(word) + " : number too large");
        }
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    }
    for (char c : word) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > 2147483647u) reportError(std::string(word) + " : number too large");
    }
    return static_cast<int32_t>(value);
}

std::string tokenText(TokenNumber tokenNumber) {
    const StatementToken& token = tokenAt(tokenNumber);
    if (token.textLength == 0) return {};
    return std::string(sourcePosition.currentStatement.substr(static_cast<size_t>(token.textPosition - 1), static_cast<size_t>(token.textLength)));
}

void reclassifyUnknownTokens() {
    for (TokenNumber t = FIRST_TOKEN; t <= lastToken(); t = nextToken(t)) {
        StatementToken& token = tokenToChange(t);
        if (token.tokenClass == CLASS_UNKNOWN) classifyWord(tokenText(t), symbolTable.currentScope, token);
    }
}

void encloseTokens(TokenNumber first) {
    auto& tokens = tokenizer.tokens;
    const size_t at = tableIndex(first);
    const auto count = static_cast<size_t>(tokenizer.count);
    std::copy_backward(tokens.begin() + static_cast<std::ptrdiff_t>(at), tokens.begin() + static_cast<std::ptrdiff_t>(count + 1),
                       tokens.begin() + static_cast<std::ptrdiff_t>(count + 2));
    classifyDelimiter("(", tokens[at]);
    classifyDelimiter(")", tokens[count + 2]);
    for (size_t i : {at, count + 2}) {
        tokens[i].textPosition = 0;
        tokens[i].textLength = 0;
    }
    tokenizer.count = static_cast<int16_t>(count + 2);
    tokenizer.usedRecords = std::max(tokenizer.usedRecords, tokenizer.count);
}

}  // namespace sbc
