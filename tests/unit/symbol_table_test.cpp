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
    // 27 times 'Z': 45 * 27 * 28 = 34020, read as -31516; 31516 mod 263 = 219
    EXPECT_EQ(hashName(std::string(27, 'Z')), 219);
    // 40 times 'Z': 73800 wraps to 8264; 8264 mod 263 = 111
    EXPECT_EQ(hashName(std::string(40, 'Z')), 111);
    // character codes count as 0 to 255: 40 times code 255 sums to 209100,
    // which wraps to 12492; 12492 mod 263 = 131
    EXPECT_EQ(hashName(std::string(40, '\xff')), 131);
}

// The hash's remainder is taken by a multiplication; it must equal the
// remainder of a division for every sum and every size the table can have.
TEST_F(SymbolTableTest, RemainderBySizeIsExactForEverySixteenBitNumber) {
    for (int32_t requested : {1, 10, 15, 20, 50, 100, 150, 200, 300, 400}) {
        sizeSymbolTable(requested);
        const auto size = static_cast<uint32_t>(symbolTable.size);
        for (uint32_t n = 0; n <= 0xFFFFu; ++n) {
            ASSERT_EQ(remainderBySize(n), static_cast<int32_t>(n % size)) << n << " by " << size;
        }
    }
}

TEST_F(SymbolTableTest, BuiltInVocabularyIsEntered) {
    EXPECT_EQ(symbolTable.count, 58);
    EXPECT_EQ(symbolTable.slots[0].inUse, -1);  // the empty keyword
    EXPECT_EQ(symbolTable.slots[0].id, 31);
    const SymbolSlot sub = findSymbol("SUB", 0, hashName("SUB"));
    EXPECT_EQ(sub, SymbolSlot{38});  // entered after REM, two steps along the probe path
    struct Case {
        const char* name;
        SymbolClass symbolClass;
        int16_t id;
    } cases[] = {{"STOP", CLASS_KEYWORD, 30}, {"STRING", CLASS_TYPE, 6}, {"MOD", CLASS_OPERATOR, 4},
                 {"(", CLASS_KEYWORD, 18},    {" NEG", CLASS_OPERATOR, 1}, {"pass", CLASS_OPERATOR, 18}};
    for (const Case& c : cases) {
        const SymbolSlot slot = findSymbol(c.name, 0, hashName(c.name));
        ASSERT_NE(slot, NO_SYMBOL) << c.name;
        EXPECT_EQ(symbolEntry(slot).symbolClass, c.symbolClass) << c.name;
        EXPECT_EQ(symbolEntry(slot).id, c.id) << c.name;
    }
    EXPECT_EQ(findSymbol("NEG", 0, hashName("NEG")), NO_SYMBOL);
    EXPECT_EQ(findSymbol("PASS", 0, hashName("PASS")), NO_SYMBOL);
}

TEST_F(SymbolTableTest, ScopesAndDeletion) {
    const SymbolSlot global = insertSymbol("X", 0, CLASS_VARIABLE, 1);
    const SymbolSlot local = insertSymbol("X", 1, CLASS_VARIABLE, 2);
    EXPECT_NE(global, local);
    EXPECT_EQ(findSymbol("X", 1, hashName("X")), local);
    EXPECT_EQ(findSymbol("X", 0, hashName("X")), global);
    deleteSymbol(local);
    EXPECT_EQ(findSymbol("X", 1, hashName("X")), NO_SYMBOL);
    EXPECT_EQ(symbolName(global), "X");
}

// One walk of the probe sequence serves every scope: the name of the
// highest scope wins wherever it stands along the sequence, and a scope
// below 0 sees nothing.
TEST_F(SymbolTableTest, VisibleSymbolIsTheInnermost) {
    const SymbolSlot globalFirst = insertSymbol("X", 0, CLASS_VARIABLE, 1);
    const SymbolSlot localAfter = insertSymbol("X", 1, CLASS_VARIABLE, 2);
    const SymbolSlot localFirst = insertSymbol("Y", 1, CLASS_VARIABLE, 3);
    const SymbolSlot globalAfter = insertSymbol("Y", 0, CLASS_VARIABLE, 4);
    const SymbolSlot onlyLocal = insertSymbol("Z", 1, CLASS_VARIABLE, 5);
    const struct {
        const char* name;
        int16_t scope;
        SymbolSlot found;
    } cases[] = {
        {"X", 1, localAfter}, {"X", 0, globalFirst}, {"Y", 1, localFirst}, {"Y", 0, globalAfter},
        {"Z", 1, onlyLocal},  {"Z", 0, NO_SYMBOL},   {"SUB", 1, findSymbol("SUB", 0, hashName("SUB"))},
        {"X", -1, NO_SYMBOL}, {"W", 1, NO_SYMBOL},
    };
    for (const auto& c : cases) EXPECT_EQ(findVisibleSymbol(nameKey(c.name), c.scope), c.found) << c.name << c.scope;
}

