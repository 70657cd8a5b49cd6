/* zelAC: audio-coding primitives (MDCT/FFT, VLC and VQ, AAC, Layer III, SBR/PS and DTS tools).
 *
 * One C header for the whole library: every exported function, the status codes, the public
 * records and the complex sample types. Valid C99 and C++.
 *
 * Ownership: every buffer and record belongs to the caller. Records built by an InitAlloc
 * function stay the caller's until handed to the matching Free.
 */
#ifndef ZELAC_H
#define ZELAC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Status codes ---------------------------------------------------------------------------
 * 0 is success, negative values are errors (the function returned at its first failed check),
 * positive values are warnings returned after the work is complete. */
typedef int32_t ZelStatus;

/* The exports return int32_t rather than this enum, so the result is 32 bits wide whatever type
   the compiler picks for the enum. The numbers are part of the binary interface: a caller built
   against this header keeps them as constants, so a code must not be renumbered. The internal
   zel::StatusNotImplemented, -1000, is kept clear of them. */
enum ZelStatusCode {
    /* The one positive code here. A caller that tests for anything other than StatusOk would
       discard finished work; the test for an error is a value below zero. */
    StatusMisalignedData = 2,
    StatusOk = 0,
    StatusBadData = -2,
    StatusBadArgument = -5,
    StatusBadSize = -6,
    StatusNullPointer = -8,
    StatusNoMemory = -9,
    StatusBadStep = -14,
    StatusBadFftOrder = -15,
    StatusBadFftFlag = -16,
    /* Goes with the tags in frame/record.h, which are compared as whole 32-bit numbers. None of
       those tags is zero, so a zero-filled record matches none of them. */
    StatusTagMismatch = -17,
    StatusBadFirParameter = -26,
    StatusBadShift = -32,
    StatusBadChannelCount = -53,
    StatusVLCError = -127,
    StatusBadCodeTable = -129,
    /* The AAC codes start here and run to -167 with holes: -148, -150 and -165 have no name. A
       message table indexed by distance from -134 needs empty slots there. */
    StatusAacBadOutputStride = -134,
    StatusAacBadWindowShape = -135,
    StatusAacBadObjectType = -136,
    StatusAacBadScalableFlag = -137,
    StatusAacBadDiffControlFlag = -138,
    StatusAacBadMsFlag = -139,
    StatusAacBadLayerFlag = -140,
    StatusAacBadChannelNumber = -141,
    StatusAacBadMsMask = -142,
    StatusAacBadCommonWindow = -143,
    StatusAacBadWindowSequence = -144,
    StatusAacBadWindowGroups = -145,
    StatusAacBadWindowLength = -146,
    StatusAacBadSamplingIndex = -147,
    StatusAacBadBitOffset = -149,
    StatusAacBadProfile = -151,
    StatusAacBadTnsDirection = -152,
    StatusAacBadTnsCoef = -153,
    StatusAacBadTnsCoefRes = -154,
    StatusAacBadTnsOrder = -155,
    StatusAacBadTnsLength = -156,
    StatusAacBadTnsFilterCount = -157,
    StatusAacBadSectionData = -158,
    StatusAacGainControlUnsupported = -159,
    StatusAacBadPulseData = -160,
    StatusAacBadPredSfbMax = -161,
    StatusAacBadMaxSfb = -162,
    StatusAacBadQuantValue = -163,
    StatusAacBadScaleFactor = -164,
    StatusAacBadCodebook = -166,
    StatusAacBadPceCount = -167,
    StatusBadSideInfo = -170,
    StatusBadFrameHeader = -171,
    StatusBadBitOffset = -193,
    /* Lies far outside the -134 to -167 run of the other AAC codes, so a range test for AAC errors
       has to name it separately. */
    StatusAacUnsupportedMode = -9999,
};

/* ---- Complex sample types ---------------------------------------------------------------- */
typedef struct zelComplex32f { float re; float im; } zelComplex32f;
/* Real part first and no padding, so an array of n values has the layout of 2n int32_t, with re at
   2i and im at 2i + 1. The type itself asks for 4-byte alignment, not the 16 bytes that vector
   loads may want. */
typedef struct zelComplex32s { int32_t re; int32_t im; } zelComplex32s;
/* Four bytes per value with 2-byte alignment; element i starts at byte 4i. */
typedef struct zelComplex16s { int16_t re; int16_t im; } zelComplex16s;

/* ---- Version query ----------------------------------------------------------------------- */
typedef struct LibVersionRecord {
    /* These four numbers give versionText in a form that can be compared without parsing: 7, 1, 0
       and 36264. A field inserted among them would shift the positional initialisers in
       frame/version.cpp. */
    int32_t major;
    int32_t minor;
    int32_t update;
    int32_t revision;
    /* Two letters and two zeros, so it also reads as a C string; four nonzero characters would
       leave no terminator. The array ends at byte 20, and with 8-byte pointers four bytes of
       padding follow before name. */
    char targetCode[4];      /* "q5" or "j5", zero-padded */
    /* Points at a string literal, so there is nothing for the caller to free or modify. */
    const char* name;        /* "zelAC SSSE3 (q5)" or "zelAC Nubo (j5)" */
    /* Both variants' records point at the same text, and likewise for buildDate; targetCode and
       name are what tell the variants apart. */
    const char* versionText; /* "7.1.0 (r36264)" */
    const char* buildDate;   /* "Jul 23 2012" */
} LibVersionRecord;

/* ---- Records ----------------------------------------------------------------------------
 * Held by pointer; their layouts are private to the library or completed by the owning tool. */
typedef struct ADIFHeader ADIFHeader;
/* Completed further down, as are the other AAC and Layer III header and side-information records,
   so a caller can declare one and read its fields. A type left incomplete here, such as
   MdctForwardSpec32f, cannot be measured with sizeof; its byte count has to come from a GetSize
   function. */
typedef struct ADTSFrameHeader ADTSFrameHeader;
typedef struct AnalysisFilterState_PQMF_MP3_32f AnalysisFilterState_PQMF_MP3_32f;
typedef struct BitReservoir_MP3 BitReservoir_MP3;
typedef struct ChanPairElt ChanPairElt;
typedef struct DtsSynthesisState DtsSynthesisState;
typedef struct ExtensionHeader ExtensionHeader;
/* frame/record.h lists this record, FIRBlockState_32f and VLCEncodeSpec as the ones whose tag is
   not in the first 32-bit field. A tag check at the default offset 0 would look at another field. */
typedef struct FDPState_32f FDPState_32f;
typedef struct FIRBlockState_32f FIRBlockState_32f;
typedef struct FrameHeader_MP3 FrameHeader_MP3;
typedef struct GranuleSideInfo_MP3 GranuleSideInfo_MP3;
typedef struct IcsInfo IcsInfo;
typedef struct LtpBlock LtpBlock;
typedef struct MainHeader MainHeader;
typedef struct MdctForwardSpec16s MdctForwardSpec16s;
/* Forward and inverse specs are distinct types with distinct tags, 55 and 56 for float and 57 for
   the 16-bit forward one. A mix-up is caught by the compiler when the pointers are typed, and can
   be caught by the tag when they were cast. */
typedef struct MdctForwardSpec32f MdctForwardSpec32f;
typedef struct MdctInverseSpec32f MdctInverseSpec32f;
typedef struct NoiselessChannelInfo NoiselessChannelInfo;
typedef struct PrgCfgElt PrgCfgElt;
typedef struct PsyGranuleResult_MP3 PsyGranuleResult_MP3;
typedef struct PsyModelState_MP3 PsyModelState_MP3;
typedef struct SbrAnalysisSpecRToC32f SbrAnalysisSpecRToC32f;
typedef struct SbrAnalysisSpecRToC32fc SbrAnalysisSpecRToC32fc;
typedef struct SbrAnalysisSpecRToR32f SbrAnalysisSpecRToR32f;
typedef struct SbrAnalysisStateHq32s SbrAnalysisStateHq32s;
typedef struct SbrAnalysisStateLp32s SbrAnalysisStateLp32s;
typedef struct SbrDownSynthesisSpecCToR32f SbrDownSynthesisSpecCToR32f;
typedef struct SbrDownSynthesisSpecCToR32fc SbrDownSynthesisSpecCToR32fc;
typedef struct SbrDownSynthesisSpecRToR32f SbrDownSynthesisSpecRToR32f;
typedef struct SbrDownSynthesisStateHq32s SbrDownSynthesisStateHq32s;
typedef struct SbrDownSynthesisStateLp32s SbrDownSynthesisStateLp32s;
typedef struct SbrEncAnalysisState SbrEncAnalysisState;
typedef struct SbrSynthesisSpecCToR32f SbrSynthesisSpecCToR32f;
typedef struct SbrSynthesisSpecCToR32fc SbrSynthesisSpecCToR32fc;
typedef struct SbrSynthesisSpecRToR32f SbrSynthesisSpecRToR32f;
/* A full-rate state handed to the down-sampled HQ filter needs a pointer cast, because the two are
   unrelated struct types. The tags stay different, 0x434D4163 here and 0x434D4165 for the
   down-sampled one, so the record still tells which kind it is. */
typedef struct SbrSynthesisStateHq32s SbrSynthesisStateHq32s;
typedef struct SbrSynthesisStateLp32s SbrSynthesisStateLp32s;
typedef struct SynthesisFilterState_PQMF_MP3_32f SynthesisFilterState_PQMF_MP3_32f;
/* One code of a VLC code table: the value it stands for (tuple tables: the elements packed as
 * tupleSize fields of elementBits bits, element 0 most significant), the code word right-aligned
 * (its first stream bit is bit length-1), and the code length in bits, 1 to 32. */
typedef struct VLCCodeEntry {
    /* With tupleSize 2 and elementBits 4, the pair 3, 5 is stored as 3 * 16 + 5 = 53. Fields of a
       tuple have to fit together in these 32 bits. */
    int32_t value;
    /* Leading zeros of a code word are visible only through length: code 1 with length 3 is the
       bit string 001, while code 1 with length 1 is just 1. */
    int32_t code;
    /* A code of length 32 fills the whole int32_t, so one that begins with a 1 bit reads as
       negative. Shifting it as uint32_t avoids sign extension. */
    int32_t length;
} VLCCodeEntry;
typedef struct VLCDecodeSpec VLCDecodeSpec;
/* Its tag constant equals that of VLCDecodeSpec, so the tag number cannot separate the two kinds.
   The pointer types do, which is a reason not to cast between them. */
