/* The public header compiles as strict C99 and is usable from C. */
#include "zelac.h"

ZelStatus zelacHeaderCheck(void);
ZelStatus zelacHeaderCheck(void) {
    const LibVersionRecord* version = zelacGetLibVersion();
    zelComplex32f c = {1.0f, -1.0f};
    return version->major == 7 && c.re > 0.0f ? StatusOk : StatusBadData;
}
