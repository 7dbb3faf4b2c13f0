// Operand texts, the register allocator over the sixteen general registers
// (which knows that ax, al, ah and eax overlap), and the temporary data area.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "symbols/vocabulary.h"

namespace sbc {

constexpr int16_t ANY_BYTE_REGISTER = -1;
constexpr int16_t ANY_WORD_REGISTER = -2;
constexpr int16_t ANY_DWORD_REGISTER = -3;

struct RegisterState {
    int16_t inUse = 0;        // -1 holds a value or is blocked by an overlapping one
    int16_t owner = 0;        // record whose value the register holds
    bool holdsValue = false;  // bound to a record (not only blocked)
};

extern std::array<RegisterState, REGISTER_COUNT + 1> registerStates;
extern int32_t tempNext;
extern int32_t tempHighWater;

void clearRegisterStates();
void setRegisterOwner(int16_t n, int16_t r);

std::string operandText(int16_t r);
std::string entityOperandText(bool fromEquation, int32_t index, int16_t kind, int16_t id);
std::string temporaryOperandText(int32_t offset, int32_t size);

// The registers a request may take, scanned in this order.
struct RegisterRange {
    int16_t first;
    int16_t last;
};
RegisterRange requestRange(int16_t request);

int16_t findFreeRegister(int16_t request);
int16_t claimRegister(int16_t request);
void bindRegister(int16_t n, int16_t r);
void releaseRegister(int16_t n);
int16_t loadIntoRegister(int16_t& request, int16_t r);
void spillToTemporary(int16_t r);

// The request for any free register of a value of `typeId` (BYTE, INTEGER
// or LONG); any other type is refused.
int16_t sizeRequest(int16_t typeId);
// The same by the size in bytes of the value.
int16_t sizeRequestForSize(int32_t sizeInBytes);

void resetOperands();

}  // namespace sbc
