// Weak stand-ins for implementations that are not built yet. Each is an alias of one function
// that returns StatusNotImplemented (void exports ignore it); a real definition anywhere in the
// library takes precedence at link time.
#include "frame/status.h"
#include "zelac.h"

extern "C" __attribute__((used)) ZelStatus zelNotImplemented() { return zel::StatusNotImplemented; }

#if defined(__GNUC__) && !defined(__clang__)  // GCC's warnings about aliases of another type
#pragma GCC diagnostic ignored "-Wattribute-alias"
#pragma GCC diagnostic ignored "-Wmissing-attributes"
#endif
#define ZEL_PLACEHOLDER(name) \
    decltype(::name) name __attribute__((weak, alias("zelNotImplemented")));
#define ZEL_EXPORT_ONE(ord, name) namespace zel { ZEL_PLACEHOLDER(name) }
#define ZEL_EXPORT_TWO(ord, name) \
    namespace zel::q5 { ZEL_PLACEHOLDER(name) } namespace zel::j5 { ZEL_PLACEHOLDER(name) }
#define ZEL_EXPORT_SHARED(ord, name, first)
#define ZEL_EXPORT_SHARED_TWO(ord, name, first)
#include "frame/exports.def"