typedef struct VLCDecodeUTupleSpec VLCDecodeUTupleSpec;
typedef struct VLCEncodeSpec VLCEncodeSpec;
/* Among the records built by an Init function, this one has no tag constant in frame/record.h. */
typedef struct VQCodeBook VQCodeBook;

/* ---- Frame and vector tools ------------------------------------------------------------------ */
/* The running variant's record: never null, read-only, valid while loaded. */
const LibVersionRecord* zelacGetLibVersion(void);
/* Calls reach the implementations through the assembler stubs in frame/dispatch.cpp, which
   overwrite eax and r11 before they jump. Arguments in registers or on the stack are untouched,
   but a variadic prototype would lose the vector-register count that the System V convention
   passes in al. */
ZelStatus zelsCalcSF_16s32f(const int16_t* pSrc, int32_t offset, float* pDst, int32_t len);
/* pDst is an array of nChannels pointers, so the caller provides that array as well as the channel
   buffers. For two channels, L0 R0 L1 R1 separates into L0 L1 and R0 R1. */
ZelStatus zelsDeinterleave_16s(const int16_t* pSrc, int32_t nChannels, int32_t len, int16_t** pDst);
ZelStatus zelsDeinterleave_32f(const float* pSrc, int32_t nChannels, int32_t len, float** pDst);
/* This record has no GetSize or Init function, so it comes from zelsFIRBlockInitAlloc_32f and goes
   back through here. */
ZelStatus zelsFIRBlockFree_32f(FIRBlockState_32f* pState);
/* order and len are fixed for the life of the state, since zelsFIRBlockOne_32f takes neither. With
   order 4, that call's pTaps has to supply pTaps[0] to pTaps[3]. */
ZelStatus zelsFIRBlockInitAlloc_32f(FIRBlockState_32f** ppState, int32_t order, int32_t len);
/* pTaps: order taps, pTaps[0] for the newest block; pDst may equal pSrc. */
ZelStatus zelsFIRBlockOne_32f(const float* pSrc, float* pDst, FIRBlockState_32f* pState,
                              const float* pTaps);
/* Neither C nor C++ converts int16_t** to const int16_t** implicitly. A caller with writable
   channel buffers needs an array of const pointers or a cast, and the same holds for the other
   parameters of this shape. */
ZelStatus zelsInterleave_16s(const int16_t** pSrc, int32_t nChannels, int32_t len, int16_t* pDst);
ZelStatus zelsInterleave_32f(const float** pSrc, int32_t nChannels, int32_t len, float* pDst);
ZelStatus zelsJoin_32f16s_D2L(const float** pSrc, int32_t nChannels, int32_t len, int16_t* pDst);
ZelStatus zelsMakeFloat_16s32f(const int16_t* pMant, const int16_t* pExp, int32_t len, float* pDst);
ZelStatus zelsPow34_16s_Sfs(const int16_t* pSrc, int32_t inScaleFactor, int16_t* pDst,
                            int32_t scaleFactor, int32_t len);
ZelStatus zelsPow34_32f(const float* pSrc, float* pDst, int32_t len);
ZelStatus zelsPow34_32f16s(const float* pSrc, int16_t* pDst, int32_t len);
/* pBandOffset: nBands + 1 offsets in units of groupLen elements. */
ZelStatus zelsPow43Scale_16s32s_Sf(const int16_t* pSrc, int32_t* pDst, const int16_t* pScaleFactor,
                                   const int32_t* pBandOffset, int32_t offset, int32_t nBands,
                                   int32_t groupLen, int32_t gain);
ZelStatus zelsPow43_16s32f(const int16_t* pSrc, float* pDst, int32_t len);
/* pBandOffset: nBands + 1 element offsets; pScale: one factor per band. */
ZelStatus zelsScale_32f_I(float* pSrcDst, const float* pScale, const int32_t* pBandOffset,
                          int32_t nBands);
ZelStatus zelsSpread_16s_Sfs(int16_t src1, int16_t src2, int32_t inScaleFactor, int16_t* pDst);

/* ---- Transform: MDCT ------------------------------------------------------------------------- */
ZelStatus zelsMDCTFwdFree_16s(MdctForwardSpec16s* pSpec);
/* Takes the pointer by value, so the caller's variable still holds the old address afterwards and
   has to be cleared by hand. A spec that Init placed in caller memory is released by the caller
   instead. */
ZelStatus zelsMDCTFwdFree_32f(MdctForwardSpec32f* pSpec);
/* Asks an existing spec for its work size, which suits a caller that used InitAlloc.
   zelsMDCTFwdGetSize_16s answers from the length alone, before there is a spec. */
ZelStatus zelsMDCTFwdGetBufSize_16s(const MdctForwardSpec16s* pSpec, int32_t* pSize);
ZelStatus zelsMDCTFwdGetBufSize_32f(const MdctForwardSpec32f* pSpec, int32_t* pSize);
/* pSpecSize, pInitSize, pWorkSize: out, in bytes. */
ZelStatus zelsMDCTFwdGetSize_16s(int32_t len, int32_t* pSpecSize, int32_t* pInitSize,
                                 int32_t* pWorkSize);
/* pSpecSize, pInitSize, pWorkSize: out, in bytes. */
ZelStatus zelsMDCTFwdGetSize_32f(int32_t len, int32_t* pSpecSize, int32_t* pInitSize,
                                 int32_t* pWorkSize);
/* ppSpec is the address of the caller's pointer, which receives the new spec. Read it after
   checking the status, because a failed allocation has its own code, StatusNoMemory. */
ZelStatus zelsMDCTFwdInitAlloc_16s(MdctForwardSpec16s** ppSpec, int32_t len);
ZelStatus zelsMDCTFwdInitAlloc_32f(MdctForwardSpec32f** ppSpec, int32_t len);
/* Comes after GetSize with the same len: pMemSpec needs the reported spec size and pMemInit the
   init size. Later calls take *ppSpec, the address reported here, rather than pMemSpec. */
ZelStatus zelsMDCTFwdInit_16s(MdctForwardSpec16s** ppSpec, int32_t len, uint8_t* pMemSpec,
                              uint8_t* pMemInit);
ZelStatus zelsMDCTFwdInit_32f(MdctForwardSpec32f** ppSpec, int32_t len, uint8_t* pMemSpec,
                              uint8_t* pMemInit);
/* The spec is read through a const pointer and scratch memory is passed apart from it. Concurrent
   calls can therefore name the same spec, but each needs its own pBuffer. */
ZelStatus zelsMDCTFwd_16s_Sfs(const int16_t* pSrc, int16_t* pDst, const MdctForwardSpec16s* pSpec,
                              int32_t scaleFactor, uint8_t* pBuffer);
/* pBuffer: work buffer of GetBufSize bytes, or null to allocate one per call. */
ZelStatus zelsMDCTFwd_32f(const float* pSrc, float* pDst, const MdctForwardSpec32f* pSpec,
                          uint8_t* pBuffer);
/* An MDCT turns 2N samples into N coefficients, so the one buffer has to be sized for the samples:
   2048 values in, 1024 out. */
ZelStatus zelsMDCTFwd_32f_I(float* pSrcDst, const MdctForwardSpec32f* pSpec, uint8_t* pBuffer);
ZelStatus zelsMDCTInvFree_32f(MdctInverseSpec32f* pSpec);
/* Needs an inverse spec; one built by the forward functions is another type with another tag. */
ZelStatus zelsMDCTInvGetBufSize_32f(const MdctInverseSpec32f* pSpec, int32_t* pSize);
/* pSpecSize, pInitSize, pWorkSize: out, in bytes. */
ZelStatus zelsMDCTInvGetSize_32f(int32_t len, int32_t* pSpecSize, int32_t* pInitSize,
                                 int32_t* pWorkSize);
ZelStatus zelsMDCTInvInitAlloc_32f(MdctInverseSpec32f** ppSpec, int32_t len);
ZelStatus zelsMDCTInvInit_32f(MdctInverseSpec32f** ppSpec, int32_t len, uint8_t* pMemSpec,
                              uint8_t* pMemInit);
ZelStatus zelsMDCTInv_32f(const float* pSrc, float* pDst, const MdctInverseSpec32f* pSpec,
                          uint8_t* pBuffer);
/* The output is the longer side here: N coefficients become 2N samples, so pSrcDst needs room for
   2N values although half as many are input. Overlapping with the neighbouring block is a separate
   step for the caller. */
ZelStatus zelsMDCTInv_32f_I(float* pSrcDst, const MdctInverseSpec32f* pSpec, uint8_t* pBuffer);

/* ---- Variable-length coding and vector quantisation ------------------------------------------ */
ZelStatus zelsVLCCountBits_16s32s(const int16_t* pSrc, int32_t srcLen, int32_t* pCount,
                                  const VLCEncodeSpec* pSpec);
/* There is no linbits argument because an AAC escape carries its own length: N ones, a zero, then
   N + 4 bits, standing for 2^(N+4) plus those bits. The value 20 is 16 + 4, so N is 0 and the
   escape takes 5 bits. */
ZelStatus zelsVLCCountEscBits_AAC_16s32s(const int16_t* pSrc, int32_t srcLen, int32_t* pCount,
                                         const VLCEncodeSpec* pSpec);
/* Layer III sends a magnitude of 15 or more as 15 plus an extra field of linbits bits. With
   linbits 4 the largest value is 15 + 15 = 30, so the choice of linbits depends on the peak of the
   data. */
ZelStatus zelsVLCCountEscBits_MP3_16s32s(const int16_t* pSrc, int32_t srcLen, int32_t linbits,
                                         int32_t* pCount, const VLCEncodeSpec* pSpec);
/* The pointer and the bit offset together name one stream position, and both are passed by address
   so that calls can be chained. Moving 13 bits on from offset 6 gives 19, which is two bytes and
   offset 3. */
ZelStatus zelsVLCDecodeBlock_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                                   int32_t dstLen, const VLCDecodeSpec* pSpec);
ZelStatus zelsVLCDecodeEscBlock_AAC_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                                          int32_t dstLen, const VLCDecodeSpec* pSpec);
/* linbits belongs to the code table chosen for the data, not to the spec, so it has to be supplied
   with each call and agree with the value the encoder used. */
ZelStatus zelsVLCDecodeEscBlock_MP3_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                          int32_t linbits, int16_t* pDst, int32_t dstLen,
                                          const VLCDecodeSpec* pSpec);
/* One of three exports that return nothing, all of them VLC Free functions, so a caller gets no
   status to check. */
