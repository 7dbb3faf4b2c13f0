#include "lexer/tokenizer.h"

#include "error/diagnostics.h"
#include "lexer/reader.h"
#include "support/enums.h"
#include "support/text.h"
#include "symbols/entities.h"
#include "symbols/vocabulary_ids.h"
#include "symtest/symbol_table.h"

namespace sbc {

TokenizerState tokenizer;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isUpperHexDigit(char c) { return isDigit(c) || (c >= 'A' && c <= 'F'); }

// The characters of DELIMITERS, looked up by character code.
constexpr std::array<bool, 256> DELIMITER_TABLE = [] {
    std::array<bool, 256> table{};
    for (char c : DELIMITERS) table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool isDelimiter(char c) { return DELIMITER_TABLE[static_cast<unsigned char>(c)]; }

}  // namespace

bool isKeywordToken(int32_t tokenNumber, KeywordId keyword) {
    const StatementToken& token = tokenAt(tokenNumber);
    return token.tokenClass == CLASS_KEYWORD && token.id == raw(keyword);
}

void tokenizeStatement() {
    // Only the records of the previous statement can be set: every later one
    // is still zero.
    for (int16_t i = 1; i <= tokenizer.count + 1 && i <= MAX_TOKENS + 1; ++i) {
        tokenizer.tokens[static_cast<size_t>(i)] = StatementToken{};
    }
    tokenizer.count = 0;
    const std::string& text = reader.currentStatement;
    const size_t length = text.size();
    size_t position = 0;
    int16_t n = 0;
    while (position < length) {
        // A delimiter is a word of its own; any other word runs up to the
        // next delimiter.
        size_t end = position + 1;
        if (!isDelimiter(text[position])) {
            while (end < length && !isDelimiter(text[end])) ++end;
        }
        const std::string_view word(text.data() + position, end - position);
        if (n == MAX_TOKENS) reportError("Statement too complex: more than 200 tokens.");
        ++n;
        StatementToken& token = tokenizer.tokens[static_cast<size_t>(n)];
        classifyWord(word, symbolTable.currentScope, token);
        token.textPosition = static_cast<int32_t>(position + 1);
        token.textLength = static_cast<int32_t>(word.size());
        tokenizer.count = n;
        position = end;
        while (position < length && text[position] == ' ') ++position;
    }
}

void classifyWord(std::string_view word, int16_t scope, StatementToken& token) {
    int16_t hash = hashName(word);
    for (int16_t level = scope; level >= 0; --level) {
        int16_t slot = findSymbol(word, level, hash);
        if (slot < 0) continue;
        const SymbolEntry& entry = symbolTable.slots[static_cast<size_t>(slot)];
        token.tokenClass = entry.symbolClass;
        token.id = entry.id;
        token.symbolSlot = slot;
        token.typeId = TYPE_NONE;
        token.value = 0;
        auto id = static_cast<size_t>(entry.id);
        if (entry.symbolClass == CLASS_VARIABLE) {
            token.typeId = entities.variables[id].typeId;
        } else if (entry.symbolClass == CLASS_FUNCTION) {
            token.typeId = entities.functions[id].returnType;
        } else if (entry.symbolClass == CLASS_CONSTANT) {
            token.typeId = entities.constants[id].typeId;
            if (token.typeId == TYPE_BYTE || token.typeId == TYPE_INTEGER || token.typeId == TYPE_LONG) {
                token.tokenClass = CLASS_LITERAL;
                token.value = entities.constants[id].value;
            }
        }
        return;
    }
    const TypeId kind = literalKind(word);
    if (kind != TYPE_NONE) {
        token.tokenClass = CLASS_LITERAL;
        token.typeId = kind;
        token.value = literalValue(word);
    } else {
        token.tokenClass = CLASS_UNKNOWN;
    }
}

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

std::string tokenText(int32_t tokenNumber) {
    const StatementToken& token = tokenAt(tokenNumber);
    if (token.textLength == 0) return {};
    return reader.currentStatement.substr(static_cast<size_t>(token.textPosition - 1), static_cast<size_t>(token.textLength));
}

void reclassifyUnknownTokens() {
    for (int16_t i = 1; i <= tokenizer.count; ++i) {
        StatementToken& token = tokenizer.tokens[static_cast<size_t>(i)];
        if (token.tokenClass == CLASS_UNKNOWN) classifyWord(tokenText(i), symbolTable.currentScope, token);
    }
}

}  // namespace sbc
