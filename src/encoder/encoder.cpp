/*
 * Turns lines of 16-bit assembly text into the bytes of a DOS MZ executable. addText and addLine
 * collect lines; finish reads them twice, first filling the symbol tables, laying out data and
 * storing code lines as items, then encoding the items once the symbols are known. A branch gets
 * just a kind and a target there: a loop settles the branch sizes, and afterwards the branch
 * bytes, relocations and DGROUP's paragraph are written. Helpers refuse input by throwing a bare
 * reason, which finish turns into an EncodeError with the line. executableImage then puts the
 * header before the assembled code, stack and data.
 */
#include "encoder/encoder.h"

#include <array>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

namespace sbc {

EncodeError::EncodeError(int32_t line, const std::string& text, const std::string& why)
    : std::runtime_error("line " + std::to_string(line) + ": " + why + ": " + text), lineNumber(line) {}

namespace {

// Symbol names are stored and looked up in this form, which makes them case-insensitive. The cast
// to unsigned char is needed because toupper is undefined for negative char values.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Mnemonics, directives and register names are compared in this form. The length does not change,
// so a position found in the lowered copy is also valid in the original text; parse and finish
// rely on that.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs only. The result is a view into the same characters, so it must not
// outlive the string behind `s`.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A digit cannot start a name. That is how parse tells a number from a symbol, and why a
// hexadecimal number that begins with a letter needs a leading 0, as in 0FFh.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '@' || c == '?'; }
bool isNameChar(char c) { return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

// Thrown inside the assembler with the reason only; the line is added where
// the line is known.
struct Refused {
    std::string why;
};
// Leaves the helpers at any depth. The throw has to end up inside one of the two try blocks of
// finish, which add the line number and text.
[[noreturn]] void refuse(const std::string& why) { throw Refused{why}; }

struct Register {
    int size;    // 1, 2 or 4
    int number;  // the register field
};

// The position in the table is the encoding: the row gives the size and the column the register
// field, so the order must not change. "ch" is found in row 0, column 5, giving size 1 and number
// 5, the same number as bp and ebp have in their rows.
std::optional<Register> registerNamed(std::string_view name) {
    static const char* const names[3][8] = {{"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"},
                                            {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"},
                                            {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"}};
    const std::string low = lower(name);
    for (int s = 0; s < 3; ++s) {
        for (int n = 0; n < 8; ++n) {
            if (low == names[s][n]) return Register{s == 0 ? 1 : s == 1 ? 2 : 4, n};
        }
    }
    return std::nullopt;
}

// The condition field of a jcc or setcc mnemonic's suffix.
std::optional<int> conditionOf(std::string_view suffix) {
    // Synonyms share a number, as with "e" and "z". The number is added to the base opcode: 0x70
    // for a short jump, 0x80 after 0x0F for a near one, 0x90 after 0x0F for setcc. The std::less<>
    // comparator lets find take a string_view without building a string.
    static const std::map<std::string, int, std::less<>> table = {
        {"o", 0},   {"no", 1},  {"b", 2},   {"c", 2},   {"nae", 2}, {"ae", 3},  {"nb", 3},  {"nc", 3},
        {"e", 4},   {"z", 4},   {"ne", 5},  {"nz", 5},  {"be", 6},  {"na", 6},  {"a", 7},   {"nbe", 7},
        {"s", 8},   {"ns", 9},  {"p", 10},  {"pe", 10}, {"np", 11}, {"po", 11}, {"l", 12},  {"nge", 12},
        {"ge", 13}, {"nl", 13}, {"le", 14}, {"ng", 14}, {"g", 15},  {"nle", 15}};
    auto it = table.find(suffix);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

// TARGET is a code label and is accepted by branches only; encode refuses it for other
// instructions.
enum class Kind { REG, IMM, MEM, TARGET };

// What parse makes of one operand. `kind` decides which of the other fields mean something; the
// defaults describe the constant 0, so a plain number or an OFFSET only has to set `value`.
struct Operand {
    Kind kind = Kind::IMM;
    int size = 0;            // REG, MEM: 1, 2 or 4 (0: a memory operand of no stated size)
    int reg = 0;             // REG: the register field
    int64_t value = 0;       // IMM: the value; MEM: the displacement
    bool viaLabel = false;   // MEM: the displacement holds a data label's address
    unsigned bases = 0;      // MEM: BX, BP, SI, DI as bits 0 to 3
    bool far = false;        // TARGET: "far ptr"
    std::string target;      // TARGET: the code label, upper case
};

struct DataLabel {
    // Counted from the start of DGROUP, where the stack lies below the data, so the first data
    // byte has the offset stackSize, not 0.
    int64_t offset;
    // The element size, 1, 2 or 4, from db, dw or dd. It becomes the operand size when an
    // instruction names the label without a "ptr" size.
    int unit;
};

// One instruction or the start-up sequence. A branch keeps `bytes` empty until the last loop of
// finish, so its length must be asked of sizeOf there and not read from `bytes`. The start-up item
// has the branchKind -1.
struct CodeItem {
    int32_t lineNumber;
    std::string text;
    std::vector<uint8_t> bytes;     // fixed bytes, or the encoding for the current size of a branch
    int branchKind = 0;             // 0: fixed; 1 jmp, 2 jcc, 3 short-only (jcxz, loop), 4 near call, 5 far call
    int condition = 0;              // jcc: the condition; short-only: the opcode
    // Goes from false to true and is not set back, which is what makes the sizing loop in finish
    // come to an end.
    bool longForm = false;          // a branch that needs its near form
    std::string target;             // a branch's label
    // -1 means that nothing is relocated. The start-up uses 1, the operand of its first
    // instruction, and a far call uses 3, the word after the opcode and the offset.
    int relocation = -1;            // offset within the bytes of a segment word
    size_t address = 0;
};

// The symbols of one assembly and the expression parser that reads them. The first pass fills the
// tables while it already evaluates data and stack sizes, so those expressions see just the
// symbols defined so far; instructions are parsed later and see them all.
class Program {
public:
    // The expression is kept as text and evaluated at each use, so it may name an equate that is
    // defined further down, as long as that one exists when the value is needed.
    std::unordered_map<std::string, std::string> equates;  // upper-case name -> expression
    std::unordered_map<std::string, DataLabel> dataLabels;
    // An index and not an address, because addresses still move while branches grow. A label after
    // the last instruction holds items.size().
    std::unordered_map<std::string, size_t> codeLabels;    // -> index of the item after the label
    bool processor386 = false;

    // The value of a constant expression. Since it parses with `instruction` false, registers,
    // brackets and bare data labels are refused, while "offset name" is allowed, so a data item
    // can hold the address of an earlier one.
    int64_t evaluate(std::string_view text, int depth = 0) const {
        Operand op = parse(text, false, depth);
        if (op.kind != Kind::IMM) refuse("not a constant: " + std::string(text));
        return op.value;
    }

    // An operand; `instruction` allows registers, memory and labels.
    Operand parse(std::string_view text, bool instruction, int depth = 0) const {
        // Each equate used inside an equate adds one to the depth. An equate that refers to
        // itself, such as A equ A+1, reaches 21 and is refused here instead of recursing without
        // end.
        if (depth > 20) refuse("equates nested too deeply");
        text = trim(text);
        Operand op;
        // A copy of the whole operand: it still begins with "word ptr" after the loop below has
        // cut that from `text`, so the FAR PTR and OFFSET tests below do not match after a size.
        const std::string low = lower(text);
        int stated = 0;
        for (auto [word, size] : {std::pair{"byte ptr", 1}, {"word ptr", 2}, {"dword ptr", 4}}) {
            if (low.starts_with(word)) {
                stated = size;
                text = trim(text.substr(std::strlen(word)));
                break;
            }
        }
        if (instruction && low.starts_with("far ptr ")) {
            op.kind = Kind::TARGET;
            op.far = true;
            op.target = upper(trim(text.substr(8)));
            if (!codeLabels.contains(op.target)) refuse("no code label " + op.target);
            return op;
        }
        // The rest must be exactly one label. "offset buf+2" is looked up as the name BUF+2 and
        // refused.
        if (low.starts_with("offset ")) {
            const std::string name = upper(trim(text.substr(7)));
            auto it = dataLabels.find(name);
            if (it == dataLabels.end()) refuse("no data label " + name);
            // The kind stays IMM, so the address is encoded as an ordinary constant.
            op.value = it->second.offset;
            return op;
        }
        // Registers and code labels are tried only without a stated size. The register comes
        // first, but finish refuses a symbol with a register's name, so the two cannot compete.
        if (instruction && stated == 0) {
            if (auto r = registerNamed(text)) {
                op.kind = Kind::REG;
                op.size = r->size;
                op.reg = r->number;
                return op;
            }
            const std::string name = upper(text);
            if (codeLabels.contains(name)) {
                op.kind = Kind::TARGET;
                op.target = name;
                return op;
            }
        }
        bool bracket = false;
        if (!text.empty() && text.front() == '[') {
            // Brackets make a memory operand, which data values and equates cannot hold. A "[" on
            // its own is refused too, since its last character is not "]".
            if (!instruction || text.back() != ']') refuse("a memory operand out of place");
            bracket = true;
            text = text.substr(1, text.size() - 2);
        } else if (stated != 0) {
            refuse("a size without a memory operand");
        }
        // A sum of terms: numbers, equates, data labels, and inside brackets
        // the base and index registers.
        size_t i = 0;
        // Set once a data label has been added. It makes the operand a memory reference even
        // without brackets, and it blocks a second label, because the sum of two addresses is no
        // address.
        bool label = false;
        int64_t sum = 0;
        unsigned bases = 0;
        int labelUnit = 0;
        bool first = true;
        while (true) {
            while (i < text.size() && text[i] == ' ') ++i;
            int sign = 1;
            bool hadSign = false;
            // Takes a whole run of signs and blanks; each minus flips the sign, so 5--3 gives 8.
            // `hadSign` records that an operator was really there, without which "5 3" would pass
            // as a sum.
            while (i < text.size() && (text[i] == '+' || text[i] == '-' || text[i] == ' ')) {
                if (text[i] == '-') sign = -sign;
                if (text[i] != ' ') hadSign = true;
                ++i;
            }
            if (!first && !hadSign) refuse("two terms without an operator");
            // Also catches empty text, "[]" and a trailing sign, and it keeps text[i] below within
            // bounds.
            if (i >= text.size()) refuse("an expression that ends in an operator");
            first = false;
            size_t start = i;
            if (std::isdigit(static_cast<unsigned char>(text[i]))) {
                while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i]))) ++i;
                // Takes in letters as well as digits, so the h suffix and any bad letter belong to
                // the number. "0FFh" becomes "0ff" with base 16 and gives 255; "12b" keeps base 10
                // and is refused at the b.
                std::string number = lower(text.substr(start, i - start));
                int base = 10;
                if (number.back() == 'h') {
                    base = 16;
                    number.pop_back();
                }
                int64_t v = 0;
                for (char c : number) {
                    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
                    if (d >= base) refuse("a malformed number");
                    v = v * base + d;
                    // Checked after each digit, so `v` stays far below the range of int64_t
                    // however long the number is.
                    if (v > 0xFFFFFFFFLL) refuse("a number beyond 32 bits");
                }
                sum += sign * v;
            } else if (isNameStart(text[i])) {
                while (i < text.size() && isNameChar(text[i])) ++i;
                const std::string_view word = text.substr(start, i - start);
                if (auto r = registerNamed(word)) {
                    // An address takes 16-bit registers only, and only with a plus, since there is
                    // no encoding that subtracts a register.
                    if (!bracket || sign < 0 || r->size != 2) refuse("a register in an address");
                    // Maps bx, bp, si and di (3, 5, 6, 7) to the bits 0 to 3 that putModRM uses as
                    // a table index. The other registers give -1, and a register used twice is
                    // refused because its bit is already set.
                    const int bit = r->number == 3 ? 0 : r->number == 5 ? 1 : r->number == 6 ? 2 : r->number == 7 ? 3 : -1;
                    if (bit < 0 || (bases & (1u << bit))) refuse("a register that cannot address");
                    bases |= 1u << bit;
                } else {
                    const std::string name = upper(word);
                    if (auto e = equates.find(name); e != equates.end()) {
                        // The equate is evaluated as a whole before its sign is applied, so with N
                        // equ 2+3 the term -N is -5 and not 1.
                        sum += sign * evaluate(e->second, depth + 1);
                    } else if (auto d = dataLabels.find(name); d != dataLabels.end() && instruction) {
                        if (sign < 0 || label) refuse("a data label that is subtracted or added twice");
                        label = true;
                        labelUnit = d->second.unit;
                        sum += d->second.offset;
                    } else {
                        refuse("an unknown symbol " + name);
                    }
                }
            } else {
                refuse("an unexpected character");
            }
            while (i < text.size() && text[i] == ' ') ++i;
            if (i >= text.size()) break;
        }
        // No brackets and no data label: the sum is a constant and the kind stays IMM.
        if (!bracket && !label) {
            op.value = sum;
            return op;
        }
        if ((bases & 1u) && (bases & 2u)) refuse("bx and bp together");
        if ((bases & 4u) && (bases & 8u)) refuse("si and di together");
        op.kind = Kind::MEM;
        // A stated size beats the label's unit. With neither, as in [bx+2], the size stays 0 and
        // has to come from the other operand, or the instruction is refused where it needs one.
        op.size = stated != 0 ? stated : labelUnit;
        op.value = sum;
        op.viaLabel = label;
        op.bases = bases;
        return op;
    }
};

// Splits at commas outside brackets and parentheses. Blank text gives no operands, but an empty
// part, as in "ax,", is refused. The parts are views into `text`.
std::vector<std::string_view> splitOperands(std::string_view text) {
    std::vector<std::string_view> out;
    text = trim(text);
    if (text.empty()) return out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[' || text[i] == '(') ++depth;
        if (text[i] == ']' || text[i] == ')') --depth;
        if (text[i] == ',' && depth == 0) {
            out.push_back(trim(text.substr(start, i - start)));
            start = i + 1;
        }
    }
    out.push_back(trim(text.substr(start)));
    for (auto part : out) {
        if (part.empty()) refuse("an empty operand");
    }
    return out;
}

// Tells whether the low `size` bytes of the value can be stored as one byte that the processor
// sign-extends. The value is first wrapped to its size: 0FFFFh as a word is -1 and fits, while
// 0FFh as a word is 255 and does not.
bool fitsSigned8(int64_t value, int size) {
    const int bits = size * 8;
    const uint64_t mask = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    uint64_t u = static_cast<uint64_t>(value) & mask;
    int64_t s = (u & (1ull << (bits - 1))) ? static_cast<int64_t>(u) - static_cast<int64_t>(mask) - 1 : static_cast<int64_t>(u);
    return s >= -128 && s <= 127;
}

// Accepts the signed and the unsigned range together, for one byte -128 to 255, so both -1 and
// 0FFh can be written.
void checkImmediate(int64_t value, int size) {
    const int64_t low = -(int64_t{1} << (size * 8 - 1));
    const int64_t high = (int64_t{1} << (size * 8)) - 1;
    if (value < low || value > high) refuse("a value that does not fit its operand");
}

// Writes the low `size` bytes, lowest first, and drops the rest without a check. A value that must
// fit has to go through checkImmediate before.
void putValue(std::vector<uint8_t>& out, int64_t value, int size) {
    for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// The ModRM byte and displacement of `rm` with `field` in its reg field.
void putModRM(std::vector<uint8_t>& out, int field, const Operand& rm) {
    if (rm.kind == Kind::REG) {
        // 0xC0 sets both mode bits, which makes the last field a register: field 3 and register 2
        // give 0xDA.
        out.push_back(static_cast<uint8_t>(0xC0 | (field << 3) | rm.reg));
        return;
    }
    if (rm.kind != Kind::MEM) refuse("an operand that is neither register nor memory");
    // Indexed by Operand::bases, with -1 for a combination that does not exist. bx+si is 1+4, and
    // entry 5 holds r/m field 0; bp alone is entry 2 and holds 6.
    static const int codes[16] = {-1, 7, 6, -1, 4, 0, 2, -1, 5, 1, 3, -1, -1, -1, -1, -1};
    // Displacements wrap at 16 bits, so -2 becomes 0xFFFE, which fitsSigned8 still recognises as a
    // one-byte -2.
    const int64_t disp = rm.value & 0xFFFF;
    if (rm.bases == 0) {
        // Field 6 in mode 0 means a plain 16-bit address without a register, which is why [bp]
        // cannot use that mode below.
        out.push_back(static_cast<uint8_t>((field << 3) | 6));
        putValue(out, disp, 2);
        return;
    }
    // bits: BX 1, BP 2, SI 4, DI 8 -> the r/m field
    const int code = codes[rm.bases];
    if (code < 0) refuse("an addressing form of no encoding");
    // The form without a displacement. [bp] has code 6, which would be read here as a direct
    // address, so it goes on to the next case and is written with a displacement byte of 0.
    if (!rm.viaLabel && disp == 0 && code != 6) {
        out.push_back(static_cast<uint8_t>((field << 3) | code));
    } else if (!rm.viaLabel && fitsSigned8(disp, 2)) {
        out.push_back(static_cast<uint8_t>(0x40 | (field << 3) | code));
        putValue(out, disp, 1);
    } else {
        out.push_back(static_cast<uint8_t>(0x80 | (field << 3) | code));
        putValue(out, disp, 2);
    }
}

// Encodes one item at a time into its own `bytes`. It keeps a reference to the Program, which must
// outlive it and must already hold the symbols that the operands name.
class Encoder {
public:
    explicit Encoder(const Program& program) : program_(program) {}

    // Encodes a non-branch instruction, or fills in a branch item.
    void encode(CodeItem& item, std::string_view mnemonic, std::string_view operandText) {
        const std::string m = lower(mnemonic);
        std::vector<Operand> ops;
        for (auto part : splitOperands(operandText)) ops.push_back(program_.parse(part, true));
        auto& out = item.bytes;
        const auto count = [&](size_t n) {
            if (ops.size() != n) refuse("a wrong number of operands");
        };
        // "jmp" needs its own test because "mp" is no condition. For a branch only the kind, label
        // and condition are recorded: the distance is unknown until finish has settled the sizes,
        // so `bytes` stays empty.
        if (m == "jmp" || m == "call" || (m.size() > 1 && m[0] == 'j' && conditionOf(m.substr(1)) && m != "jcxz") ||
            m == "jcxz" || m == "loop" || m == "loope" || m == "loopz" || m == "loopne" || m == "loopnz") {
            count(1);
            if (ops[0].kind != Kind::TARGET) refuse("a branch to no code label");
            item.target = ops[0].target;
            if (m == "call") {
                item.branchKind = ops[0].far ? 5 : 4;
            } else if (ops[0].far) {
                refuse("a far jump");
            } else if (m == "jmp") {
                item.branchKind = 1;
            } else if (m == "jcxz" || m.starts_with("loop")) {
                item.branchKind = 3;
                // For these short-only branches `condition` holds the complete opcode, which
                // finish writes as it is.
                item.condition = m == "jcxz" ? 0xE3 : m == "loop" ? 0xE2 : (m == "loope" || m == "loopz") ? 0xE1 : 0xE0;
            } else {
                item.branchKind = 2;
                item.condition = *conditionOf(m.substr(1));
            }
            return;
        }
        for (const auto& op : ops) {
            if (op.kind == Kind::TARGET) refuse("a code label as an operand");
        }
        static const std::map<std::string, int, std::less<>> simple = {
            {"cbw", 0x98}, {"cwd", 0x99}, {"nop", 0x90}, {"clc", 0xF8}, {"stc", 0xF9}, {"cmc", 0xF5},
            {"cld", 0xFC}, {"std", 0xFD}, {"cli", 0xFA}, {"sti", 0xFB}, {"pushf", 0x9C}, {"popf", 0x9D},
            {"leave", 0xC9}, {"pusha", 0x60}, {"popa", 0x61}};
        if (auto s = simple.find(m); s != simple.end()) {
            count(0);
            out.push_back(static_cast<uint8_t>(s->second));
            return;
        }
        // The 0x66 prefix turns cbw and cwd into their 32-bit forms, so these are 66 98 and 66 99.
        if (m == "cwde" || m == "cdq") {
            count(0);
            need386();
            out = {0x66, static_cast<uint8_t>(m == "cwde" ? 0x98 : 0x99)};
            return;
        }
        if (m == "ret" || m == "retn" || m == "retf") {
            // The opcode with a byte count to drop from the stack; the form without one is the
            // next opcode, C3 for ret and CB for retf.
            const uint8_t base = m == "retf" ? 0xCA : 0xC2;
            if (ops.empty()) {
                out.push_back(static_cast<uint8_t>(base + 1));
                return;
            }
            count(1);
            immediateOnly(ops[0]);
            checkImmediate(ops[0].value, 2);
            out.push_back(base);
            putValue(out, ops[0].value, 2);
            return;
        }
        if (m == "int") {
            count(1);
            immediateOnly(ops[0]);
            checkImmediate(ops[0].value, 1);
            out = {0xCD, static_cast<uint8_t>(ops[0].value & 0xFF)};
            return;
        }
        // The number has two uses: times 8 it selects the row of opcodes, and in the constant
        // forms it goes into the ModRM reg field.
        static const std::map<std::string, int, std::less<>> alu = {
            {"add", 0}, {"or", 1}, {"adc", 2}, {"sbb", 3}, {"and", 4}, {"sub", 5}, {"xor", 6}, {"cmp", 7}};
        if (auto a = alu.find(m); a != alu.end()) {
            count(2);
            arithmetic(out, a->second, ops[0], ops[1]);
            return;
        }
        if (m == "mov") {
            count(2);
            move(out, ops[0], ops[1]);
            return;
        }
        if (m == "test") {
            count(2);
            test(out, ops[0], ops[1]);
            return;
        }
        if (m == "xchg") {
            count(2);
            // The exchange is symmetric, so the register can be moved to the front and take the
            // reg field. If the other operand is a constant, pairSize or putModRM refuses it.
            if (ops[0].kind == Kind::MEM) std::swap(ops[0], ops[1]);
            const int size = pairSize(ops[0], ops[1]);
            if (ops[0].kind != Kind::REG) refuse("xchg without a register");
            prefix(out, size);
            out.push_back(static_cast<uint8_t>(size == 1 ? 0x86 : 0x87));
            putModRM(out, ops[0].reg, ops[1]);
            return;
        }
        static const std::map<std::string, int, std::less<>> unary = {
            {"not", 2}, {"neg", 3}, {"mul", 4}, {"imul", 5}, {"div", 6}, {"idiv", 7}};
        // One operand only. An imul with more goes on to the block below; the other names with a
        // wrong number of operands run through to "an unknown instruction".
        if (auto u = unary.find(m); u != unary.end() && ops.size() == 1) {
            const int size = registerOrMemorySize(ops[0]);
            prefix(out, size);
            out.push_back(static_cast<uint8_t>(size == 1 ? 0xF6 : 0xF7));
            putModRM(out, u->second, ops[0]);
            return;
        }
        if (m == "imul") {
            if (ops.size() != 2 && ops.size() != 3) refuse("a wrong number of operands");
            if (ops[0].kind != Kind::REG || ops[0].size == 1) refuse("imul into no word register");
            // With two operands and a constant, as in imul ax,5, the register is both source and
            // destination, and the three-operand encoding is used: 6B C0 05. `factor` stays null
            // when a register or memory is multiplied in.
            Operand source = ops.size() == 3 ? ops[1] : ops[1].kind == Kind::IMM ? ops[0] : ops[1];
            const Operand* factor = ops.size() == 3 ? &ops[2] : ops[1].kind == Kind::IMM ? &ops[1] : nullptr;
            if (source.kind == Kind::IMM) refuse("imul of two constants");
            if (pairSize(ops[0], source) != ops[0].size) refuse("operands of different sizes");
            prefix(out, ops[0].size);
            if (factor == nullptr) {
                need386();
                out.insert(out.end(), {0x0F, 0xAF});
                putModRM(out, ops[0].reg, source);
                return;
            }
            immediateOnly(*factor);
            checkImmediate(factor->value, ops[0].size);
            // Opcode 6B takes one sign-extended byte, 69 a constant of the operand's full size.
            const bool small = fitsSigned8(factor->value, ops[0].size);
            out.push_back(small ? 0x6B : 0x69);
            putModRM(out, ops[0].reg, source);
            putValue(out, factor->value, small ? 1 : ops[0].size);
            return;
        }
        if (m == "inc" || m == "dec") {
            count(1);
            const int field = m == "inc" ? 0 : 1;
            const int size = registerOrMemorySize(ops[0]);
            prefix(out, size);
            // Word and dword registers have a one-byte opcode that contains the register: dec si
            // is 0x40 + 8 + 6 = 0x4E. Byte registers and memory need the ModRM form.
            if (ops[0].kind == Kind::REG && size != 1) {
                out.push_back(static_cast<uint8_t>(0x40 + field * 8 + ops[0].reg));
                return;
            }
            out.push_back(static_cast<uint8_t>(size == 1 ? 0xFE : 0xFF));
            putModRM(out, field, ops[0]);
            return;
        }
        if (m == "push" || m == "pop") {
            count(1);
            const bool push = m == "push";
            if (ops[0].kind == Kind::IMM) {
                if (!push) refuse("pop into a constant");
                // A pushed constant is treated as a word. Both push -1 and push 0FFFFh become 6A
                // FF, because the processor extends the byte's sign.
                checkImmediate(ops[0].value, 2);
                const bool small = fitsSigned8(ops[0].value, 2);
                out.push_back(small ? 0x6A : 0x68);
                putValue(out, ops[0].value, small ? 1 : 2);
                return;
            }
            const int size = registerOrMemorySize(ops[0]);
            if (size == 1) refuse("a byte pushed or popped");
            prefix(out, size);
            if (ops[0].kind == Kind::REG) {
                out.push_back(static_cast<uint8_t>((push ? 0x50 : 0x58) + ops[0].reg));
                return;
            }
            out.push_back(push ? 0xFF : 0x8F);
            putModRM(out, push ? 6 : 0, ops[0]);
            return;
        }
        static const std::map<std::string, int, std::less<>> shifts = {
            {"rol", 0}, {"ror", 1}, {"rcl", 2}, {"rcr", 3}, {"shl", 4}, {"sal", 4}, {"shr", 5}, {"sar", 7}};
        if (auto s = shifts.find(m); s != shifts.end()) {
            count(2);
            const int size = registerOrMemorySize(ops[0]);
            prefix(out, size);
            const uint8_t w = size == 1 ? 0 : 1;
            // Size 1 with number 1 is cl, the one register that can hold a shift count.
            if (ops[1].kind == Kind::REG && ops[1].size == 1 && ops[1].reg == 1) {
                out.push_back(static_cast<uint8_t>(0xD2 | w));
                putModRM(out, s->second, ops[0]);
                return;
            }
            immediateOnly(ops[1]);
            if (ops[1].value < 0 || ops[1].value > 31) refuse("a shift count beyond 31");
            // A count of 1 has its own opcode without a count byte. Other counts from 0 to 31 use
            // C0 or C1 with the count after the ModRM bytes.
            if (ops[1].value == 1) {
                out.push_back(static_cast<uint8_t>(0xD0 | w));
                putModRM(out, s->second, ops[0]);
                return;
            }
            out.push_back(static_cast<uint8_t>(0xC0 | w));
            putModRM(out, s->second, ops[0]);
            out.push_back(static_cast<uint8_t>(ops[1].value));
            return;
        }
        if (m == "movsx" || m == "movzx") {
            count(2);
            need386();
            if (ops[0].kind != Kind::REG || ops[0].size == 1) refuse("a widening into no word register");
            const int from = registerOrMemorySize(ops[1]);
            // Also refuses equal sizes. The prefix below follows the destination while the last
            // opcode bit follows the source: movzx eax,ax is 66 0F B7 C0.
            if (from >= ops[0].size) refuse("a widening that does not widen");
            prefix(out, ops[0].size);
            out.push_back(0x0F);
            out.push_back(static_cast<uint8_t>((m == "movsx" ? 0xBE : 0xB6) | (from == 2 ? 1 : 0)));
            putModRM(out, ops[0].reg, ops[1]);
            return;
        }
        if (m == "lea") {
            count(2);
            // lea computes an address and reads no memory, so the memory operand's size is not
            // asked for and lea ax,[bx+2] needs no "word ptr".
            if (ops[0].kind != Kind::REG || ops[0].size == 1 || ops[1].kind != Kind::MEM) refuse("lea needs a register and memory");
            prefix(out, ops[0].size);
            out.push_back(0x8D);
            putModRM(out, ops[0].reg, ops[1]);
            return;
        }
        if (m.starts_with("set") && conditionOf(m.substr(3))) {
            count(1);
            need386();
            // The result is one byte, so a memory operand needs "byte ptr" or a label defined with
            // db.
            if (registerOrMemorySize(ops[0]) != 1) refuse("setcc of no byte");
            out.push_back(0x0F);
            out.push_back(static_cast<uint8_t>(0x90 + *conditionOf(m.substr(3))));
            putModRM(out, 0, ops[0]);
            return;
        }
        refuse("an unknown instruction");
    }

private:
    const Program& program_;

    void need386() const {
        if (!program_.processor386) refuse("an instruction that needs .386");
    }

    // Has to be called before the opcode is appended, because 0x66 is an instruction prefix. It is
    // also where 32-bit operands are held to .386.
    void prefix(std::vector<uint8_t>& out, int size) const {
        if (size == 4) {
            need386();
            out.push_back(0x66);
        }
    }

    static void immediateOnly(const Operand& op) {
        if (op.kind != Kind::IMM) refuse("a constant expected");
    }

    // For instructions where nothing else can supply the size: inc [bx] is refused, inc word ptr
    // [bx] is not.
    static int registerOrMemorySize(const Operand& op) {
        if (op.kind != Kind::REG && op.kind != Kind::MEM) refuse("a register or memory operand expected");
        if (op.size == 0) refuse("a memory operand of no size");
        return op.size;
    }

    // The size of a register or memory operand `a` beside `b` (any kind).
    static int pairSize(const Operand& a, const Operand& b) {
        if (a.kind == Kind::IMM) refuse("a constant as destination");
        if (a.kind == Kind::MEM && b.kind == Kind::MEM) refuse("two memory operands");
        int size = a.size;
        if (b.kind != Kind::IMM) {
            if (size == 0) size = b.size;
            if (b.size != 0 && b.size != size) refuse("operands of different sizes");
        }
        if (size == 0) refuse("a memory operand of no size");
        return size;
    }

    // The cases for a constant are tried in order of length. cmp al,5 is 3C 05; add ax,1 fits a
    // sign-extended byte and is 83 C0 01; add ax,300 does not fit and uses the accumulator form,
    // 05 2C 01.
    void arithmetic(std::vector<uint8_t>& out, int op, const Operand& dst, const Operand& src) {
        const int size = pairSize(dst, src);
        const uint8_t w = size == 1 ? 0 : 1;
        prefix(out, size);
        if (src.kind == Kind::IMM) {
            checkImmediate(src.value, size);
            const bool accumulator = dst.kind == Kind::REG && dst.reg == 0;
            if (size == 1 && accumulator) {
                out.push_back(static_cast<uint8_t>(op * 8 + 4));
                putValue(out, src.value, 1);
            } else if (size == 1) {
                out.push_back(0x80);
                putModRM(out, op, dst);
                putValue(out, src.value, 1);
            } else if (fitsSigned8(src.value, size)) {
                out.push_back(0x83);
                putModRM(out, op, dst);
                putValue(out, src.value, 1);
            } else if (accumulator) {
                out.push_back(static_cast<uint8_t>(op * 8 + 5));
                putValue(out, src.value, size);
            } else {
                out.push_back(0x81);
                putModRM(out, op, dst);
                putValue(out, src.value, size);
            }
            return;
        }
        if (dst.kind == Kind::REG) {
            // The 2 in the opcode makes the reg field the destination: sub bx,dx is 5*8+2+1 = 0x2B
            // followed by 0xDA, the same bytes as in STARTUP_BYTES.
            out.push_back(static_cast<uint8_t>(op * 8 + 2 + w));
            putModRM(out, dst.reg, src);
        } else {
            out.push_back(static_cast<uint8_t>(op * 8 + w));
            putModRM(out, src.reg, dst);
        }
    }

    // A constant is written at full size, since mov has no sign-extended byte form here: mov cx,1
    // is B9 01 00.
    void move(std::vector<uint8_t>& out, const Operand& dst, const Operand& src) {
        const int size = pairSize(dst, src);
        const uint8_t w = size == 1 ? 0 : 1;
        prefix(out, size);
        if (src.kind == Kind::IMM) {
            checkImmediate(src.value, size);
            if (dst.kind == Kind::REG) {
                out.push_back(static_cast<uint8_t>((size == 1 ? 0xB0 : 0xB8) + dst.reg));
            } else {
                out.push_back(static_cast<uint8_t>(0xC6 | w));
                putModRM(out, 0, dst);
            }
            putValue(out, src.value, size);
            return;
        }
        // An address without base registers. Only then can the accumulator use the forms below,
        // which carry a 16-bit address and no ModRM byte.
        const bool direct = (dst.kind == Kind::MEM && dst.bases == 0) || (src.kind == Kind::MEM && src.bases == 0);
        if (dst.kind == Kind::REG && src.kind == Kind::MEM && dst.reg == 0 && direct) {
            out.push_back(static_cast<uint8_t>(0xA0 | w));
            putValue(out, src.value & 0xFFFF, 2);
        } else if (dst.kind == Kind::MEM && src.kind == Kind::REG && src.reg == 0 && direct) {
            out.push_back(static_cast<uint8_t>(0xA2 | w));
            putValue(out, dst.value & 0xFFFF, 2);
        } else if (dst.kind == Kind::REG) {
            out.push_back(static_cast<uint8_t>(0x8A | w));
            putModRM(out, dst.reg, src);
        } else {
            out.push_back(static_cast<uint8_t>(0x88 | w));
            putModRM(out, src.reg, dst);
        }
    }

    void test(std::vector<uint8_t>& out, const Operand& dst, const Operand& src) {
        const int size = pairSize(dst, src);
        const uint8_t w = size == 1 ? 0 : 1;
        prefix(out, size);
        if (src.kind == Kind::IMM) {
            checkImmediate(src.value, size);
            if (dst.kind == Kind::REG && dst.reg == 0) {
                out.push_back(static_cast<uint8_t>(0xA8 | w));
            } else {
                out.push_back(static_cast<uint8_t>(0xF6 | w));
                putModRM(out, 0, dst);
            }
            putValue(out, src.value, size);
            return;
        }
        // test gives the same flags in either order and has one opcode for both, so whichever
        // operand is a register goes into the reg field. pairSize has ruled out two memory
        // operands.
        const Operand& reg = src.kind == Kind::REG ? src : dst;
        const Operand& other = src.kind == Kind::REG ? dst : src;
        out.push_back(static_cast<uint8_t>(0x84 | w));
        putModRM(out, reg.reg, other);
    }
};

// The bytes of .STARTUP: DS = SS = DGROUP, SP moved by the stack segment's
// distance from DGROUP. The DGROUP word (offset 1) is relocated.
constexpr std::array<uint8_t, 18> STARTUP_BYTES = {
    0xBA, 0x00, 0x00,  // mov dx,DGROUP
    0x8E, 0xDA,        // mov ds,dx
    0x8C, 0xD3,        // mov bx,ss
    0x2B, 0xDA,        // sub bx,dx
    0xC1, 0xE3, 0x04,  // shl bx,4
    0xFA,              // cli
    0x8E, 0xD2,        // mov ss,dx
    0x03, 0xE3,        // add sp,bx
    0xFB,              // sti
};

}  // namespace

// Blank lines and lines that are only a comment are not stored, so they count neither towards the
// limit nor in the line numbers that finish reports.
void Assembler::addLine(std::string_view line) {
    // A comment says nothing to the assembler.
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] == ';') return;
    if (lines_.size() >= MAX_ASSEMBLED_LINES) {
        throw ProgramTooLarge(static_cast<int32_t>(lines_.size()), "", "more lines than an executable can hold");
    }
    lines_.emplace_back(line);
}

// Takes text in pieces of any length. A line cut off at the end of one piece waits in pending_ and
// is joined with the start of the next; one carriage return before the newline is dropped.
void Assembler::addText(std::string_view text) {
    while (!text.empty()) {
        const size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            pending_.append(text);
            return;
        }
        pending_.append(text.substr(0, end));
        if (!pending_.empty() && pending_.back() == '\r') pending_.pop_back();
        addLine(pending_);
        pending_.clear();
        text.remove_prefix(end + 1);
    }
}

// Assembles what has been collected. The order matters: symbols before encoding, encoding before
// sizing, sizing before branch bytes and relocations, and the whole code before the DGROUP word is
// patched.
AssembledProgram Assembler::finish() {
    // The last line may have come without a newline and would otherwise be lost.
    if (!pending_.empty()) addLine(std::exchange(pending_, {}));
    AssembledProgram result;
    Program program;
    std::vector<CodeItem> items;
    // The first pass: directives, data, equates and the labels; code lines
    // are kept for the second.
    enum { NONE, CODE, DATA } section = NONE;
    bool ended = false;
    bool startup = false;
    int32_t number = 0;
    for (const std::string& raw : lines_) {
        // Counts the stored lines, starting at 1.
        ++number;
        const std::string_view line = trim(raw);
        try {
            if (line.empty() || line.front() == ';') continue;
            if (ended) refuse("a line after END");
            const std::string low = lower(line);
            if (low == ".model medium") continue;
            if (low == ".386") {
                // A flag for the whole program: instructions are encoded in the second pass, so it
                // also covers those that stand above the directive.
                program.processor386 = true;
                continue;
            }
            if (low.starts_with(".stack")) {
                const std::string_view size = trim(line.substr(6));
                // Data offsets include the stack size, so a later change of it would leave the
                // labels already defined pointing to wrong places.
                if (!result.data.empty()) refuse(".STACK after data");
                if (!size.empty()) {
                    const int64_t v = program.evaluate(size);
                    if (v <= 0 || v > 0xFFF0) refuse("a stack size out of range");
                    // Rounded up to whole paragraphs of 16 bytes, so 1000 becomes 1008. The limit
                    // of 0xFFF0 is itself a multiple of 16, so rounding cannot overflow the 16
                    // bits.
                    result.stackSize = static_cast<uint16_t>((v + 15) / 16 * 16);
                }
                continue;
            }
            if (low == ".code") {
                section = CODE;
                continue;
            }
            if (low == ".data") {
                section = DATA;
                continue;
            }
            if (low == "end") {
                ended = true;
                continue;
            }
            size_t nameEnd = 0;
            while (nameEnd < line.size() && isNameChar(line[nameEnd])) ++nameEnd;
            const std::string name = upper(line.substr(0, nameEnd));
            const std::string_view rest = trim(line.substr(nameEnd));
            const std::string restLow = lower(rest);
            // Equates, data labels, code labels and registers share one set of names, so a name
            // has one meaning wherever parse meets it.
            const auto defined = [&](const std::string& n) {
                return program.equates.contains(n) || program.dataLabels.contains(n) || program.codeLabels.contains(n) ||
                       registerNamed(n);
            };
            if (nameEnd > 0 && isNameStart(line[0]) && (restLow.starts_with("equ ") || restLow.starts_with("equ\t"))) {
                if (defined(name)) refuse("a symbol defined twice");
                // Nothing is evaluated yet: a malformed expression is reported at the line that
                // uses it, and not at all if none does.
                program.equates[name] = std::string(trim(rest.substr(4)));
                continue;
            }
            if (nameEnd > 0 && isNameStart(line[0]) && rest == ":") {
                if (section != CODE) refuse("a code label outside .CODE");
                if (defined(name)) refuse("a symbol defined twice");
                // The label stands for the next item to be added, so several labels in a row share
                // an index.
                program.codeLabels[name] = items.size();
                continue;
            }
            if (nameEnd > 0 && isNameStart(line[0]) &&
                (restLow.starts_with("db ") || restLow.starts_with("dw ") || restLow.starts_with("dd "))) {
                if (section != DATA) refuse("data outside .DATA");
                if (defined(name)) refuse("a symbol defined twice");
                const int unit = restLow[1] == 'b' ? 1 : restLow[1] == 'w' ? 2 : 4;
                // Taken before the values are appended. With a stack of 0x400 and 6 bytes of data
                // so far, the label gets the offset 0x406.
                program.dataLabels[name] = DataLabel{static_cast<int64_t>(result.stackSize + result.data.size()), unit};
                const std::string_view values = trim(rest.substr(3));
                // A blank is required on both sides of dup. In "5 dup (0)" it is found at 1, the
                // count is "5", and the text from position 6 must be in parentheses.
                const size_t dup = lower(values).find(" dup ");
                if (dup != std::string_view::npos) {
                    const int64_t n = program.evaluate(values.substr(0, dup));
                    std::string_view inner = trim(values.substr(dup + 5));
                    if (inner.size() < 2 || inner.front() != '(' || inner.back() != ')') refuse("a malformed dup");
                    const int64_t v = program.evaluate(inner.substr(1, inner.size() - 2));
                    checkImmediate(v, unit);
                    // Checked before the loop, so a huge count cannot fill memory before the 64 KB
                    // check below is reached.
                    if (n < 0 || n > 0x10000) refuse("a dup count out of range");
                    for (int64_t k = 0; k < n; ++k) putValue(result.data, v, unit);
                } else {
                    for (auto part : splitOperands(values)) {
                        const int64_t v = program.evaluate(part);
                        checkImmediate(v, unit);
                        putValue(result.data, v, unit);
                    }
                }
                // Stack and data share one segment and are reached with 16-bit offsets, so the
                // limit applies to their sum.
                if (result.stackSize + result.data.size() > 0x10000) refuse("DGROUP beyond 64 KB");
                continue;
            }
            if (section != CODE) refuse("an instruction outside .CODE");
            if (low == ".startup") {
                if (startup) refuse(".STARTUP twice");
                startup = true;
                CodeItem item;
                item.lineNumber = number;
                item.text = raw;
                item.bytes.assign(STARTUP_BYTES.begin(), STARTUP_BYTES.end());
                item.relocation = 1;
                item.branchKind = -1;  // marks the entry
                items.push_back(std::move(item));
                continue;
            }
            // Stored without being parsed, since it may name labels that are defined further down.
            CodeItem item;
            item.lineNumber = number;
            item.text = raw;
            items.push_back(std::move(item));
        } catch (const Refused& r) {
            throw EncodeError(number, raw, r.why);
        }
    }
    if (!startup) throw EncodeError(number, "", "no .STARTUP");
    // The second pass: every instruction, with every symbol known.
    Encoder encoder(program);
    for (CodeItem& item : items) {
        // The start-up bytes are complete, and ".startup" is no mnemonic.
        if (item.branchKind == -1) continue;
        try {
            const std::string_view line = trim(item.text);
            size_t end = 0;
            while (end < line.size() && std::isalpha(static_cast<unsigned char>(line[end]))) ++end;
            // The mnemonic must be followed by a blank or the end of the line. An instruction on
            // the same line as its label also ends here, because the first pass accepts a label
            // only when nothing follows the colon.
            if (end == 0 || (end < line.size() && line[end] != ' ')) refuse("no mnemonic");
            encoder.encode(item, line.substr(0, end), line.substr(end));
        } catch (const Refused& r) {
            throw EncodeError(item.lineNumber, item.text, r.why);
        }
    }
    // The branches: each starts short and grows to its near form until
    // every one reaches its label.
    const auto sizeOf = [](const CodeItem& item) -> size_t {
        switch (item.branchKind) {
            case 1: return item.longForm ? 3 : 2;
            case 2: return item.longForm ? 4 : 2;
            case 3: return 2;
            case 4: return 3;
            case 5: return 5;
            default: return item.bytes.size();
        }
    };
    // One entry more than there are items: the last is the end of the code, for a label with
    // nothing after it.
    std::vector<size_t> addressOfItem(items.size() + 1);
    // parse accepts a branch target only if it is in codeLabels, so at() finds it.
    const auto labelAddress = [&](const std::string& label) { return addressOfItem[program.codeLabels.at(label)]; };
    // Each round lays out the addresses anew and then marks the branches that no longer reach.
    // Branches only grow, so the rounds end, and one that has outgrown its short form does not fit
    // again later. The last round changes nothing, which leaves addressOfItem right for the final
    // sizes.
    for (bool changed = true; changed;) {
        size_t address = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            addressOfItem[k] = address;
            address += sizeOf(items[k]);
        }
        addressOfItem[items.size()] = address;
        if (address > 0x10000) throw ProgramTooLarge(number, "", "more than 64 KB of code");
        changed = false;
        for (size_t k = 0; k < items.size(); ++k) {
            CodeItem& item = items[k];
            if ((item.branchKind != 1 && item.branchKind != 2) || item.longForm) continue;
            // Distances count from the end of the instruction, 2 bytes on for a short form. A jump
            // at 0 to a label at 130 has the distance 128, one too many, and becomes 3 bytes long.
            const int64_t distance = static_cast<int64_t>(labelAddress(item.target)) - static_cast<int64_t>(addressOfItem[k] + 2);
            if (distance < -128 || distance > 127) {
                // The near conditional jump, 0F 8x with a word, needs a 386.
                if (item.branchKind == 2 && !program.processor386) {
                    throw EncodeError(item.lineNumber, item.text, "a conditional jump beyond 127 bytes without .386");
                }
                item.longForm = true;
                changed = true;
            }
        }
    }
    for (size_t k = 0; k < items.size(); ++k) {
        CodeItem& item = items[k];
        const size_t here = addressOfItem[k];
        // The program starts at .STARTUP, wherever that stands in the code.
        if (item.branchKind == -1) result.entry = static_cast<uint16_t>(here);
        if (item.branchKind > 0) {
            const size_t target = labelAddress(item.target);
            const int64_t next = static_cast<int64_t>(here + sizeOf(item));
            const int64_t distance = static_cast<int64_t>(target) - next;
            auto& out = item.bytes;
            switch (item.branchKind) {
                case 1: out.push_back(item.longForm ? 0xE9 : 0xEB); break;
                case 2:
                    if (item.longForm) out.push_back(0x0F);
                    out.push_back(static_cast<uint8_t>((item.longForm ? 0x80 : 0x70) + item.condition));
                    break;
                case 3:
                    // jcxz and the loops have no near form, so the sizing loop skips them and
                    // their reach is checked here, when the addresses are final.
                    if (distance < -128 || distance > 127) throw EncodeError(item.lineNumber, item.text, "a short branch out of reach");
                    out.push_back(static_cast<uint8_t>(item.condition));
                    break;
                case 4: out.push_back(0xE8); break;
                default:
                    out.push_back(0x9A);
                    // A far call holds the target's offset itself, not a distance. Its segment
                    // word stays 0, because the code begins at the start of the image; the loader
                    // adds the load segment through the relocation.
                    putValue(out, static_cast<int64_t>(target), 2);
                    putValue(out, 0, 2);  // the code segment, relocated
                    item.relocation = 3;
                    break;
            }
            // What sizeOf promises beyond the opcode already written is the room for the distance:
            // 2 - 1 leaves one byte, while 3 - 1 and 4 - 2 leave two.
            if (item.branchKind != 5) putValue(out, distance, sizeOf(item) - out.size() == 1 ? 1 : 2);
        }
        if (item.relocation >= 0) {
            // Recorded relative to the start of the code, which is the form executableImage writes
            // into the relocation table.
            result.codeRelocations.push_back(static_cast<uint16_t>(here + static_cast<size_t>(item.relocation)));
        }
        result.code.insert(result.code.end(), item.bytes.begin(), item.bytes.end());
    }
    // The start-up's DGROUP word holds DGROUP's paragraph in the image.
    const uint16_t dgroup = result.dgroupParagraph();
    for (size_t k = 0; k < items.size(); ++k) {
        if (items[k].branchKind == -1) {
            // Patches result.code and not the item, whose bytes have already been copied. The word
            // is the operand of the first start-up instruction, low byte first.
            result.code[addressOfItem[k] + 1] = static_cast<uint8_t>(dgroup & 0xFF);
            result.code[addressOfItem[k] + 2] = static_cast<uint8_t>(dgroup >> 8);
        }
    }
    return result;
}

