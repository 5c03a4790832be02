#pragma once
// The LZW coder of GIF89a: variable code width from minimum code size + 1
// up to 12 bits, codes packed least significant bit first.

#include "platform/system/win_types.h"

#include <cstddef>
#include <vector>

enum class GifLzwResult {
    Complete, // every pixel decoded, or the end code reached
    Invalid,  // a code outside the table or a broken prefix chain
    Short,    // the data ended before the picture was full
};

// Decodes `data` (the concatenated bytes of an image's data sub-blocks) into
// `pixels`, whose size is the number of pixels expected; pixels past an
// early end code stay as they are.
GifLzwResult GifLzwDecode(const std::vector<BYTE>& data, int minCodeSize, std::vector<BYTE>& pixels);

// Encodes `pixels` with the given minimum code size (2 … 8) and returns the
// data sub-blocks, each a length byte and its bytes, ending with a
// zero-length sub-block.
std::vector<BYTE> GifLzwEncode(const std::vector<BYTE>& pixels, int minCodeSize);
