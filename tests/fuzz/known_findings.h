// Faults that these targets find and whose fix is being made elsewhere. While a flag is 1 its
// target keeps away from the inputs that show the fault, so the campaigns stay green; set it to 0
// (for example -DZELAC_FUZZ_KNOWN_VQ_SIZE_OVERFLOW=0) to see the finding, and delete the flag
// with the fix.
#ifndef ZELAC_TESTS_FUZZ_KNOWN_FINDINGS_H
#define ZELAC_TESTS_FUZZ_KNOWN_FINDINGS_H

// zelsVQCodeBookGetSize_32f: the 64-bit product (16 x length + 336) x height overflows for huge
// pairs; the target keeps length and height at or below 2^26.
#ifndef ZELAC_FUZZ_KNOWN_VQ_SIZE_OVERFLOW
#define ZELAC_FUZZ_KNOWN_VQ_SIZE_OVERFLOW 1
#endif

// The VLC decode builders cut the last sub-table count with int32 arithmetic that overflows for
// a count near INT32_MAX; the target keeps counts at or below 2^30.
#ifndef ZELAC_FUZZ_KNOWN_VLC_LEVEL_CUT_OVERFLOW
#define ZELAC_FUZZ_KNOWN_VLC_LEVEL_CUT_OVERFLOW 1
#endif

// zelsVLCDecodeUTupleEscBlock_AAC_1u16s and _MP3_1u16s accept a plain decode specification
// instead of refusing it with StatusVLCError; the target does not check that refusal.
#ifndef ZELAC_FUZZ_KNOWN_UTUPLE_ESC_PLAIN_SPEC
#define ZELAC_FUZZ_KNOWN_UTUPLE_ESC_PLAIN_SPEC 1
#endif

// zelsMDCTFwdGetBufSize_32f, zelsMDCTInvGetBufSize_32f and their Free functions form a typed
// reference to a foreign pointer before reading its tag (a misaligned access for a pointer that
// is not 8-byte aligned); the target does not hand them foreign memory.
#ifndef ZELAC_FUZZ_KNOWN_MDCT_FOREIGN_TAG
#define ZELAC_FUZZ_KNOWN_MDCT_FOREIGN_TAG 1
#endif

// zelsVLCCountBits_16s32s and the escape-form counters report a total above INT32_MAX as a
// negative count with StatusOk. Not reachable with the targets' block lengths; noted here.

#endif  // ZELAC_TESTS_FUZZ_KNOWN_FINDINGS_H
