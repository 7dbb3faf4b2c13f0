// The statement tokenizer: splits the current statement into words and
// classifies each one through the symbol table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace sbc {

constexpr int16_t MAX_TOKENS = 200;
constexpr std::string_view DELIMITERS = "+-*/()=><,. ";

struct StatementToken {
    int16_t tokenClass = 0;
    int16_t id = 0;
    int16_t typeId = 0;
    int32_t value = 0;
    int32_t textPosition = 0;  // from 1, in currentStatement
    int32_t textLength = 0;
    int16_t symbolSlot = 0;
};

// Tokens 1 to tokenCount; every record after the last token reads as zero.
extern std::array<StatementToken, MAX_TOKENS + 2> statementTokens;
extern int16_t tokenCount;

void tokenizeStatement();
void classifyWord(std::string_view word, int16_t scope, StatementToken& token);
int16_t literalKind(std::string_view word);
// The value a literal word stands for; reports one that does not fit 32 bits.
int32_t literalValue(std::string_view word);
std::string tokenText(int32_t tokenNumber);
void reclassifyUnknownTokens();
void validateName(std::string_view name);

// Token `tokenNumber`, or an all-zero token beyond the statement.
const StatementToken& tokenAt(int32_t tokenNumber);
// True when token `tokenNumber` is the keyword `keyword`.
bool isKeywordToken(int32_t tokenNumber, int16_t keyword);

void resetTokenizer();

}  // namespace sbc
