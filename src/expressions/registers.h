// The registers of the target machine: their numbers, names and sizes, and
// the families of four that the allocator hands out. The general registers
// come in four families in the same order (ax bx cx dx, al bl cl dl,
// ah bh ch dh, eax ebx ecx edx), so the k-th member of each family shares
// bits with the k-th member of every other.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace sbc {

// A register number, or a request for any free register of one size.
enum class Register : int16_t {
    ANY_DWORD_REGISTER = -3,
    ANY_WORD_REGISTER = -2,
    ANY_BYTE_REGISTER = -1,
    REG_NONE = 0,
    REG_AX = 1, REG_BX = 2, REG_CX = 3, REG_DX = 4,
    REG_AL = 5, REG_BL = 6, REG_CL = 7, REG_DL = 8,
    REG_AH = 9, REG_BH = 10, REG_CH = 11, REG_DH = 12,
    REG_EAX = 13, REG_EBX = 14, REG_ECX = 15, REG_EDX = 16,
    REG_BP = 17, REG_SI = 18, REG_DI = 19, REG_SS = 20,
    REG_DS = 21, REG_ES = 22, REG_CS = 23, REG_IP = 24,
};
using enum Register;
constexpr int16_t REGISTER_COUNT = 24;
constexpr int16_t FAMILY_SIZE = 4;

enum class RegisterFamily : int16_t {
    NOT_GENERAL = 0,  // bp, si, di, the segment registers, ip, and no register
    WORD = 1,         // ax bx cx dx
    LOW_BYTE = 2,     // al bl cl dl
    HIGH_BYTE = 3,    // ah bh ch dh
    DWORD = 4,        // eax ebx ecx edx
};

constexpr int16_t registerNumber(Register r) { return static_cast<int16_t>(r); }
constexpr Register registerFromNumber(int32_t n) { return static_cast<Register>(n); }

// A register number of the machine (not a request, not REG_NONE).
constexpr bool isRegisterNumber(Register r) { return registerNumber(r) >= 1 && registerNumber(r) <= REGISTER_COUNT; }

constexpr RegisterFamily registerFamily(Register r) {
    const int16_t n = registerNumber(r);
    if (n < 1 || n > 4 * FAMILY_SIZE) return RegisterFamily::NOT_GENERAL;
    return static_cast<RegisterFamily>((n - 1) / FAMILY_SIZE + 1);
}
constexpr bool isWordRegister(Register r) { return registerFamily(r) == RegisterFamily::WORD; }
constexpr bool isLowByteRegister(Register r) { return registerFamily(r) == RegisterFamily::LOW_BYTE; }
constexpr bool isHighByteRegister(Register r) { return registerFamily(r) == RegisterFamily::HIGH_BYTE; }
constexpr bool isDwordRegister(Register r) { return registerFamily(r) == RegisterFamily::DWORD; }
constexpr bool isByteRegister(Register r) { return isLowByteRegister(r) || isHighByteRegister(r); }

// The position (0 to 3) of a general register within its family.
constexpr int16_t familyPosition(Register r) { return static_cast<int16_t>((registerNumber(r) - 1) % FAMILY_SIZE); }
// The register at `position` of `family`.
constexpr Register familyMember(RegisterFamily family, int16_t position) {
    return registerFromNumber((static_cast<int16_t>(family) - 1) * FAMILY_SIZE + position + 1);
}
constexpr Register firstOfFamily(RegisterFamily family) { return familyMember(family, 0); }
constexpr Register lastOfFamily(RegisterFamily family) { return familyMember(family, FAMILY_SIZE - 1); }

namespace detail {
struct RegisterEntry {
    std::string_view name;
    int16_t size;
};
constexpr std::array<RegisterEntry, REGISTER_COUNT + 1> REGISTERS{{
    {"", 0},
    {"ax", 2}, {"bx", 2}, {"cx", 2}, {"dx", 2},     {"al", 1}, {"bl", 1}, {"cl", 1}, {"dl", 1},
    {"ah", 1}, {"bh", 1}, {"ch", 1}, {"dh", 1},     {"eax", 4}, {"ebx", 4}, {"ecx", 4}, {"edx", 4},
    {"bp", 2}, {"si", 2}, {"di", 2}, {"ss", 2},     {"ds", 2}, {"es", 2}, {"cs", 2}, {"ip", 2},
}};
}  // namespace detail

// The name and the size in bytes of register `r`; "" and 0 for a request.
constexpr std::string_view registerName(Register r) {
    return isRegisterNumber(r) ? detail::REGISTERS[static_cast<size_t>(registerNumber(r))].name : std::string_view();
}
constexpr int16_t registerSize(Register r) {
    return isRegisterNumber(r) ? detail::REGISTERS[static_cast<size_t>(registerNumber(r))].size : int16_t{0};
}

}  // namespace sbc