void zelsVLCDecodeFree_32s(VLCDecodeSpec* pSpec);
/* Takes the same four table arguments as Init because the size depends on them. Measuring with one
   table and building with another breaks the match between the buffer and the record. */
ZelStatus zelsVLCDecodeGetSize_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                   const int32_t* pSubTablesSizes, int32_t numSubTables,
                                   int32_t* pSize);
/* *ppSpec receives the raw block; hand that pointer to the matching Free. */
ZelStatus zelsVLCDecodeInitAlloc_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                     const int32_t* pSubTablesSizes, int32_t numSubTables,
                                     VLCDecodeSpec** ppSpec);
/* pSpec: caller buffer of GetSize bytes; the record sits at its first 64-byte boundary. */
ZelStatus zelsVLCDecodeInit_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                const int32_t* pSubTablesSizes, int32_t numSubTables,
                                VLCDecodeSpec* pSpec);
ZelStatus zelsVLCDecodeOne_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                                 const VLCDecodeSpec* pSpec);
/* Reads several elements per code word, as the tuple spec defines; elements leave the code's value
   field from the most significant end, so 53 in 4-bit pairs gives 3, then 5. */
ZelStatus zelsVLCDecodeUTupleBlock_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                                         int32_t dstLen, const VLCDecodeUTupleSpec* pSpec);
ZelStatus zelsVLCDecodeUTupleEscBlock_AAC_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                                int16_t* pDst, int32_t dstLen,
                                                const VLCDecodeUTupleSpec* pSpec);
ZelStatus zelsVLCDecodeUTupleEscBlock_MP3_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                                int32_t linbits, int16_t* pDst, int32_t dstLen,
                                                const VLCDecodeUTupleSpec* pSpec);
void zelsVLCDecodeUTupleFree_32s(VLCDecodeUTupleSpec* pSpec);
/* tupleSize and elementBits describe how VLCCodeEntry.value is packed, so tupleSize * elementBits
   cannot exceed 32. Four elements of 2 bits take 8 bits. */
ZelStatus zelsVLCDecodeUTupleGetSize_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                         const int32_t* pSubTablesSizes, int32_t numSubTables,
                                         int32_t tupleSize, int32_t elementBits, int32_t* pSize);
ZelStatus zelsVLCDecodeUTupleInitAlloc_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                           const int32_t* pSubTablesSizes, int32_t numSubTables,
                                           int32_t tupleSize, int32_t elementBits,
                                           VLCDecodeUTupleSpec** ppSpec);
/* There is no output pointer, so the record's address is not reported back; later calls are given
   the same pSpec that was passed in here. */
ZelStatus zelsVLCDecodeUTupleInit_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                      const int32_t* pSubTablesSizes, int32_t numSubTables,
                                      int32_t tupleSize, int32_t elementBits,
                                      VLCDecodeUTupleSpec* pSpec);
ZelStatus zelsVLCDecodeUTupleOne_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset, int16_t* pDst,
                                       const VLCDecodeUTupleSpec* pSpec);
/* A nonzero bit offset starts the output inside a byte that may already hold earlier fields, so
   the stream byte at the starting position is part of the input as well as the output. */
ZelStatus zelsVLCEncodeBlock_16s1u(const int16_t* pSrc, int32_t srcLen, uint8_t** ppBitStream,
                                   int32_t* pBitOffset, const VLCEncodeSpec* pSpec);
ZelStatus zelsVLCEncodeEscBlock_AAC_16s1u(const int16_t* pSrc, int32_t srcLen,
                                          uint8_t** ppBitStream, int32_t* pBitOffset,
                                          const VLCEncodeSpec* pSpec);
/* linbits has to be the value given to zelsVLCCountEscBits_MP3_16s32s, or the bit count planned
   for this block will not match what is written. */
ZelStatus zelsVLCEncodeEscBlock_MP3_16s1u(const int16_t* pSrc, int32_t srcLen, int32_t linbits,
                                          uint8_t** ppBitStream, int32_t* pBitOffset,
                                          const VLCEncodeSpec* pSpec);
void zelsVLCEncodeFree_32s(VLCEncodeSpec* pSpec);
/* Needs no sub-table sizes, unlike the decoder's GetSize: the code entries and their number are
   the whole input. */
ZelStatus zelsVLCEncodeGetSize_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                   int32_t* pSize);
ZelStatus zelsVLCEncodeInitAlloc_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                     VLCEncodeSpec** ppSpec);
/* Like the tuple decoder's Init, reports no new address; pSpec stays the handle. */
ZelStatus zelsVLCEncodeInit_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                VLCEncodeSpec* pSpec);
/* Takes one source value by value, so the position in ppBitStream and pBitOffset is the only thing
   that links successive calls. */
ZelStatus zelsVLCEncodeOne_16s1u(int16_t src, uint8_t** ppBitStream, int32_t* pBitOffset,
                                 const VLCEncodeSpec* pSpec);
ZelStatus zelsVQCodeBookFree_32f(VQCodeBook* pCodeBook);
/* length and height have to be the same here and in the Init that follows, since they are all that
   describes the codebook's size. */
ZelStatus zelsVQCodeBookGetSize_32f(int32_t length, int32_t height, int32_t* pSize);
/* pSrc carries no element count, so length and height are also the only bounds on how much of it
   may be read. */
ZelStatus zelsVQCodeBookInitAlloc_32f(const float* pSrc, VQCodeBook** ppCodeBook, int32_t length,
                                      int32_t height);
/* pMem: caller memory of GetSize bytes; the codebook starts at pMem itself. */
ZelStatus zelsVQCodeBookInit_32f(const float* pSrc, VQCodeBook** ppCodeBook, int32_t length,
                                 int32_t height, VQCodeBook* pMem);
/* ppPolarity, ppIndx, ppSign: one array per codebook, one entry per division. */
ZelStatus zelsVQIndexSelect_32f(const float* pSrc, const float* pWeights, int32_t nDiv,
                                const int32_t* pLengths, int32_t nCand, const int32_t** ppPolarity,
                                int32_t** ppIndx, int32_t** ppSign, VQCodeBook** ppCodeBooks,
                                int32_t nCodeBooks);
/* pLengths comes before nDiv here but after it in the index and preliminary selections, so an
   argument list cannot be copied between them. The candidates are inputs: index and sign lists
   that a preliminary selection can supply, with nDiv * nCand entries per codebook, 40 for 10
   divisions of 4 candidates. */
ZelStatus zelsVQMainSelect_32f(const float* pSrc, const float* pWeights, const int32_t* pLengths,
                               int32_t nDiv, int32_t nCand, const int32_t** ppIndexCand,
                               const int32_t** ppSignCand, int32_t** ppIndx, int32_t** ppSign,
                               VQCodeBook** ppCodeBooks, int32_t nCodeBooks);
/* pIndx, pSign: out, nCand entries per division. */
ZelStatus zelsVQPreliminarySelect_32f(const float* pSrc, const float* pWeights, int32_t nDiv,
                                      const int32_t* pLengths, int32_t* pIndx, int32_t* pSign,
                                      int32_t nCand, const int32_t* pPolarity,
                                      VQCodeBook* pCodeBook);
/* Reads the index and sign lists through const int32_t**, while the selections write them through
   int32_t**; passing the same arrays on needs a cast or a second pointer array. */
ZelStatus zelsVQReconstruction_32f(const int32_t** ppIndx, const int32_t** ppSign,
                                   const int32_t* pLengths, int32_t nDiv, int32_t nCodeBooks,
                                   float* pDst, VQCodeBook** ppCodeBooks);

/* ---- AAC tools ------------------------------------------------------------------------------- */
/* AAC side-information records: headers, program configuration, ics_info, channel pairs, TNS,
 * LTP and the scalable-layer headers. */
/* Every field holds its bitstream value right-aligned; no record carries a tag. */
struct ADTSFrameHeader {
    /* In ADTS, 1 marks MPEG-2 AAC and 0 marks MPEG-4. */
    int32_t id;
    int32_t layer;
    int32_t protection_absent;              /* 0: a 16-bit CRC word follows the header */
    /* The coded value is the MPEG-4 object type minus one, so AAC LC, object type 2, appears as 1. */
    int32_t profile;
    /* An index into the AAC rate table, not a rate in hertz: 3 stands for 48000 and 4 for 44100. */
    int32_t sampling_frequency_index;
    int32_t private_bit;
    /* Zero means the layout is not given here and comes from a program configuration element. The
       value is not always a channel count: 7 stands for eight channels. */
    int32_t channel_configuration;
    int32_t original_copy;
    int32_t home;
    int32_t reserved;                       /* never written */
    int32_t copyright_identification_bit;
    int32_t copyright_identification_start;
    /* Counts the whole frame in bytes, header included. With a 7-byte header and no CRC, a length
       of 371 leaves 364 bytes of payload; adding it to the frame's first byte gives the next
       header. */
    int32_t aac_frame_length;
    /* The all-ones value 0x7FF signals a variable-rate stream rather than a fill level. */
    int32_t adts_buffer_fullness;
    /* Usable directly as a loop count. At 1024 samples per block, a value of 2 means 2048 samples
       per channel. */
    int32_t num_raw_data_blocks;            /* the coded value plus one (1..4) */
    /* Holds whatever was there before when protection_absent is 1, so test that flag before
       reading it. */
    int32_t crc_check;                      /* written only when protection_absent is 0 */
};

struct ADIFHeader {
    /* For a valid header the four letters ADIF give 0x41444946, whatever the byte order of the
       machine. */
    int32_t adif_id;                        /* first stream byte in the high 8 bits */
    int32_t copyright_id_present;
    int32_t original_copy;
    int32_t home;
    int32_t bitstream_type;                 /* 0: a buffer fullness precedes each PCE */
    int32_t bitrate;
    int32_t num_program_config_elements;    /* the coded value plus one (1..16) */
    /* Entry i belongs to program configuration i; 16 entries cover the largest count. */
    int32_t adif_buffer_fullness[16];       /* written only when bitstream_type is 0 */
    /* 72 bits of identifier with no room for a terminator, so it cannot be treated as a string. */
    uint8_t copyright_id[9];                /* written only when copyright_id_present is 1 */
};

