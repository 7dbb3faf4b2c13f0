#include "codegen/typed_numbers.h"

#include "expressions/equation.h"
#include "expressions/operands.h"
#include "output/output.h"
#include "symbols/entities.h"

namespace sbc {

namespace {

bool isIntegerType(TypeId t) { return t == TYPE_BYTE || t == TYPE_INTEGER || t == TYPE_LONG; }

// Value r (memory or a register) widened with its sign into a register of
// type `wider`: "movsx". The claim of that register may first move r's own
// value away; its text is taken after the claim.
void widenValue(RecordIndex r, TypeId wider) {
    const Register target = claimRegister(sizeRequest(wider));
    if (isElementRecord(r)) addressElement(r, NO_RECORD);
    TextWriter line = beginCodeLine();
    line.append("movsx ").append(registerName(target)).append(',');
    writeOperandText(line, r);
    endCodeLine(line);
    if (isRegisterRecord(r)) releaseRegister(registerOf(r));
    if (isElementRecord(r)) releaseElementIndex(r);
    rec(r).typeId = wider;
    bindRegister(target, r);
}

}  // namespace

void adaptToType(RecordIndex r, TypeId target) {
    const TypeId own = rec(r).typeId;
    if (own == target || !isIntegerType(own) || !isIntegerType(target)) return;
    if (isNumberRecord(r)) {
        if (!numberFitsSize(rec(r).value, typeSize(target))) reportNumberTooLarge(rec(r).value, target);
        rec(r).typeId = target;
    } else if (typeSize(own) < typeSize(target)) {
        widenValue(r, target);
    }
}

void matchIntegerTypes(OperatorId id, RecordIndex left, RecordIndex right) {
    const TypeId lt = rec(left).typeId;
    const TypeId rt = rec(right).typeId;
    if (lt == rt || !isIntegerType(lt) || !isIntegerType(rt)) return;
    if (id == OP_ASSIGN) {
        adaptToType(right, lt);
    } else if (isNumberRecord(left) && isNumberRecord(right)) {
        // Two numbers fold in the wider type.
        const TypeId wider = typeSize(lt) > typeSize(rt) ? lt : rt;
        rec(left).typeId = wider;
        rec(right).typeId = wider;
    } else if (isNumberRecord(left)) {
        adaptToType(left, rt);
    } else if (isNumberRecord(right)) {
        adaptToType(right, lt);
    } else if (typeSize(lt) < typeSize(rt)) {
        adaptToType(left, rt);
    } else {
        adaptToType(right, lt);
    }
}

}  // namespace sbc