// A lookup compares the last eight characters as one number: names that
// differ before them, or only in their length, must still be told apart.
TEST_F(SymbolTableTest, NamesAgreeingInTheirLastEightCharacters) {
    const std::string tooLong = std::string(39, 'Q') + "ABCDEFGHIJ";  // kept cut to 40 characters
    const std::string names[] = {"ABCDEFGHIJ", "XBCDEFGHIJ", "BCDEFGHIJ", "CDEFGHIJ", tooLong};
    for (int16_t i = 0; i < 5; ++i) insertSymbol(names[i], 0, CLASS_VARIABLE, static_cast<int16_t>(i + 1));
    for (int16_t i = 0; i < 5; ++i) {
        const SymbolSlot slot = findVisibleSymbol(nameKey(names[i]), 0);
        // A name past 40 characters is kept cut, and no word finds it.
        if (names[i].size() > SYMBOL_NAME_LENGTH) {
            EXPECT_EQ(slot, NO_SYMBOL);
            continue;
        }
        ASSERT_NE(slot, NO_SYMBOL) << names[i];
        EXPECT_EQ(symbolEntry(slot).id, i + 1) << names[i];
    }
    EXPECT_EQ(findVisibleSymbol(nameKey("BCDEFGHIJJ"), 0), NO_SYMBOL);
}

// Lookups of short words are remembered; every change of the table that
// can change an answer must be seen, by findVisibleSymbol and by the
// answer recentLookup gives before it, with the reading of the symbol it
// found. "AD", "CC" and "EB" share one probe sequence (their sums are 201).
TEST_F(SymbolTableTest, RememberedLookupsFollowTheTable) {
    auto visible = [](const char* name, int16_t scope) {
        const NameKey key = nameKey(name);
        const RememberedLookup* recent = recentLookup(key, lookupScope(scope));
        const SymbolSlot found = findVisibleSymbol(key, scope);
        if (recent != nullptr) {
            EXPECT_EQ(recent->found, found) << name << " from " << scope;
            EXPECT_EQ(recent->reading.id, symbolReading(found).id) << name << " from " << scope;
        }
        return found;
    };
    ASSERT_EQ(hashName("AD"), hashName("CC"));
    ASSERT_EQ(hashName("AD"), hashName("EB"));
    EXPECT_EQ(visible("AD", 0), NO_SYMBOL);
    const SymbolSlot ad = insertSymbol("AD", 0, CLASS_VARIABLE, 1);
    EXPECT_EQ(visible("AD", 0), ad);  // the free slot it stopped at is taken
    // "CC" stops at the next free slot; "EB" takes it, and "CC" comes after.
    EXPECT_EQ(visible("CC", 0), NO_SYMBOL);
    insertSymbol("EB", 0, CLASS_VARIABLE, 2);
    const SymbolSlot cc = insertSymbol("CC", 0, CLASS_VARIABLE, 3);
    EXPECT_EQ(visible("CC", 0), cc);
    // A local name of the same word, seen from both scopes.
    EXPECT_EQ(visible("AD", 1), ad);
    const SymbolSlot localAd = insertSymbol("AD", 1, CLASS_VARIABLE, 4);
    EXPECT_EQ(visible("AD", 1), localAd);
    EXPECT_EQ(visible("AD", 0), ad);
    // A removal frees the slot without a mark, so every walk ends there
    // and the names after it are found no more. The compiler removes names
    // only when a procedure ends, all those of its scope at once, and no
    // name entered after them outlives them; the remembered lookups must
    // follow the table all the same.
    deleteSymbol(ad);
    EXPECT_EQ(visible("CC", 0), NO_SYMBOL);
    EXPECT_EQ(visible("AD", 1), NO_SYMBOL);
    EXPECT_EQ(visible("AD", 0), NO_SYMBOL);
    // A word longer than a tail is never remembered.
    const SymbolSlot longName = insertSymbol("ABCDEFGHIJ", 0, CLASS_VARIABLE, 5);
    EXPECT_EQ(visible("ABCDEFGHIJ", 0), longName);
    EXPECT_EQ(recentLookup(nameKey("ABCDEFGHIJ"), lookupScope(0)), nullptr);
}

}  // namespace
}  // namespace sbc
