// The decode-specification and decoder exports. Both code variants run the same code.
#include "frame/export_impls.h"
#include "vlc/vlc_decode.h"
#include "vlc/vlc_decode_spec.h"

namespace zel {
namespace {

// Exposes building, freeing and decoding of specifications as thin exports over shared routines. A
// caller either asks for the size, supplies that much memory and initializes it, or has the block
// allocated and later frees it; decoding then takes the finished specification. Plain and tuple
// builds differ just in the shape passed down, null meaning plain. The build helpers test pointers
// here because the layout code reads the arrays untested, whereas the decode exports leave their
// checks to the decoders.
constexpr const VLCTupleShape* kPlain = nullptr;

// The size is stored only on StatusOk. For two 1-bit codes with values 0 and 1 and one 1-bit
// sub-table, the header and two slots fit 8-bit entries, so the plain size is 3 + 152 = 155 bytes.
ZelStatus GetSize(const VLCCodeEntry* t, int32_t n, const int32_t* sub, int32_t nSub,
                  const VLCTupleShape* shape, int32_t* pSize) {
    if (!t || !sub || !pSize) return StatusNullPointer;
    return VLCDecodeSpecSize(t, n, sub, nSub, shape, pSize);
}

// The final 0 marks the memory as the caller's, so freeing the specification clears its tag but
// releases nothing. The record starts at the first 64-byte boundary in pSpec; a copy to memory
// with another alignment would not be found by the decoders.
ZelStatus Init(const VLCCodeEntry* t, int32_t n, const int32_t* sub, int32_t nSub,
               const VLCTupleShape* shape, void* pSpec) {
    if (!t || !sub || !pSpec) return StatusNullPointer;
    return VLCDecodeSpecBuild(t, n, sub, nSub, shape, pSpec, 0);
}

template <typename Spec>
ZelStatus InitAlloc(const VLCCodeEntry* t, int32_t n, const int32_t* sub, int32_t nSub,
                    const VLCTupleShape* shape, Spec** ppSpec) {
    if (!t || !sub || !ppSpec) return StatusNullPointer;
    void* block = nullptr;
    const ZelStatus s = VLCDecodeSpecBuildAlloc(t, n, sub, nSub, shape, &block);
    // The block is handed over even when placing the codes failed, for example because one code is
    // a prefix of another, so the caller must still free it. If the layout checks or the
    // allocation fail, *ppSpec keeps its old value.
    if (block) *ppSpec = static_cast<Spec*>(block);
    return s;
}

}  // namespace

// Both code variants run the same code.
ZEL_SAME_IN_BOTH_VARIANTS(
ZelStatus zelsVLCDecodeGetSize_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                   const int32_t* pSubTablesSizes, int32_t numSubTables,
                                   int32_t* pSize) {
    return GetSize(pInputTable, inputTableSize, pSubTablesSizes, numSubTables, kPlain,
                   pSize);
}
ZelStatus zelsVLCDecodeInit_32s(const VLCCodeEntry* pInputTable, int32_t inputTableSize,
                                const int32_t* pSubTablesSizes, int32_t numSubTables,
                                VLCDecodeSpec* pSpec) {
    return Init(pInputTable, inputTableSize, pSubTablesSizes, numSubTables, kPlain, pSpec);
}
ZelStatus zelsVLCDecodeInitAlloc_32s(const VLCCodeEntry* pInputTable,
                                     int32_t inputTableSize, const int32_t* pSubTablesSizes,
                                     int32_t numSubTables, VLCDecodeSpec** ppSpec) {
    return InitAlloc(pInputTable, inputTableSize, pSubTablesSizes, numSubTables, kPlain,
                     ppSpec);
}
void zelsVLCDecodeFree_32s(VLCDecodeSpec* pSpec) { VLCDecodeSpecFree(pSpec); }
ZelStatus zelsVLCDecodeUTupleGetSize_32s(
    const VLCCodeEntry* pInputTable, int32_t inputTableSize, const int32_t* pSubTablesSizes,
    int32_t numSubTables, int32_t tupleSize, int32_t elementBits, int32_t* pSize) {
    // The shape can live on the stack, as the build copies its numbers into the record and keeps
    // no pointer to it.
    const VLCTupleShape shape{tupleSize, elementBits};
    return GetSize(pInputTable, inputTableSize, pSubTablesSizes, numSubTables, &shape,
                   pSize);
}
ZelStatus zelsVLCDecodeUTupleInit_32s(
    const VLCCodeEntry* pInputTable, int32_t inputTableSize, const int32_t* pSubTablesSizes,
    int32_t numSubTables, int32_t tupleSize, int32_t elementBits,
    VLCDecodeUTupleSpec* pSpec) {
    // Must match the shape given for the size, which can set the entry width: for the two 1-bit
    // codes, 2 elements of 3 bits make 8-bit leaves and 167 bytes, but 2 of 4 bits need 10, hence
    // 16-bit entries and 170 bytes.
    const VLCTupleShape shape{tupleSize, elementBits};
    return Init(pInputTable, inputTableSize, pSubTablesSizes, numSubTables, &shape, pSpec);
}
ZelStatus zelsVLCDecodeUTupleInitAlloc_32s(
    const VLCCodeEntry* pInputTable, int32_t inputTableSize, const int32_t* pSubTablesSizes,
    int32_t numSubTables, int32_t tupleSize, int32_t elementBits,
    VLCDecodeUTupleSpec** ppSpec) {
    // The longest code plus tupleSize may not exceed 32 bits, so tuples of 4 allow codes of up to
    // 28 bits.
    const VLCTupleShape shape{tupleSize, elementBits};
    return InitAlloc(pInputTable, inputTableSize, pSubTablesSizes, numSubTables, &shape,
                     ppSpec);
}
ZelStatus zelsVLCDecodeOne_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                 int16_t* pDst, const VLCDecodeSpec* pSpec) {
    return VLCDecodeValues(ppBitStream, pBitOffset, pDst, 1, pSpec);
}
ZelStatus zelsVLCDecodeBlock_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                   int16_t* pDst, int32_t dstLen,
                                   const VLCDecodeSpec* pSpec) {
    // A dstLen below 1 stores nothing and still returns StatusOk once the arguments pass.
    return VLCDecodeValues(ppBitStream, pBitOffset, pDst, dstLen, pSpec);
}
ZelStatus zelsVLCDecodeUTupleOne_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                       int16_t* pDst, const VLCDecodeUTupleSpec* pSpec) {
    // The length 0 is ignored when one tuple is asked for; pDst must have room for tupleSize
    // values.
    return VLCDecodeTuples(ppBitStream, pBitOffset, pDst, 0, true, pSpec);
}
ZelStatus zelsVLCDecodeUTupleBlock_1u16s(uint8_t** ppBitStream, int32_t* pBitOffset,
                                         int16_t* pDst, int32_t dstLen,
                                         const VLCDecodeUTupleSpec* pSpec) {
    return VLCDecodeTuples(ppBitStream, pBitOffset, pDst, dstLen, false, pSpec);
}
)
}  // namespace zel
