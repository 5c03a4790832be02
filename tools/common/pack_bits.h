#pragma once
// PackBits, byte for byte as the TIFF library's own encoder writes it, for
// writers that pack their rows themselves and hand the library raw strips:
// the library copies a strip and packs it a byte at a time.

#include <cstddef>
#include <cstdint>

namespace toolcommon {

// One row in PackBits as the library packs it (runs of two folded into
// literals alike); the library packs a strip row by row, so strips of these
// rows laid end to end are its strips. `out` holds at least 2 x `count`
// bytes; returns the bytes used.
std::size_t PackBitsRow(const std::uint8_t* row, std::size_t count, std::uint8_t* out);

} // namespace toolcommon