struct PrgCfgElt {
    int32_t element_instance_tag;
    int32_t object_type;
    int32_t sampling_frequency_index;
    /* Counts elements, not channels: a front row of one single and one pair element gives 2 here
       but three channels. The same applies to the side and back counts. */
    int32_t num_front_channel_elements;
    int32_t num_side_channel_elements;
    int32_t num_back_channel_elements;
    /* Coded in 2 bits, so at most 3, which the four-entry tag array covers. The data-element count
       has 3 bits for its 8 entries, and the coupling count 4 bits for its 16. */
    int32_t num_lfe_channel_elements;
    int32_t num_assoc_data_elements;
    int32_t num_valid_cc_elements;
    int32_t mono_mixdown_present;
    /* Zero is also a legal element number, so test mono_mixdown_present to tell it from absence.
       The stereo number works the same way. */
    int32_t mono_mixdown_element_number;    /* 0 unless present */
    int32_t stereo_mixdown_present;
    int32_t stereo_mixdown_element_number;  /* 0 unless present */
    int32_t matrix_mixdown_idx_present;
    int32_t matrix_mixdown_idx;             /* 0 unless present */
    int32_t pseudo_surround_enable;         /* 0 unless present */
    /* 1 marks a channel pair and 0 a single channel. Read only the first
       num_front_channel_elements entries; the matching tag is at the same index of
       front_element_tag_select. */
    int32_t front_element_is_cpe[16];
    int32_t front_element_tag_select[16];
    int32_t side_element_is_cpe[16];
    int32_t side_element_tag_select[16];
    int32_t back_element_is_cpe[16];
    int32_t back_element_tag_select[16];
    int32_t lfe_element_tag_select[4];
    int32_t assoc_data_element_tag_select[8];
    /* 1 marks an independently switched coupling channel; the entry pairs with the tag at the same
       index of the next array. */
    int32_t cc_element_is_ind_sw[16];
    int32_t valid_cc_element_tag_select[16];
    /* Coded in 8 bits, so at most 255. Use it as the length of comment_field_data, which is not
       described as zero-terminated. */
    int32_t comment_field_bytes;
    uint8_t comment_field_data[256];
};

/* Window sequences: 0 long, 1 long start, 2 eight short, 3 long stop. */
struct IcsInfo {
    int32_t ics_reserved_bit;
    int32_t window_sequence;
    int32_t window_shape;                   /* 0 sine, 1 KBD */
    /* The number of bands sent, so bands 0 to max_sfb - 1 carry data and 0 means an empty
       spectrum. For eight short windows it applies to each window. */
    int32_t max_sfb;
    /* Seven bits for windows 1 to 7, highest bit first; a 1 joins a window to the one before. The
       pattern 1101101 gives groups of 3, 3 and 2 windows, so num_window_groups is 3. */
    int32_t scale_factor_grouping;          /* short windows only */
    int32_t predictor_data_present;
    int32_t predictor_reset;
    /* AAC numbers the reset groups 1 to 30 and interleaves them: group g covers spectral lines g -
       1, g + 29, g + 59 and so on. */
    int32_t predictor_reset_group_number;
    /* One flag per scale-factor band; 41 is the largest prediction band limit among the AAC
       sampling rates. The byte array ends at offset 73, so three bytes of padding come before the
       next field. */
    uint8_t prediction_used[41];
    int32_t num_window_groups;
    /* The lengths in use add up to 8 for short windows; a long sequence is one group of one
       window. Entries from num_window_groups on have no meaning. */
    int32_t window_group_length[8];
};

struct ChanPairElt {
    /* When it is 1 both channels share one ics_info, and only then does the AAC syntax carry an
       M/S mask. */
    int32_t common_window;
    /* 0 means no M/S band, 1 means the flags in ms_used decide, and 2 means M/S in all bands. The
       value 3 is reserved. */
    int32_t ms_mask_present;
    /* Rows have a fixed length of 60 whatever max_sfb is, so seen as a flat array the flag of
       group 2, band 5 is at 2 * 60 + 5 = 125. */
    uint8_t ms_used[8][60];                 /* [group][band] */
};

typedef struct TnsBlock TnsBlock;
/* n_filt is indexed by window but length, order and direction by a running filter number, so
   finding a window's filters means adding up n_filt of the windows before it. With n_filt 1, 0, 2,
   window 2 owns filters 1 and 2. */
struct TnsBlock {
    int32_t tns_data_present;
    /* A long sequence uses entry 0 alone, with up to 3 filters; short windows have at most one
       each, so eight filter entries are enough in both cases. */
    int32_t n_filt[8];                      /* per window */
    int32_t coef_res[8];                    /* per window: 3 or 4 bits */
    int32_t length[8];                      /* per filter, stream order */
    int32_t order[8];                       /* per filter */
    int32_t direction[8];                   /* per filter of nonzero order */
    int32_t reserved[8];
    /* Sixty entries cover both extremes of the syntax: three long filters of order 20 give 60, and
       eight short filters of order 7 give 56. */
    int8_t coef[60];                        /* all filters' coefficient indices */
};

struct LtpBlock {
    int32_t ltp_data_present;
    /* Distance back into the decoded signal in samples, coded in 11 bits, so 0 to 2047. */
    int32_t ltp_lag;
    /* In Q14, 16384 stands for 1.0. The largest AAC prediction gain, about 1.37, becomes about
       22440 and fits in 16 bits. */
    int16_t ltp_coef;                       /* Q14 gain; the 16 bits after it are not written */
    int16_t reserved;
    /* Band numbers are shifted by one: band 5 is at index 6, and the 61 entries are one flag plus
       60 bands. */
    int32_t long_used[61];                  /* [0]: ltp_data_present, [1 + sfb]: band sfb */
    int32_t short_used[8];
    int32_t short_lag_present[8];
    int32_t short_lag[8];
};

/* The scalable main-layer header; the MPEG-4 parsers also keep both channels' LTP data in it. */
struct MainHeader {
    int32_t window_sequence;
    int32_t window_shape;
    int32_t max_sfb;
    int32_t scale_factor_grouping;
    int32_t num_window_groups;
    int32_t window_group_length[8];
    int32_t ms_mask_present;
    /* Must point at 480 writable bytes before the header is decoded. Copying the struct copies the
       pointer, so both copies then share one set of flags. */
    uint8_t* ms_used;                       /* caller's buffer of 8 x 60 flags */
    TnsBlock tns[2];
    /* zelsDecodeChanPairElt_MP4_AAC takes a whole MainHeader as the holder for these two blocks. */
    LtpBlock ltp[2];
};

struct ExtensionHeader {
    int32_t ms_mask_present;
    int32_t max_sfb;
    /* Borrowed like MainHeader's pointer; the record neither contains nor owns the flags. */
    uint8_t* ms_used;                       /* caller's buffer, 60 flags per row */
    TnsBlock tns[2];
    /* Filled in the order read, so an index is a reading position and cannot be assumed to be a
       band number. */
    int32_t diff_control_lr[2][51];         /* per channel, in the order read */
};

/* AAC noiseless decoding: the per-channel record. */
struct NoiselessChannelInfo {
    /* Before a decode the caller fills the fields marked in, among them the ics_info pointer; the
       side information and section lists come back in the same record. A second channel therefore
       needs its own record if both results are to be kept. */
    int32_t reserved0;
    int32_t reserved1;
    /* The twelve values cover 96000 down to 8000 Hz. The rate selects the band tables, so a wrong
       index misplaces bands rather than just changing the playback speed. */
    int32_t sampling_frequency_index;       /* in: 0..11 */
    int32_t pred_sfb_max;                   /* in: prediction band limit (0 for the LC decoder) */
    int32_t reserved2;
    /* Multiplied by num_windows it gives 1024 either way: 8 * 128 or 1 * 1024. */
    int32_t window_length;                  /* out: 128 or 1024 */
    int32_t num_windows;                    /* out: 8 or 1 */
    /* Depends on the rate as well as the window length: at 44100 Hz AAC has 49 long bands and 14
       short ones. */
    int32_t num_swb;                        /* out: bands per window */
    /* The starting value for the differentially coded scale factors, so an error here shifts the
       level of all bands coded after it. */
    int32_t global_gain;
    /* Pulse data is legal with long windows only. */
    int32_t pulse_data_present;
    int32_t tns_data_present;
    int32_t gain_control_data_present;
    /* Borrowed from the caller and needed throughout the call. The two channels of a common-window
       pair can point at the same IcsInfo. */
    IcsInfo* ics_info;                      /* in: the channel's ics_info */
    int32_t reserved3;
    /* 120 entries hold eight groups of 15 short bands even if each band is its own section; a long
       frame needs at most 51. */
    uint8_t sect_cb[120];                   /* sections of all groups in order */
    uint8_t sect_end[120];                  /* end band of each section, within its group */
    /* Gives the way into the two section lists, which have no gaps between groups: with counts 2
       and 3, group 1 owns entries 2 to 4. */
    int32_t num_sec[8];                     /* sections per window group */
    /* These five lists follow the indexing of TnsBlock, but the coefficients have no place in this
       record; they go to the pTnsCoef buffer of the decoding call. */
    int32_t tns_n_filt[8];
    int32_t tns_coef_res[8];
    int32_t tns_length[8];
    int32_t tns_order[8];
    int32_t tns_direction[8];
};

/* predSfbMax depends on the sampling rate and bounds the prediction flags, for which IcsInfo has
   41 places. */
ZelStatus zelsDecodeChanPairElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, IcsInfo* pIcsInfo,
                                    ChanPairElt* pChanPairElt, int32_t predSfbMax);
/* pLtpHolder: out, receives the LtpBlock of both channels. */
ZelStatus zelsDecodeChanPairElt_MP4_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                        IcsInfo* pIcsInfo, ChanPairElt* pChanPairElt,
                                        MainHeader* pLtpHolder, int32_t predSfbMax,
                                        int32_t audioObjectType);
/* The count is one byte, followed by a second when the first is 255, so pDataElt may have to take
   255 + 255 = 510 bytes. */
ZelStatus zelsDecodeDatStrElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t* pDataTag,
                                  int32_t* pDataCnt, uint8_t* pDataElt);
/* What an extension layer contains depends on the layers below it, so the flags, band limits and
   window sequence are handed in by the caller instead of being read from this header. */
ZelStatus zelsDecodeExtensionHeader_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                        ExtensionHeader* pExtHeader, int32_t tnsFlag,
                                        int32_t msFlag, int32_t diffCtrlFlag, int32_t lastMaxSfbMs,
                                        int32_t maxSfbCore, int32_t windowSequence);
/* The count is 4 bits; 15 adds a further byte minus one. The largest is 15 + 255 - 1 = 269 bytes,
   which pFillElt has to hold. */
ZelStatus zelsDecodeFillElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t* pFillCnt,
                                uint8_t* pFillElt);
