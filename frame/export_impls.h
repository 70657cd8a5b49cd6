// Declarations of every export implementation, typed after the public prototype.
//
// zel::name serves a one-implementation export; zel::q5::name and zel::j5::name the two variants.
// A definition whose parameters differ from the public prototype is a different overload and
// leaves the declared implementation undefined, so the mismatch shows at link time.
#ifndef ZELAC_FRAME_EXPORT_IMPLS_H
#define ZELAC_FRAME_EXPORT_IMPLS_H

#include "zelac.h"

#define ZEL_EXPORT_ONE(ord, name) namespace zel { decltype(::name) name; }
#define ZEL_EXPORT_TWO(ord, name) \
    namespace zel::q5 { decltype(::name) name; } namespace zel::j5 { decltype(::name) name; }
#define ZEL_EXPORT_SHARED(ord, name, first)
#define ZEL_EXPORT_SHARED_TWO(ord, name, first)
#include "frame/exports.def"
#undef ZEL_EXPORT_ONE
#undef ZEL_EXPORT_TWO
#undef ZEL_EXPORT_SHARED
#undef ZEL_EXPORT_SHARED_TWO

// Defines both implementations of a TWO row from one text, inside namespace zel, for exports whose
// variants run the same code: ZEL_SAME_IN_BOTH_VARIANTS(ZelStatus name(...) { ... })
#define ZEL_SAME_IN_BOTH_VARIANTS(...) \
    namespace q5 { __VA_ARGS__ } namespace j5 { __VA_ARGS__ }

#endif  // ZELAC_FRAME_EXPORT_IMPLS_H
