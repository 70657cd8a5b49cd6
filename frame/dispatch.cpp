// ExportDispatchTable and the export stubs.
//
// Row k-1 of the table holds the two implementations of the export with ordinal k. Each stub is
// three instructions: load the variant index, load the table base, jump through the row's entry.
// It builds no frame and touches no argument register, so the implementation sees the caller's
// call exactly as made and returns straight to the caller.
#include "frame/dispatch.h"
#include "frame/entry.h"
#include "frame/export_impls.h"

using ZelEntry = const void*;

#define ZEL_ROW(a, b) {reinterpret_cast<ZelEntry>(&a), reinterpret_cast<ZelEntry>(&b)},
#define ZEL_EXPORT_ONE(ord, name) ZEL_ROW(zel::name, zel::name)
#define ZEL_EXPORT_TWO(ord, name) ZEL_ROW(zel::q5::name, zel::j5::name)
#define ZEL_EXPORT_SHARED(ord, name, first) ZEL_ROW(zel::first, zel::first)
#define ZEL_EXPORT_SHARED_TWO(ord, name, first) ZEL_ROW(zel::q5::first, zel::j5::first)

extern "C" {
const ZelEntry zelExportDispatchTable[zel::kExportCount][2] = {
#include "frame/exports.def"
};
}
#undef ZEL_EXPORT_ONE
#undef ZEL_EXPORT_TWO
#undef ZEL_EXPORT_SHARED
#undef ZEL_EXPORT_SHARED_TWO
#undef ZEL_ROW


#define ZEL_STUB(ord, name)                                              \
    asm(".text\n"                                                        \
        ".globl " #name "\n"                                             \
        ".type " #name ", @function\n"                                   \
        ".p2align 4\n" #name ":\n"                                       \
        "    movl zelCodeVariantIndex(%rip), %eax\n"                     \
        "    leaq zelExportDispatchTable(%rip), %r11\n"                  \
        "    jmp *((" #ord " - 1) * 16)(%r11, %rax, 8)\n"                \
        ".size " #name ", . - " #name "\n");
#define ZEL_EXPORT_ONE(ord, name) ZEL_STUB(ord, name)
#define ZEL_EXPORT_TWO(ord, name) ZEL_STUB(ord, name)
#define ZEL_EXPORT_SHARED(ord, name, first) ZEL_STUB(ord, name)
#define ZEL_EXPORT_SHARED_TWO(ord, name, first) ZEL_STUB(ord, name)
#include "frame/exports.def"

// The stubs never need an executable stack.
asm(".section .note.GNU-stack,\"\",@progbits\n.text\n");