/* The right channel is derived from the left, so the left spectrum must already be dequantised. In
   AAC the scale factor of such a band is an intensity position, and 4 steps halve the amplitude. */
ZelStatus zelsDecodeIsStereo_AAC_32s(const int32_t* pSrcL, int32_t* pDstR,
                                     const int16_t* pScaleFactor, const uint8_t* pSfbCb,
                                     int32_t numWinGroup, const int32_t* pWinGroupLen,
                                     int32_t maxSfb, int32_t samplingRateIndex, int32_t winLen);
ZelStatus zelsDecodeMainHeader_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                   MainHeader* pMainHeader, int32_t channelNum,
                                   int32_t monoStereoFlag);
/* Beyond the plain noise call this takes the channel, the M/S flags and pNoiseSeeds. In AAC a
   noise band with its M/S flag set uses the same random vector in both channels, so the second
   channel has to repeat the first one's noise. */
ZelStatus zelsDecodeMsPNS_AAC_32s(int32_t* pSrcDst, int32_t* pLtpUsed, const uint8_t* pSfbCb,
                                  const int16_t* pScaleFactor, int32_t maxSfb, int32_t numWinGroup,
                                  const int32_t* pWinGroupLen, int32_t samplingRateIndex,
                                  int32_t winLen, uint32_t* pRandomSeed, int32_t channel,
                                  const uint8_t* pMsUsed, uint32_t* pNoiseSeeds);
/* Replaces mid and side by their sum and difference: M = 10 and S = 3 become 13 and 7. pSfbCb is
   writable here, unlike in the neighbouring calls, so a caller reusing that array afterwards must
   expect it to have changed. */
ZelStatus zelsDecodeMsStereo_AAC_32s_I(int32_t* pSrcDstL, int32_t* pSrcDstR, int32_t msMaskPresent,
                                       const uint8_t* pMsUsed, uint8_t* pSfbCb, int32_t numWinGroup,
                                       const int32_t* pWinGroupLen, int32_t maxSfb,
                                       int32_t samplingRateIndex, int32_t winLen);
/* pRandomSeed is both read and written. Keep it between calls, because resetting it per frame
   would repeat the same noise. */
ZelStatus zelsDecodePNS_AAC_32s(int32_t* pSrcDst, int32_t* pLtpUsed, const uint8_t* pSfbCb,
                                const int16_t* pScaleFactor, int32_t maxSfb, int32_t numWinGroup,
                                const int32_t* pWinGroupLen, int32_t samplingRateIndex,
                                int32_t winLen, uint32_t* pRandomSeed);
ZelStatus zelsDecodePrgCfgElt_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                  PrgCfgElt* pPrgCfgElt);
/* reserved: not read. */
ZelStatus zelsDecodeTNS_AAC_32s_I(int32_t* pSrcDst, const int32_t* pNumFilt, const int32_t* pLength,
                                  const int32_t* pOrder, const int32_t* pCoefRes,
                                  const int8_t* pCoef, const int32_t* pDirection, int32_t maxSfb,
                                  int32_t reserved, int32_t samplingRateIndex, int32_t winLen);
/* Short-window spectra arrive grouped: within a group, each band holds the lines of window 0, then
   window 1, and so on. For 3 windows and a band 4 lines wide that is 12 values in a row, which
   have to be spread over three windows. */
ZelStatus zelsDeinterleaveSpectrum_AAC_32s(const int32_t* pSrc, int32_t* pDst, int32_t numWinGroup,
                                           const int32_t* pWinGroupLen, int32_t maxSfb,
                                           int32_t samplingRateIndex, int32_t winLen);
/* Applies the analysis direction of the filter that the decoding call undoes. The ninth argument
   is a profile here, while the decoder ignores its ninth, so the two calls are not interchangeable
   by name alone. */
ZelStatus zelsEncodeTNS_AAC_32s_I(int32_t* pSrcDst, const int32_t* pNumFilt, const int32_t* pLength,
                                  const int32_t* pOrder, const int32_t* pCoefRes,
                                  const int8_t* pCoef, const int32_t* pDirection, int32_t maxSfb,
                                  int32_t profile, int32_t samplingRateIndex, int32_t winLen);
ZelStatus zelsFDPFree_32f(FDPState_32f* pState);
/* pState is writable because the predictor adapts to what it has seen. Frames of one channel must
   be passed in order, and two channels need two states. */
ZelStatus zelsFDPFwd_32f(const float* pSrc, float* pDst, FDPState_32f* pState);
ZelStatus zelsFDPGetSize_32f(int32_t len, int32_t* pSize);
ZelStatus zelsFDPInitAlloc_32f(FDPState_32f** ppState, int32_t len);
/* Places the state in caller memory of the size from zelsFDPGetSize_32f, asked with the same len;
   continue with *ppState. */
ZelStatus zelsFDPInit_32f(FDPState_32f** ppState, int32_t len, uint8_t* pMem);
ZelStatus zelsFDPInv_32f_I(float* pSrcDst, const int32_t* pBandOffset, int32_t nBands,
                           const uint8_t* pPredUsed, FDPState_32f* pState);
/* The three resets differ in reach: this one takes a start and a step, the next one bands with a
   flag set, and the last one the whole state. */
ZelStatus zelsFDPResetGroup_32f(int32_t start, int32_t step, FDPState_32f* pState);
ZelStatus zelsFDPResetSfb_32f(const int32_t* pBandOffset, int32_t nBands, const uint8_t* pResetFlag,
                              FDPState_32f* pState);
ZelStatus zelsFDPReset_32f(FDPState_32f* pState);
/* First step of MPEG-4 long-term prediction. The predicted samples then go through the forward
   MDCT and the forward TNS filter, zelsLongTermReconstruct_AAC_32s adds the bands in use to the
   spectrum, and zelsLtpUpdate_AAC_32s prepares the history for the next frame. */
ZelStatus zelsLongTermPredict_AAC_32s(const int32_t* pBuffer, int32_t* pPredicted,
                                      const LtpBlock* pLtp, int32_t windowSequence);
ZelStatus zelsLongTermReconstruct_AAC_32s(const int32_t* pSrcEst, int32_t* pSrcDstSpec,
                                          const int32_t* pUsed, int32_t windowSequence,
                                          int32_t samplingRateIndex);
/* Runs after the frame's spectrum is final, since the next prediction reads the history it leaves
   in pBuffer. Updating earlier would mix two frames. */
ZelStatus zelsLtpUpdate_AAC_32s(const int32_t* pSpec, int32_t* pBuffer, int32_t windowSequence,
                                int32_t windowShape, int32_t prevWindowShape, int32_t* pWork);
/* reserved: must not be null; not read otherwise. */
ZelStatus zelsMDCTFwd_AAC_32s(const int32_t* pSrc, int32_t* pDst, const void* reserved,
                              int32_t windowSequence, int32_t windowShape, int32_t prevWindowShape,
                              int32_t* pWork);
/* The first half of an AAC window takes the previous frame's shape and the second half the current
   one, which is why both are passed. The caller saves windowShape as the next call's
   prevWindowShape. */
ZelStatus zelsMDCTFwd_AAC_32s_I(int32_t* pSrcDst, int32_t windowSequence, int32_t windowShape,
                                int32_t prevWindowShape, int32_t len);
/* pSrc: spectrum, also used as work area; outStride: 1 or 2. */
ZelStatus zelsMDCTInv_AAC_32s16s(int32_t* pSrc, int16_t* pDst, int32_t* pOverlap,
                                 int32_t windowSequence, int32_t windowShape,
                                 int32_t prevWindowShape, int32_t outStride);
/* pOverlap carries the second half of one frame into the first half of the next. It belongs to one
   channel, has to survive between calls, and starts a stream at zero. */
ZelStatus zelsMDCTInv_AAC_32s_I(int32_t* pSrcDst, int32_t* pOverlap, int32_t windowSequence,
                                int32_t windowShape, int32_t prevWindowShape, int32_t len);
/* commonWin tells whether the window information was already read for the pair; if not, it comes
   from this channel's own data. The outputs feed zelsQuantInv_AAC_32s_I, which takes the same
   codebook and scale-factor arrays. */
ZelStatus zelsNoiselessDecode_AAC(uint8_t** ppBitStream, int32_t* pBitOffset,
                                  MainHeader* pMainHeader, int16_t* pScaleFactor,
                                  int32_t* pQuantSpec, uint8_t* pSfbCb, int8_t* pTnsCoef,
                                  NoiselessChannelInfo* pChInfo, int32_t windowSequence,
                                  int32_t maxSfb, int32_t commonWin, int32_t scalableFlag,
                                  int32_t audioObjectType);
/* The stream comes first as in the general decoder, but commonWin and pChInfo precede the output
   arrays here. */
ZelStatus zelsNoiselessDecoder_LC_AAC(uint8_t** ppBitStream, int32_t* pBitOffset, int32_t commonWin,
                                      NoiselessChannelInfo* pChInfo, int16_t* pScaleFactor,
                                      int32_t* pQuantSpec, uint8_t* pSfbCb, int8_t* pTnsCoef);
/* In AAC a value q becomes sign(q) * |q|^(4/3) * 2^((sf - 100) / 4). For q = 8 and sf = 104 that
   is 16 * 2 = 32. */
ZelStatus zelsQuantInv_AAC_32s_I(int32_t* pSrcDst, const int16_t* pScaleFactor, int32_t numWinGroup,
                                 const int32_t* pWinGroupLen, int32_t maxSfb, const uint8_t* pSfbCb,
                                 int32_t samplingRateIndex, int32_t winLen);
/* pPrgCfgElt: array of prgCfgEltMax records, out. */
ZelStatus zelsUnpackADIFHeader_AAC(uint8_t** ppBitStream, ADIFHeader* pAdifHeader,
                                   PrgCfgElt* pPrgCfgElt, int32_t prgCfgEltMax);
/* Has no bit offset argument, so *ppBitStream must be on the first byte of the header. ADTS
   headers are byte-aligned and take 7 bytes, or 9 with the CRC. */
ZelStatus zelsUnpackADTSFrameHeader_AAC(uint8_t** ppBitStream, ADTSFrameHeader* pAdtsFrameHeader);