// Lays out the file as header, code padded to DGROUP's paragraph, stack, then data padded to 16
// bytes. The sizes are worked out first because the header states them before anything else is
// written.
std::vector<uint8_t> executableImage(const AssembledProgram& program) {
    const size_t codeSize = static_cast<size_t>(program.dgroupParagraph()) * 16;
    const size_t dataSize = program.stackSize + (program.data.size() + 15) / 16 * 16;
    // The fixed part is 0x1C bytes and each relocation adds 4, rounded up to whole paragraphs: two
    // relocations make 36 bytes, so the header takes 48.
    const size_t headerSize = (0x1C + 4 * program.codeRelocations.size() + 15) / 16 * 16;
    const size_t fileSize = headerSize + codeSize + dataSize;
    std::vector<uint8_t> out;
    out.reserve(fileSize);
    const auto word = [&out](size_t v) { putValue(out, static_cast<int64_t>(v & 0xFFFF), 2); };
    out.push_back('M');
    out.push_back('Z');
    // 0 stands for a full last page: 1000 bytes give 488 and 2 pages, 1024 give 0 and 2 pages.
    word(fileSize % 512);                        // bytes in the last page
    word((fileSize + 511) / 512);                // pages
    word(program.codeRelocations.size());        // relocations
    word(headerSize / 16);                       // header paragraphs
    // None are needed, as the stack is part of the file.
    word(0);                                     // minimum extra paragraphs
    word(0xFFFF);                                // maximum extra paragraphs
    word(program.dgroupParagraph());             // SS: DGROUP
    // The stack grows down from the first data byte towards the start of DGROUP.
    word(program.stackSize);                     // SP
    word(0);                                     // checksum
    word(program.entry);                         // IP
    word(0);                                     // CS
    word(0x1C);                                  // the relocation table
    word(0);                                     // overlay
    for (uint16_t offset : program.codeRelocations) {
        word(offset);
        // The segment of each relocated word is 0, since the code is a single segment at the start
        // of the image.
        word(0);
    }
    out.resize(headerSize, 0);
    out.insert(out.end(), program.code.begin(), program.code.end());
    // Pads the code so that DGROUP starts exactly at the paragraph that the header and the
    // start-up word name.
    out.resize(headerSize + codeSize, 0);
    // The stack is written as zeros; without them the data would not lie at the offsets given to
    // the labels, which count from below the stack.
    out.resize(headerSize + codeSize + program.stackSize, 0);
    out.insert(out.end(), program.data.begin(), program.data.end());
    out.resize(fileSize, 0);
    return out;
}

}  // namespace sbc
