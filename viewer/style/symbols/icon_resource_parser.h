#pragma once
// Readers of the two containers icons come in: .ico/.cur files, and the
// icon resources of Windows program files (.exe, .dll). They only find the
// image data, with every offset and length checked against the bytes given;
// a damaged or foreign file yields fewer images or none, never a read outside
// the input. Decoding the images is left to the caller (group_icon.h).
//
// Plain C++ without Qt, so the fuzz target can drive it alone.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace icon_format {

using Bytes = std::span<const std::uint8_t>;

// One image of an icon file: where its data lies in the file.
struct IconFileImage {
    std::size_t offset = 0;
    std::size_t size = 0;
    int hotspotX = 0; // cursors: from the entry's planes and bit-count fields
    int hotspotY = 0;
};

// Reads the directory of an icon file. `type` is 1 for icons, 2 for cursors.
// False when the header is short or of another type; entries that are short
// or whose data lies outside the file are left out.
bool ReadIconDirectory(Bytes file, int& type, std::vector<IconFileImage>& images);

// The layout of a DIB icon image (header, colour table, colour bits, mask
// bits). False unless the header is 40 bytes, the compression plain or bit
// fields and the data long enough for header, table and colour bits.
struct DibIconLayout {
    int width = 0;
    int height = 0; // of one bitmap: the stored height halved
    int bitCount = 0;
    int compression = 0;
    std::size_t tableOffset = 40;
    int tableColours = 0; // entries of 4 bytes; bit-field masks are not counted
    std::size_t colourOffset = 0;
    std::size_t colourBytes = 0;
    std::size_t maskOffset = 0;
    std::size_t maskBytes = 0;      // as the size says
    std::size_t maskAvailable = 0;  // as much of it as the data holds
};
bool ReadDibIconLayout(Bytes image, DibIconLayout& layout);

// A PNG image stored in an icon: its size and bits per pixel from its header.
bool IsPngImage(Bytes image);
bool ReadPngIconSize(Bytes image, int& width, int& height, int& bitCount);
// True when each chunk up to IEND lies inside the image. libpng allocates a
// chunk's stated length before it reads the chunk, so one damaged length
// would cost up to two gigabytes.
bool PngChunksFit(Bytes image);

// A resource name: a 16-bit id, or a name when `name` is not empty.
struct ResourceName {
    std::uint16_t id = 0;
    std::u16string name;
    bool IsId() const { return name.empty(); }
    friend bool operator==(const ResourceName&, const ResourceName&) = default;
};

struct PeIconImage {
    std::uint16_t id = 0; // resource id of the image
    Bytes data;           // for cursors after the two hotspot values
    int hotspotX = 0;
    int hotspotY = 0;
};

struct PeIconGroup {
    ResourceName name;
    int type = 1; // 1 icons, 2 cursors
    std::vector<PeIconImage> images; // images that exist, in group order
};

// The icon groups (resource type 14) of a program file, in the order of its
// resource directory, each with its images (type 3; type 1 for cursor
// groups), first language of each. Groups shorter than 20 bytes or of
// another type are left out, as are images that are missing or empty. The
// spans point into `file`. False when the file is no PE file with resources.
bool ReadPeIconGroups(Bytes file, std::vector<PeIconGroup>& groups);

} // namespace icon_format