/* ---- Layer III tools ------------------------------------------------------------------------- */
/* Layer III frame records: header, side information, scale-factor flags and values. */
/* Every field holds its bitstream field's value right-aligned; nch is 1 when mode is 3, else 2. */
struct FrameHeader_MP3 {
    int32_t ID;                 /* 1 MPEG-1, 0 lower sampling frequencies (LSF) */
    int32_t layer;              /* 1 is Layer III */
    int32_t protection_bit;     /* 0: a CRC word follows the header */
    /* The same index means different rates depending on ID: 9 is 128 kbit/s in MPEG-1 Layer III
       and 80 kbit/s in the LSF form. */
    int32_t bitrate_index;
    /* An index whose meaning depends on ID: 0 is 44100 Hz in MPEG-1 and 22050 Hz in MPEG-2 LSF. */
    int32_t sampling_frequency; /* 0..2 */
    /* Adds one byte to the frame. At 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 is 417.96, so
       frames are 417 bytes, or 418 with padding. */
    int32_t padding_bit;
    int32_t private_bit;
    int32_t mode;               /* 3 single channel */
    /* Has a meaning for joint stereo, mode 1, only. There 2 means M/S alone and 3 means both
       tools. */
    int32_t mode_extension;     /* bit 1 M/S stereo, bit 0 intensity stereo */
    int32_t copyright;
    int32_t original_copy;
    int32_t emphasis;
    int32_t crc_check;          /* the CRC word, first byte high; read when protection_bit is 0 */
};

/* One granule and channel; a frame's records are ordered granule first (gr * nch + ch). */
struct GranuleSideInfo_MP3 {
    /* Covers scale factors and Huffman data together, while the Huffman decoders want hufSize
       alone. With 1000 here and 74 bits of scale factors, hufSize is 926. */
    int32_t part2_3_length;
    /* Counts pairs, so 100 means 200 spectral lines; 288 pairs already fill the 576 lines of a
       granule. */
    int32_t big_values;
    /* Works in quarter powers of two around 210, so 214 doubles the amplitude. */
    int32_t global_gain;
    /* An index for the scale-factor field widths, 4 bits in MPEG-1 and 9 bits in the LSF form, so
       it cannot be interpreted without ID. */
    int32_t scalefac_compress;
    int32_t window_switching_flag;
    int32_t block_type;         /* 0 normal, 1 start, 2 short, 3 stop */
    /* 1 keeps the lowest two subbands, 36 lines, on long blocks while the rest is short. */
    int32_t mixed_block_flag;
    /* One table per region. With window switching the stream carries two tables, because there are
       then only two regions. */
    int32_t table_select[3];
    /* One value per short window; a step divides that window's amplitude by 4. */
    int32_t subblock_gain[3];
    /* Stored as the band count minus one, so 7 puts bands 0 to 7 in region 0 and region 1 starts
       at band 8. */
    int32_t region0_count;
    int32_t region1_count;
    /* The LSF side information has no bit for this; there it follows from scalefac_compress. */
    int32_t preflag;
    /* Chooses the step of a scale factor: a value of 2 divides by 2 when this is 0 and by 4 when
       it is 1. */
    int32_t scalefac_scale;
    int32_t count1table_select;
};

/* MPEG-1 scfsi flags [channel][band group 0-5, 6-10, 11-15, 16-20]; a flag counts when its low
 * bit is 1. */
typedef struct ScfsiFlags_MP3 {
    /* Applies to granule 1: a set flag means its scale factors for that group are taken from
       granule 0. The calls take a plain int32_t pointer, where channel 1, group 2 is entry 4 + 2 =
       6. */
    int32_t flag[2][4];
} ScfsiFlags_MP3;

/* Scale factors of one granule and channel (layout by block type: long [sfb], short
 * [3 * sfb + window], mixed: long bands then short bands from band 3). */
typedef struct ScaleFactors_MP3 {
    /* In a short block, band 4, window 1 is at 3 * 4 + 1 = 13. In a mixed MPEG-1 block, long bands
       0 to 7 come first and short band 3, window 0 follows at index 8. */
    int8_t value[40];
} ScaleFactors_MP3;

/* Layer III Huffman coding records. */
/* Partition of a mixed block for zelsHuffmanDecodeSfbMbp_MP3_1u32s, rows 3 * ID +
 * sampling_frequency: (n, m) = long bands of the mixed block, short window-bands that region 0
 * takes beyond them. */
typedef struct MixedBlockPartition_MP3 {
    /* ID 1 with sampling_frequency 2 selects row 5. The decoder takes the table as a flat pointer,
       so that row's n and m are elements 10 and 11. */
    int16_t row[6][2];
} MixedBlockPartition_MP3;

/* Layer III psychoacoustic model records. */
/* Per granule and channel (index granule * nch + channel): Q31 threshold-to-energy ratios
 * (long: band k at k, bands 0..20; short: band k, window w at 3k + w, bands 0..11) and the
 * perceptual entropy. */
struct PsyGranuleResult_MP3 {
    /* The short layout fills the array exactly, with band 11, window 2 at index 35; the long one
       ends at 20. In Q31, 0x40000000 is 0.5 and values stay below 1. */
    int32_t ratio[36];
    int32_t pe;
};

/* First intensity-stereo band per granule and window: entry 3 * granule + window (a long
 * granule uses entry 3 * granule). */
typedef struct IsSfbBound_MP3 {
    /* Two granules of three windows. In the LSF form a frame has one granule, so the first three
       entries apply. */
    int32_t bound[6];
} IsSfbBound_MP3;

/* One channel block of the model's state (L, R, M, S): thresholds, spectrum history, PE,
 * pending block type and ratios of the last analysed granule. */
typedef struct PsyChannelState_MP3 {
    /* The 64-bit arrays come first and fill 1344 bytes, and the 32-bit fields add 472, so the
       block is 1816 bytes without padding. A reordering could change that size. */
    uint64_t nbPrev1[63];
    uint64_t nbPrev2[63];
    uint64_t shortThrLast[42];
    int32_t specPrev1[6][2];
    int32_t specPrev2[6][2];
    int32_t magPrev1[6];
    int32_t magPrev2[6];
    int32_t peLast;
    int32_t pendingBlockType;
    int32_t ratiosLong[40];
    int32_t ratiosShort[40];
} PsyChannelState_MP3;

/* Zeroed by the caller before the first frame of a stream; 7264 bytes. */
struct PsyModelState_MP3 {
    /* Four blocks of 1816 bytes give the 7264. M and S have their own histories, so switching
       between stereo modes does not start them from nothing. */
    PsyChannelState_MP3 block[4];
};

/* Layer III bit reservoir. */
/* Kept by the caller for the whole stream; set up by zelsBitReservoirInit_MP3. */
struct BitReservoir_MP3 {
    int32_t bitsHeld; /* bits held now; a multiple of 8 after every frame */
    /* The format sets a ceiling: a frame can point back at most 511 bytes in MPEG-1 and 255 in the
       LSF form, that is 4088 or 2040 bits. */
    int32_t maxBits;  /* the most the reservoir may hold */
};

ZelStatus zelsAnalysisFilterFree_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f* pState);
/* Takes no configuration, so the size is the same for all states of this kind. */
ZelStatus zelsAnalysisFilterGetSize_PQMF_MP3_32f(int32_t* pSize);
/* *ppState receives the raw block; Init returns the aligned record. */
ZelStatus zelsAnalysisFilterInitAlloc_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState);
ZelStatus zelsAnalysisFilterInit_PQMF_MP3_32f(AnalysisFilterState_PQMF_MP3_32f** ppState,
                                              uint8_t* pMem);
ZelStatus zelsAnalysisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                          AnalysisFilterState_PQMF_MP3_32f* pState, int32_t mode);
/* pSrc: 512 samples at stride mode, oldest first; the caller keeps the window. */
ZelStatus zelsAnalysisPQMF_MP3_16s32s(const int16_t* pSrc, int32_t* pDst, int32_t mode);
/* Called once, before the first zelsQuantize_MP3_32s_I of a stream; a call per frame would lose
   the bits saved so far. */
ZelStatus zelsBitReservoirInit_MP3(BitReservoir_MP3* pResv, const FrameHeader_MP3* pFrameHeader);
/* hufSize: Huffman bits of this granule and channel. */
ZelStatus zelsHuffmanDecodeSfbMbp_MP3_1u32s(uint8_t** ppBitStream, int32_t* pOffset,
                                            int32_t* pDstIs, int32_t* pDstNonZeroBound,
                                            const GranuleSideInfo_MP3* pSideInfo,
                                            const FrameHeader_MP3* pFrameHeader, int32_t hufSize,
                                            const int16_t* pSfbTableLong,
                                            const int16_t* pSfbTableShort,
                                            const int16_t* pMbpTable);
ZelStatus zelsHuffmanDecodeSfb_MP3_1u32s(uint8_t** ppBitStream, int32_t* pOffset, int32_t* pDstIs,
                                         int32_t* pDstNonZeroBound,
                                         const GranuleSideInfo_MP3* pSideInfo,
                                         const FrameHeader_MP3* pFrameHeader, int32_t hufSize,
                                         const int16_t* pSfbTableLong);
/* The three Huffman decoders differ in the band tables they are given: none here, the long table
   in the Sfb form, and long, short and partition tables in the SfbMbp form. The bound each reports
   is input for requantisation and then for the inverse MDCT. */
ZelStatus zelsHuffmanDecode_MP3_1u32s(uint8_t** ppBitStream, int32_t* pOffset, int32_t* pDstIs,
                                      int32_t* pDstNonZeroBound,
                                      const GranuleSideInfo_MP3* pSideInfo,
                                      const FrameHeader_MP3* pFrameHeader, int32_t hufSize);
/* count1Len and hufSize are single values for this granule and channel; zelsQuantize_MP3_32s_I
   writes them as per-frame arrays, indexed granule * nch + channel. */
ZelStatus zelsHuffmanEncode_MP3_32s1u(const int32_t* pSrcIx, uint8_t** ppBitStream,
                                      int32_t* pOffset, const FrameHeader_MP3* pFrameHeader,
                                      const GranuleSideInfo_MP3* pSideInfo, int32_t count1Len,
                                      int32_t hufSize);
ZelStatus zelsJointStereoEncode_MP3_32s_I(int32_t* pSrcDstXrL, int32_t* pSrcDstXrR,
                                          uint8_t* pScaleFactorR,
                                          const FrameHeader_MP3* pFrameHeader,
                                          const GranuleSideInfo_MP3* pSideInfo,
                                          int32_t* pIsSfbBound);
/* pOverlap is history for one channel, so granules have to be passed in time order. */
ZelStatus zelsMDCTFwd_MP3_32s(const int32_t* pSrc, int32_t* pDst, int32_t blockType,
                              int32_t mixedBlock, const FrameHeader_MP3* pFrameHeader,
                              int32_t* pOverlap);
