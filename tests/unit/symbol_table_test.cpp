#include <gtest/gtest.h>

#include "driver/compiler.h"
#include "symtest/symbol_table.h"

namespace sbc {
namespace {

TEST(TableSize, FollowsTheSizingRule) {
    const std::pair<int32_t, int32_t> cases[] = {
        {1, 7},   {2, 7},   {3, 7},    {4, 7},    {5, 7},    {10, 19},  {15, 19},
        {20, 31}, {23, 31}, {50, 67},  {100, 131}, {150, 199}, {200, 263}, {300, 419}, {400, 523},
    };
    for (auto [requested, size] : cases) EXPECT_EQ(chooseTableSize(requested), size) << requested;
}

class SymbolTableTest : public ::testing::Test {
protected:
    void SetUp() override { setupCompilation(); }
};

TEST_F(SymbolTableTest, HashesBySumOfPositionTimesCode) {
    EXPECT_EQ(hashName(""), 0);
    EXPECT_EQ(hashName("SUB"), 188);
    EXPECT_EQ(hashName("REM"), 188);
    // 1*65 + 2*66 = 197
    EXPECT_EQ(hashName("AB"), 197);
}

TEST_F(SymbolTableTest, SumIsReadAsSigned16BitNumber) {
    // 40 times 'Z' (90): sum of k*90 for k=1..40 = 73800, modulo 65536 = 8264
    EXPECT_EQ(hashName(std::string(40, 'Z')), 8264 % 263);
    // 40 times a byte of code 255: 209100 mod 65536 = 12492
    EXPECT_EQ(hashName(std::string(40, '\xff')), 12492 % 263);
    // A sum in the upper half: 50000 reads as -15536, whose magnitude is hashed.
    std::string name;
    int sum = 0;
    while (sum + 200 <= 50000) {
        name += '\xC8';
        sum += static_cast<int>(name.size()) * 200;
        if (sum > 40000) break;
    }
    uint32_t s = 0;
    for (size_t i = 0; i < name.size(); ++i) s = (s + static_cast<uint32_t>(i + 1) * 200u) & 0xFFFFu;
    int32_t v = s >= 0x8000u ? static_cast<int32_t>(s) - 0x10000 : static_cast<int32_t>(s);
    EXPECT_EQ(hashName(name), (v < 0 ? -v : v) % 263);
}

TEST_F(SymbolTableTest, BuiltInVocabularyIsEntered) {
    EXPECT_EQ(symbolCount, 58);
    EXPECT_EQ(symbolTable[0].inUse, -1);  // the empty keyword
    EXPECT_EQ(symbolTable[0].id, 31);
    const int16_t sub = findSymbol("SUB", 0, hashName("SUB"));
    EXPECT_EQ(sub, 38);  // entered after REM, two steps along the probe path
    struct Case {
        const char* name;
        int16_t symbolClass;
        int16_t id;
    } cases[] = {{"STOP", CLASS_KEYWORD, 30}, {"STRING", CLASS_TYPE, 6}, {"MOD", CLASS_OPERATOR, 4},
                 {"(", CLASS_KEYWORD, 18},    {" NEG", CLASS_OPERATOR, 1}, {"pass", CLASS_OPERATOR, 18}};
    for (const Case& c : cases) {
        const int16_t slot = findSymbol(c.name, 0, hashName(c.name));
        ASSERT_GE(slot, 0) << c.name;
        EXPECT_EQ(symbolTable[static_cast<size_t>(slot)].symbolClass, c.symbolClass) << c.name;
        EXPECT_EQ(symbolTable[static_cast<size_t>(slot)].id, c.id) << c.name;
    }
    EXPECT_EQ(findSymbol("NEG", 0, hashName("NEG")), -1);
    EXPECT_EQ(findSymbol("PASS", 0, hashName("PASS")), -1);
}

TEST_F(SymbolTableTest, ScopesAndDeletion) {
    const int16_t global = insertSymbol("X", 0, CLASS_VARIABLE, 1);
    const int16_t local = insertSymbol("X", 1, CLASS_VARIABLE, 2);
    EXPECT_NE(global, local);
    EXPECT_EQ(findSymbol("X", 1, hashName("X")), local);
    EXPECT_EQ(findSymbol("X", 0, hashName("X")), global);
    deleteSymbol(local);
    EXPECT_EQ(findSymbol("X", 1, hashName("X")), -1);
    EXPECT_EQ(symbolName(global), "X");
}

}  // namespace
}  // namespace sbc
