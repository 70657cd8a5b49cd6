// Parsing of a program configuration element, shared by its export and the ADIF header.
#ifndef ZELAC_AAC_AAC_PROGRAM_CONFIG_H
#define ZELAC_AAC_AAC_PROGRAM_CONFIG_H

#include "vlc/bit_reader.h"
#include "zelac.h"

namespace zel {

// Reads one program_config_element into *pce; ends byte-aligned after its comment bytes.
// Every count fits its array by its field width, so nothing here can fail.
void AacParsePrgCfgElt(BitReader& br, PrgCfgElt* pce);

}  // namespace zel

#endif  // ZELAC_AAC_AAC_PROGRAM_CONFIG_H