ZelStatus zelsMDCTInvWindow_MP3_32s(const int32_t* pSrc, int32_t* pDst, int32_t blockType);
/* pPrevNumOfImdct and pSrcDstOverlapAdd describe the same past granule and must be kept together,
   per channel. A nonZeroBound of 100 reaches into 6 subbands of 18 lines, but a previous granule
   may have left overlap in higher ones that still has to be output. */
ZelStatus zelsMDCTInv_MP3_32s(int32_t* pSrcXr, int32_t* pDstY, int32_t* pSrcDstOverlapAdd,
                              int32_t nonZeroBound, int32_t* pPrevNumOfImdct, int32_t blockType,
                              int32_t mixedBlock);
/* Has no bit offset argument, so a header starts on a byte boundary. */
ZelStatus zelsPackFrameHeader_MP3(const FrameHeader_MP3* pFrameHeader, uint8_t** ppBitStream);
ZelStatus zelsPackScaleFactors_MP3_8s1u(const int8_t* pScaleFactor, uint8_t** ppBitStream,
                                        int32_t* pOffset, const FrameHeader_MP3* pFrameHeader,
                                        GranuleSideInfo_MP3* pSideInfo, const int32_t* pScfsi,
                                        int32_t granule, int32_t channel);
/* In MPEG-1 the side information is 17 bytes for one channel and 32 for two; in the LSF form, 9
   and 17. ID and mode therefore have to be settled before this call. */
ZelStatus zelsPackSideInfo_MP3(const GranuleSideInfo_MP3* pSideInfo, uint8_t** ppBitStream,
                               int32_t mainDataBegin, int32_t privateBits, const int32_t* pScfsi,
                               const FrameHeader_MP3* pFrameHeader);
/* reserved: not read; pWork: scratch. */
ZelStatus zelsPsychoacousticModelTwo_MP3_16s(const int16_t* pSrc, PsyGranuleResult_MP3* pPsyInfo,
                                             int32_t* pIsSfbBound, GranuleSideInfo_MP3* pSideInfo,
                                             FrameHeader_MP3* pFrameHeader,
                                             PsyModelState_MP3* pState, int32_t reserved,
                                             uint8_t* pWork);
/* Per-frame arrays in granule-then-channel order; pScfsi is read only. */
ZelStatus zelsQuantize_MP3_32s_I(int32_t* pSrcDstXr, int8_t* pDstScaleFactor, const int32_t* pScfsi,
                                 int32_t* pDstCount1Len, int32_t* pDstHufSize,
                                 const FrameHeader_MP3* pFrameHeader,
                                 GranuleSideInfo_MP3* pSideInfo, PsyGranuleResult_MP3* pPsyInfo,
                                 const PsyModelState_MP3* pPsyState, BitReservoir_MP3* pResv,
                                 int32_t meanBits, const int32_t* pIsSfbBound, int32_t* pWork);
ZelStatus zelsReQuantizeSfb_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound,
                                      const int8_t* pScaleFactor,
                                      const GranuleSideInfo_MP3* pSideInfo,
                                      const FrameHeader_MP3* pFrameHeader, int32_t* pBuffer,
                                      const int16_t* pSfbTableLong, const int16_t* pSfbTableShort);
/* In Layer III a value q becomes sign(q) * |q|^(4/3) times the gain: 8 with global_gain 214 and no
   other scaling gives 16 * 2 = 32. pNonZeroBound is passed by address, so read it again before the
   inverse MDCT. */
ZelStatus zelsReQuantize_MP3_32s_I(int32_t* pSrcDstIsXr, int32_t* pNonZeroBound,
                                   const int8_t* pScaleFactor, const GranuleSideInfo_MP3* pSideInfo,
                                   const FrameHeader_MP3* pFrameHeader, int32_t* pBuffer);
/* pVBuf: 512-word state; pVPos: 0..15, in/out; mode: output stride 1 or 2. */
ZelStatus zelsSynthPQMF_MP3_32s16s(const int32_t* pSrc, int16_t* pDst, int32_t* pVBuf,
                                   int32_t* pVPos, int32_t mode);
ZelStatus zelsSynthesisFilterFree_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f* pState);
ZelStatus zelsSynthesisFilterGetSize_PQMF_MP3_32f(int32_t* pSize);
ZelStatus zelsSynthesisFilterInitAlloc_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState);
ZelStatus zelsSynthesisFilterInit_PQMF_MP3_32f(SynthesisFilterState_PQMF_MP3_32f** ppState,
                                               uint8_t* pMem);
/* pState holds the filter's history, so each channel needs its own and must pass its blocks in
   order. */
ZelStatus zelsSynthesisFilter_PQMF_MP3_32f(const float* pSrc, float* pDst,
                                           SynthesisFilterState_PQMF_MP3_32f* pState, int32_t mode);
ZelStatus zelsUnpackFrameHeader_MP3(uint8_t** ppBitStream, FrameHeader_MP3* pFrameHeader);
/* Granule 0 has to be unpacked before granule 1, because a set scfsi flag means the group is
   absent from the stream and its values come from granule 0. */
ZelStatus zelsUnpackScaleFactors_MP3_1u8s(uint8_t** ppBitStream, int32_t* pOffset,
                                          int8_t* pDstScaleFactor, GranuleSideInfo_MP3* pSideInfo,
                                          const int32_t* pScfsi,
                                          const FrameHeader_MP3* pFrameHeader, int32_t granule,
                                          int32_t channel);
/* Follows the header, whose ID and mode fix the layout, and precedes the scale factors.
   pDstMainDataBegin is a distance in bytes back from this frame's main data, so those bits may
   start in earlier frames. */
ZelStatus zelsUnpackSideInfo_MP3(uint8_t** ppBitStream, GranuleSideInfo_MP3* pDstSideInfo,
                                 int32_t* pDstMainDataBegin, int32_t* pDstPrivateBits,
                                 int32_t* pDstScfsi, const FrameHeader_MP3* pFrameHeader);

/* ---- SBR, parametric-stereo and DTS filterbanks ---------------------------------------------- */
ZelStatus zelsAnalysisFilterEncFree_SBR_32f(SbrEncAnalysisState* pState);
/* Reports two sizes, one for the state and one for the pInitBuf used while building it. */
ZelStatus zelsAnalysisFilterEncGetSize_SBR_32f(int32_t* pSize, int32_t* pInitBufSize);
ZelStatus zelsAnalysisFilterEncInitAlloc_SBR_32f(SbrEncAnalysisState** ppState);
/* pMem: caller memory of GetSize bytes; that raw pointer is the handle. */
ZelStatus zelsAnalysisFilterEncInit_SBR_32f(uint8_t* pMem, uint8_t* pInitBuf);
ZelStatus zelsAnalysisFilterEnc_SBR_32f32fc(const float* pSrc, zelComplex32f* pDst,
                                            SbrEncAnalysisState* pState);
/* The HQ form works on complex subbands and the LP form on real ones, so their states are
   different types with their own Free functions. */
ZelStatus zelsAnalysisFilterFree_SBRHQ_32s32sc(SbrAnalysisStateHq32s* pState);
ZelStatus zelsAnalysisFilterFree_SBRLP_32s(SbrAnalysisStateLp32s* pState);
ZelStatus zelsAnalysisFilterGetSize_SBRHQ_32s32sc(int32_t* pSize);
ZelStatus zelsAnalysisFilterGetSize_SBRLP_32s(int32_t* pSize);
/* pSpecSize, pInitBufSize, pWorkBufSize: out, in bytes. */
ZelStatus zelsAnalysisFilterGetSize_SBR_RToC_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                 int32_t* pWorkBufSize);
/* pInitBufSize is for the pInitBuf of the matching Init and pWorkBufSize for the pWork of the
   filter calls. Each of the three SBR analysis forms has its own spec, so sizes from one do not
   serve another. */
ZelStatus zelsAnalysisFilterGetSize_SBR_RToC_32f32fc(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                     int32_t* pWorkBufSize);
ZelStatus zelsAnalysisFilterGetSize_SBR_RToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                 int32_t* pWorkBufSize);
ZelStatus zelsAnalysisFilterInitAlloc_SBRHQ_32s32sc(SbrAnalysisStateHq32s** ppState);
ZelStatus zelsAnalysisFilterInitAlloc_SBRLP_32s(SbrAnalysisStateLp32s** ppState);
/* pMem: caller memory of GetSize bytes; that raw pointer is the handle. */
ZelStatus zelsAnalysisFilterInit_SBRHQ_32s32sc(uint8_t* pMem);
/* pMem is a byte pointer, while the filter and Free take a typed state pointer, so the caller
   casts it. */
ZelStatus zelsAnalysisFilterInit_SBRLP_32s(uint8_t* pMem);
ZelStatus zelsAnalysisFilterInit_SBR_RToC_32f(SbrAnalysisSpecRToC32f** ppSpec, uint8_t* pMem,
                                              uint8_t* pInitBuf);
/* Here the handle is *ppSpec, unlike the fixed-point Init functions, which return no address. */
ZelStatus zelsAnalysisFilterInit_SBR_RToC_32f32fc(SbrAnalysisSpecRToC32fc** ppSpec, uint8_t* pMem,
                                                  uint8_t* pInitBuf);
ZelStatus zelsAnalysisFilterInit_SBR_RToR_32f(SbrAnalysisSpecRToR32f** ppSpec, uint8_t* pMem,
                                              uint8_t* pInitBuf);
ZelStatus zelsAnalysisFilter_PS_32fc_D2(const zelComplex32f* pSrc, zelComplex32f* pDst,
                                        int32_t config);
ZelStatus zelsAnalysisFilter_SBRHQ_32s32sc(const int32_t* pSrc, zelComplex32s* pDst, int32_t kx,
                                           SbrAnalysisStateHq32s* pState);
ZelStatus zelsAnalysisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst, int32_t kx,
                                       SbrAnalysisStateLp32s* pState);
/* ppDst is an array of row pointers, so rows can lie anywhere in memory, but the array itself must
   be filled in before the call. */
ZelStatus zelsAnalysisFilter_SBR_RToC_32f32fc_D2L(const float* pSrc, zelComplex32f** ppDst,
                                                  const float* pWindow, int32_t numLoop,
                                                  int32_t offset, int32_t kx,
                                                  SbrAnalysisSpecRToC32fc* pSpec, uint8_t* pWork);
/* Same transform kind as the 32fc form, with real and imaginary parts in separate rows instead of
   alternating in one. */
ZelStatus zelsAnalysisFilter_SBR_RToC_32f_D2L(const float* pSrc, float** ppDstRe, float** ppDstIm,
                                              const float* pWindow, int32_t numLoop, int32_t offset,
                                              int32_t kx, SbrAnalysisSpecRToC32f* pSpec,
                                              uint8_t* pWork);
ZelStatus zelsAnalysisFilter_SBR_RToR_32f_D2L(const float* pSrc, float** ppDst,
                                              const float* pWindow, int32_t numLoop, int32_t offset,
                                              int32_t kx, SbrAnalysisSpecRToR32f* pSpec,
                                              uint8_t* pWork);
/* pThreshold is writable while pEnergy is not, so the threshold array is not a constant table and
   needs writable storage. */
ZelStatus zelsDetectTransient_SBR_32f(const float* pEnergy, float* pThreshold, float* pTransient);
ZelStatus zelsEstimateTNR_SBR_32f(const zelComplex32f* pSrc, float* pTnr0, float* pTnr1,
                                  float* pMeanEnergy);
/* SBR predicts each subband from its own two previous samples: alpha0 weights the nearer one and
   alpha1 the one before it. The history in front of the block therefore matters as much as the
   block. */
ZelStatus zelsPredictCoef_SBR_C_32f_D2L(const float** ppSrcRe, const float** ppSrcIm,
                                        float* pAlpha0Re, float* pAlpha0Im, float* pAlpha1Re,
                                        float* pAlpha1Im, int32_t numBands, int32_t len);
ZelStatus zelsPredictCoef_SBR_C_32fc_D2L(const zelComplex32f** ppSrc, zelComplex32f* pAlpha0,
                                         zelComplex32f* pAlpha1, int32_t numBands, int32_t len);
ZelStatus zelsPredictCoef_SBR_R_32f_D2L(const float** ppSrc, float* pAlpha0, float* pAlpha1,
                                        int32_t numBands, int32_t len);
/* Works on one subband, k, where the float versions take numBands of them, so a caller loops over
   the bands. */
ZelStatus zelsPredictOneCoef_SBRHQ_32sc_D2L(const zelComplex32s** ppSrc, zelComplex32s* pAlpha0,
                                            zelComplex32s* pAlpha1, int32_t k, int32_t len);
/* pRefl is an extra output of the low-power form, which uses reflection coefficients to limit
   aliasing between real-valued neighbouring bands. */
ZelStatus zelsPredictOneCoef_SBRLP_32s_D2L(const int32_t** ppSrc, int32_t* pAlpha0,
                                           int32_t* pAlpha1, int32_t* pRefl, int32_t k, int32_t len,
                                           int32_t flag);
ZelStatus zelsSynthesisDownFilterFree_SBRHQ_32sc32s(SbrDownSynthesisStateHq32s* pState);
ZelStatus zelsSynthesisDownFilterFree_SBRLP_32s(SbrDownSynthesisStateLp32s* pState);
ZelStatus zelsSynthesisDownFilterGetSize_SBRHQ_32sc32s(int32_t* pSize);
ZelStatus zelsSynthesisDownFilterGetSize_SBRLP_32s(int32_t* pSize);
/* Sizes for the down-sampled synthesis come from these calls and not from the full-rate ones, as
   the specs are separate types. */
ZelStatus zelsSynthesisDownFilterGetSize_SBR_CToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                      int32_t* pWorkBufSize);
ZelStatus zelsSynthesisDownFilterGetSize_SBR_CToR_32fc32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                          int32_t* pWorkBufSize);
ZelStatus zelsSynthesisDownFilterGetSize_SBR_RToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                      int32_t* pWorkBufSize);
ZelStatus zelsSynthesisDownFilterInitAlloc_SBRHQ_32sc32s(SbrDownSynthesisStateHq32s** ppState);
ZelStatus zelsSynthesisDownFilterInitAlloc_SBRLP_32s(SbrDownSynthesisStateLp32s** ppState);
ZelStatus zelsSynthesisDownFilterInit_SBRHQ_32sc32s(uint8_t* pMem);
ZelStatus zelsSynthesisDownFilterInit_SBRLP_32s(uint8_t* pMem);
ZelStatus zelsSynthesisDownFilterInit_SBR_CToR_32f(SbrDownSynthesisSpecCToR32f** ppSpec,
                                                   uint8_t* pMem, uint8_t* pInitBuf);
ZelStatus zelsSynthesisDownFilterInit_SBR_CToR_32fc32f(SbrDownSynthesisSpecCToR32fc** ppSpec,
                                                       uint8_t* pMem, uint8_t* pInitBuf);
ZelStatus zelsSynthesisDownFilterInit_SBR_RToR_32f(SbrDownSynthesisSpecRToR32f** ppSpec,
                                                   uint8_t* pMem, uint8_t* pInitBuf);
/* pState: a down-sampled or a full-rate synthesis state. */
ZelStatus zelsSynthesisDownFilter_SBRHQ_32sc32s(const zelComplex32s* pSrc, int32_t* pDst,
                                                SbrDownSynthesisStateHq32s* pState);
/* pState: a down-sampled or a full-rate synthesis state. */
ZelStatus zelsSynthesisDownFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst,
                                            SbrDownSynthesisStateLp32s* pState);
ZelStatus zelsSynthesisDownFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm,
                                                   float* pDst, const float* pWindow,
                                                   int32_t numLoop,
                                                   SbrDownSynthesisSpecCToR32f* pSpec,
                                                   uint8_t* pWork);
/* The source rows are const pointers, so an array of zelComplex32f* needs a cast or a const
   pointer array. */
ZelStatus zelsSynthesisDownFilter_SBR_CToR_32fc32f_D2L(const zelComplex32f** ppSrc, float* pDst,
                                                       const float* pWindow, int32_t numLoop,
                                                       SbrDownSynthesisSpecCToR32fc* pSpec,
                                                       uint8_t* pWork);
ZelStatus zelsSynthesisDownFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst,
                                                   const float* pWindow, int32_t numLoop,
                                                   SbrDownSynthesisSpecRToR32f* pSpec,
                                                   uint8_t* pWork);
/* Belongs to states from zelsSynthesisFilterInitAlloc_DTS_32f; memory prepared with the Init form
   stays the caller's to release. */
ZelStatus zelsSynthesisFilterFree_DTS_32f(DtsSynthesisState* pState);
ZelStatus zelsSynthesisFilterFree_SBRHQ_32sc32s(SbrSynthesisStateHq32s* pState);
ZelStatus zelsSynthesisFilterFree_SBRLP_32s(SbrSynthesisStateLp32s* pState);
ZelStatus zelsSynthesisFilterGetSize_DTS_32f(int32_t* pSize);
ZelStatus zelsSynthesisFilterGetSize_SBRHQ_32sc32s(int32_t* pSize);
ZelStatus zelsSynthesisFilterGetSize_SBRLP_32s(int32_t* pSize);
ZelStatus zelsSynthesisFilterGetSize_SBR_CToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                  int32_t* pWorkBufSize);
ZelStatus zelsSynthesisFilterGetSize_SBR_CToR_32fc32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                      int32_t* pWorkBufSize);
ZelStatus zelsSynthesisFilterGetSize_SBR_RToR_32f(int32_t* pSpecSize, int32_t* pInitBufSize,
                                                  int32_t* pWorkBufSize);
ZelStatus zelsSynthesisFilterInitAlloc_DTS_32f(DtsSynthesisState** ppState);
ZelStatus zelsSynthesisFilterInitAlloc_SBRHQ_32sc32s(SbrSynthesisStateHq32s** ppState);
ZelStatus zelsSynthesisFilterInitAlloc_SBRLP_32s(SbrSynthesisStateLp32s** ppState);
ZelStatus zelsSynthesisFilterInit_DTS_32f(uint8_t* pMem);
ZelStatus zelsSynthesisFilterInit_SBRHQ_32sc32s(uint8_t* pMem);
ZelStatus zelsSynthesisFilterInit_SBRLP_32s(uint8_t* pMem);
ZelStatus zelsSynthesisFilterInit_SBR_CToR_32f(SbrSynthesisSpecCToR32f** ppSpec, uint8_t* pMem,
                                               uint8_t* pInitBuf);
ZelStatus zelsSynthesisFilterInit_SBR_CToR_32fc32f(SbrSynthesisSpecCToR32fc** ppSpec, uint8_t* pMem,
                                                   uint8_t* pInitBuf);
ZelStatus zelsSynthesisFilterInit_SBR_RToR_32f(SbrSynthesisSpecRToR32f** ppSpec, uint8_t* pMem,
                                               uint8_t* pInitBuf);
/* filterType: 1 perfect reconstruction, 0 non-perfect. */
ZelStatus zelsSynthesisFilter_DTS_32f(const float* pSrc, float* pDst, int32_t filterType,
                                      DtsSynthesisState* pState);
/* Full-rate SBR synthesis turns 64 subband values into 64 samples per time slot, and the
   down-sampled one 32 into 32, so pDst sizes differ between the two. pState carries history from
   slot to slot. */
ZelStatus zelsSynthesisFilter_SBRHQ_32sc32s(const zelComplex32s* pSrc, int32_t* pDst,
                                            SbrSynthesisStateHq32s* pState);
ZelStatus zelsSynthesisFilter_SBRLP_32s(const int32_t* pSrc, int32_t* pDst,
                                        SbrSynthesisStateLp32s* pState);
/* pWindow is passed on each call instead of being kept in the spec, so the caller must keep
   supplying the window that fits this filterbank. */
ZelStatus zelsSynthesisFilter_SBR_CToR_32f_D2L(const float** ppSrcRe, const float** ppSrcIm,
                                               float* pDst, const float* pWindow, int32_t numLoop,
                                               SbrSynthesisSpecCToR32f* pSpec, uint8_t* pWork);
ZelStatus zelsSynthesisFilter_SBR_CToR_32fc32f_D2L(const zelComplex32f** ppSrc, float* pDst,
                                                   const float* pWindow, int32_t numLoop,
                                                   SbrSynthesisSpecCToR32fc* pSpec, uint8_t* pWork);
/* Takes real subbands only; the complex forms differ in whether re and im share a row. Each needs
   the spec built by the Init of the same suffix. */
ZelStatus zelsSynthesisFilter_SBR_RToR_32f_D2L(const float** ppSrc, float* pDst,
                                               const float* pWindow, int32_t numLoop,
                                               SbrSynthesisSpecRToR32f* pSpec, uint8_t* pWork);

#ifdef __cplusplus
}
#endif

#endif /* ZELAC_H */
