/*
 * Locates icon images in icon files and Windows program files and measures DIB and PNG headers,
 * without decoding pixels. The small integer readers do no checking, so each read relies on a
 * range test made beforehand with Has or FileOffset. For program files, ReadPeIconGroups opens a
 * PeResources, which collects the section table and then walks the resource tree from type to name
 * to language. The image spans it returns point into the caller's bytes, so that buffer must
 * outlive the groups.
 */
#include "viewer/style/symbols/icon_resource_parser.h"

#include <algorithm>
#include <optional>

namespace icon_format {

namespace {

bool Has(Bytes bytes, std::size_t offset, std::size_t length)
{
    // The length is compared with what remains after the offset, because offset + length could
    // wrap around. With 100 bytes, offset 90 and length 20, the test is 20 <= 10 and fails.
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Little-endian: the bytes 34 12 (hex) give 0x1234. The caller must already know that both bytes
// exist.
std::uint16_t U16(Bytes b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t U32(Bytes b, std::size_t at)
{
    // Each byte is widened to unsigned before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::int32_t S32(Bytes b, std::size_t at)
{
    return static_cast<std::int32_t>(U32(b, at));
}

// PNG stores its numbers with the high byte first, unlike the icon and PE structures.
std::uint32_t U32BE(Bytes b, std::size_t at)
{
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | static_cast<std::uint32_t>(b[at + 3]);
}

// DIB rows are padded to whole 32-bit units. A 1-bit row 33 pixels wide gives (33 + 31) / 32 * 4 =
// 8 bytes. The 64-bit parameters keep the product from overflowing.
std::size_t RowBytes(std::uint64_t bits, std::uint64_t width)
{
    return static_cast<std::size_t>((bits * width + 31) / 32 * 4);
}

} // namespace

bool ReadIconDirectory(Bytes file, int& type, std::vector<IconFileImage>& images)
{
    // Emptied before any test, so a failed call leaves no images of an earlier file behind.
    images.clear();
    if (!Has(file, 0, 6))
        return false;
    type = U16(file, 2);
    if (type != 1 && type != 2)
        return false;
    const int count = U16(file, 4);
    for (int i = 0; i < count; ++i) {
        // Entries of 16 bytes follow a 6-byte header, so entry 2 starts at byte 38.
        const std::size_t entry = 6 + static_cast<std::size_t>(i) * 16;
        if (!Has(file, entry, 16))
            break; // every later entry is short as well
        const std::size_t size = U32(file, entry + 8);
        const std::size_t offset = U32(file, entry + 12);
        // Only the bad entry is dropped and reading goes on, so a position in images can be lower
        // than the position in the directory.
        if (size == 0 || !Has(file, offset, size))
            continue;
        IconFileImage image;
        image.offset = offset;
        image.size = size;
        if (type == 2) {
            image.hotspotX = U16(file, entry + 4);
            image.hotspotY = U16(file, entry + 6);
        }
        images.push_back(image);
    }
    return true;
}

bool ReadDibIconLayout(Bytes image, DibIconLayout& layout)
{
    if (!Has(image, 0, 40) || U32(image, 0) != 40)
        return false;
    const std::int32_t width = S32(image, 4);
    const std::int32_t storedHeight = S32(image, 8);
    const int bitCount = U16(image, 14);
    const std::uint32_t compression = U32(image, 16);
    const std::uint32_t usedColours = U32(image, 32);
    if (compression != 0 && compression != 3)
        return false;
    // Sizes beyond any real icon would only make the arithmetic below overflow.
    if (width <= 0 || width > 4096 || storedHeight == 0 || storedHeight < -8192 || storedHeight > 8192)
        return false;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return false;
    // The stored height counts the colour rows and the mask rows together, so 64 means an icon 32
    // high. The range test above keeps the negation from overflowing, and a stored height of 1
    // halves to 0 and is refused. The sign, which marks top-down rows, is not passed on.
    const int height = (storedHeight < 0 ? -storedHeight : storedHeight) / 2;
    if (height <= 0)
        return false;

    std::size_t table = 0;
    int tableColours = 0;
    if (bitCount <= 8) {
        if (usedColours > 256)
            return false;
        // Zero used colours means a full table: 4 bits give 16 entries, or 64 bytes.
        tableColours = usedColours != 0 ? static_cast<int>(usedColours) : (1 << bitCount);
        table = static_cast<std::size_t>(tableColours) * 4;
    } else if ((bitCount == 16 || bitCount == 32) && compression == 3) {
        // With bit fields, three 4-byte channel masks stand between the header and the pixels.
        table = 12;
    }
    layout.width = width;
    layout.height = height;
    layout.bitCount = bitCount;
    layout.compression = static_cast<int>(compression);
    layout.tableOffset = 40;
    layout.tableColours = tableColours;
    layout.colourOffset = 40 + table;
    // For 32x32 at 4 bits with a full table, the colours start at 104 and take 32 * 16 = 512
    // bytes; the mask starts at 616 and should take 32 * 4 = 128 bytes.
    layout.colourBytes = static_cast<std::size_t>(height) * RowBytes(bitCount, width);
    layout.maskOffset = layout.colourOffset + layout.colourBytes;
    layout.maskBytes = static_cast<std::size_t>(height) * RowBytes(1, width);
    if (!Has(image, layout.colourOffset, layout.colourBytes))
        return false;
    // The test above proved that maskOffset is not past the end, so the subtraction cannot wrap. A
    // short or absent mask is accepted and only reported through maskAvailable.
    layout.maskAvailable = std::min(layout.maskBytes, image.size() - layout.maskOffset);
    return true;
}

bool IsPngImage(Bytes image)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return Has(image, 0, 8) && std::equal(signature, signature + 8, image.begin());
}

// Walks the chunk lengths without looking at the signature, so IsPngImage has to be asked
// separately. Bytes after IEND are ignored.
bool PngChunksFit(Bytes image)
{
    // Signature, then chunks of length, type, data and CRC.
    std::size_t at = 8;
    while (Has(image, at, 12)) {
        // The length counts the data alone; length, type and CRC add 12 bytes. An IHDR with 13
        // data bytes at offset 8 therefore puts the next chunk at 33.
        const std::uint32_t length = U32BE(image, at);
        if (!Has(image, at, 12 + std::size_t(length)))
            return false;
        const bool end = image[at + 4] == 'I' && image[at + 5] == 'E' && image[at + 6] == 'N' && image[at + 7] == 'D';
        at += 12 + std::size_t(length);
        if (end)
            return true;
    }
    // Without an IEND the image passes only if its last chunk ends exactly at the end; a few stray
    // bytes too short for a chunk make it fail.
    return at == image.size();
}

// The 18 bytes tested from offset 8 reach up to byte 25, the colour type, which is the last one
// read. The outputs are written only on success.
bool ReadPngIconSize(Bytes image, int& width, int& height, int& bitCount)
{
    // Signature, then the IHDR chunk: length, "IHDR", width, height, depth, colour type.
    if (!IsPngImage(image) || !Has(image, 8, 18) || image[12] != 'I' || image[13] != 'H' || image[14] != 'D' ||
        image[15] != 'R')
        return false;
    const std::uint32_t w = U32BE(image, 16);
    const std::uint32_t h = U32BE(image, 20);
    if (w == 0 || h == 0 || w > 65535 || h > 65535)
        return false;
    int channels = 0;
    // Turns the colour type into samples per pixel. Type 3 is a palette image with one index per
    // pixel, so it counts as one channel.
    switch (image[25]) {
    case 0:
        channels = 1;
        break;
    case 2:
        channels = 3;
        break;
    case 3:
        channels = 1;
        break;
    case 4:
        channels = 2;
        break;
    case 6:
        channels = 4;
        break;
    default:
        return false;
    }
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    // The depth is per channel: 8-bit RGBA gives 8 * 4 = 32.
    bitCount = image[24] * channels;
    return true;
}

namespace {

struct Section {
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawOffset = 0;
    std::uint32_t rawSize = 0;
};

// Gives access to the resource tree of a PE file. Open must have returned true before Entries or
// DataOf is called, since they need the section list and the address of the root.
class PeResources {
public:
    explicit PeResources(Bytes file) : m_file(file) {}

    bool Open()
    {
        if (!Has(m_file, 0, 64) || m_file[0] != 'M' || m_file[1] != 'Z')
            return false;
        // The DOS header holds the offset of the PE header at 0x3C. The 24 bytes tested next are
        // the 4-byte signature and the 20-byte file header.
        const std::size_t pe = U32(m_file, 0x3C);
        if (!Has(m_file, pe, 24) || U32(m_file, pe) != 0x00004550)
            return false;
        const int sections = U16(m_file, pe + 6);
        const std::size_t optionalSize = U16(m_file, pe + 20);
        const std::size_t optional = pe + 24;
        if (!Has(m_file, optional, optionalSize) || optionalSize < 2)
            return false;
        const int magic = U16(m_file, optional);
        std::size_t countAt = 0;
        // The 32-bit and 64-bit optional headers differ in length before the directory count,
        // hence the two positions.
        if (magic == 0x10B)
            countAt = 92;
        else if (magic == 0x20B)
            countAt = 108;
        else
            return false;
        // The resource directory is the third data directory, so the count must be at least 3 and
        // the header must have room for three 8-byte entries.
        if (optionalSize < countAt + 4 || U32(m_file, optional + countAt) < 3 || optionalSize < countAt + 4 + 3 * 8)
            return false;
        const std::uint32_t resourceRva = U32(m_file, optional + countAt + 4 + 2 * 8);
        if (resourceRva == 0)
            return false;
        const std::size_t table = optional + optionalSize;
        for (int i = 0; i < sections; ++i) {
            const std::size_t at = table + static_cast<std::size_t>(i) * 40;
            // A cut-off section table keeps the sections read so far; whether they suffice shows
            // when the root is looked up.
            if (!Has(m_file, at, 40))
                break;
            m_sections.push_back(Section{U32(m_file, at + 12), U32(m_file, at + 8), U32(m_file, at + 20),
                                         U32(m_file, at + 16)});
        }
        const std::optional<std::size_t> root = FileOffset(resourceRva, 16);
        if (!root)
            return false;
        m_root = *root;
        m_rootRva = resourceRva;
        return true;
    }

    // Offset in the file of `length` bytes at `rva`, when a section holds them.
    std::optional<std::size_t> FileOffset(std::uint32_t rva, std::size_t length) const
    {
        for (const Section& s : m_sections) {
            // The larger size decides which section an address belongs to, while only the raw size
            // says what the file holds. For a section at 0x1000 with raw offset 0x400, address
            // 0x1010 maps to 0x410; an address past the raw data gives nothing.
            const std::uint64_t extent = std::max(s.virtualSize, s.rawSize);
            // The first comparison must come first, as the unsigned subtraction would wrap for an
            // address below the section.
            if (rva < s.virtualAddress || rva - s.virtualAddress >= extent)
                continue;
            const std::uint64_t within = rva - s.virtualAddress;
            if (within + length > s.rawSize)
                return std::nullopt;
            const std::uint64_t offset = s.rawOffset + within;
            if (!Has(m_file, static_cast<std::size_t>(offset), length))
                return std::nullopt;
            return static_cast<std::size_t>(offset);
        }
        return std::nullopt;
    }

    struct Entry {
        ResourceName name;
        bool directory = false;
        std::uint32_t offset = 0; // from the start of the resource directory
    };

    // The entries of the directory at `offset` (relative to the root).
    std::vector<Entry> Entries(std::uint32_t offset) const
    {
        std::vector<Entry> entries;
        // The 32-bit sum can wrap and hit a section by chance, so the next test repeats it in 64
        // bits and refuses it.
        const std::optional<std::size_t> at = FileOffset(m_rootRva + offset, 16);
        if (!at || m_rootRva + static_cast<std::uint64_t>(offset) > 0xFFFFFFFFu)
            return entries;
        // The 16-byte header ends with two counts, named entries and then id entries; both kinds
        // lie in one run of 8-byte entries.
        const std::size_t count = static_cast<std::size_t>(U16(m_file, *at + 12)) + U16(m_file, *at + 14);
        for (std::size_t i = 0; i < count; ++i) {
            const std::optional<std::size_t> e = FileOffset(m_rootRva + offset + 16 + static_cast<std::uint32_t>(i * 8), 8);
            if (!e)
                break;
            Entry entry;
            const std::uint32_t name = U32(m_file, *e);
            const std::uint32_t data = U32(m_file, *e + 4);
            // The high bit marks a text name, with its offset in the other bits. An empty name is
            // skipped because IsId() would take it for id 0.
            if (name & 0x80000000u) {
                if (!ReadName(name & 0x7FFFFFFFu, entry.name.name) || entry.name.name.empty())
                    continue;
            } else {
                entry.name.id = static_cast<std::uint16_t>(name & 0xFFFF);
            }
            entry.directory = (data & 0x80000000u) != 0;
            entry.offset = data & 0x7FFFFFFFu;
            entries.push_back(entry);
        }
        return entries;
    }

    // The data of the first language below the name entry `entry`.
    Bytes DataOf(const Entry& entry) const
    {
        if (!entry.directory)
            return {};
        // Below a name lies one more directory, by language; its first entry must be a leaf that
        // leads to a 16-byte data entry.
        const std::vector<Entry> languages = Entries(entry.offset);
        if (languages.empty() || languages.front().directory)
            return {};
        const std::optional<std::size_t> e = FileOffset(m_rootRva + languages.front().offset, 16);
        if (!e)
            return {};
        // This address is relative to the image base, not to the resource directory, so m_rootRva
        // is not added.
        const std::uint32_t rva = U32(m_file, *e);
        const std::uint32_t size = U32(m_file, *e + 4);
        if (size == 0)
            return {};
        const std::optional<std::size_t> data = FileOffset(rva, size);
        if (!data)
            return {};
        return m_file.subspan(*data, size);
    }

private:
    bool ReadName(std::uint32_t offset, std::u16string& name) const
    {
        const std::optional<std::size_t> at = FileOffset(m_rootRva + offset, 2);
        if (!at)
            return false;
        // The name starts with its length in 16-bit units and has no terminator, so the text takes
        // length * 2 bytes.
        const std::size_t length = U16(m_file, *at);
        const std::optional<std::size_t> text = FileOffset(m_rootRva + offset + 2, length * 2);
        if (!text)
            return false;
        name.clear();
        for (std::size_t i = 0; i < length; ++i)
            name.push_back(static_cast<char16_t>(U16(m_file, *text + i * 2)));
        return true;
    }

    Bytes m_file;
    std::vector<Section> m_sections;
    std::size_t m_root = 0;
    std::uint32_t m_rootRva = 0;
};

} // namespace

bool ReadPeIconGroups(Bytes file, std::vector<PeIconGroup>& groups)
{
    groups.clear();
    PeResources resources(file);
    if (!resources.Open())
        return false;
    const std::vector<PeResources::Entry> types = resources.Entries(0);
    // Gives an empty list when the type is absent, so a file with resources but no icons still
    // succeeds, with no groups.
    const auto typeEntries = [&](int type) {
        for (const auto& entry : types)
            if (entry.name.IsId() && entry.name.id == type && entry.directory)
                return resources.Entries(entry.offset);
        return std::vector<PeResources::Entry>{};
    };
    const std::vector<PeResources::Entry> groupNames = typeEntries(14);
    const std::vector<PeResources::Entry> icons = typeEntries(3);
    const std::vector<PeResources::Entry> cursors = typeEntries(1);

    for (const auto& groupEntry : groupNames) {
        const Bytes data = resources.DataOf(groupEntry);
        // A group needs its 6-byte header and at least one 14-byte entry.
        if (data.size() < 20)
            continue;
        const int type = U16(data, 2);
        if (type != 1 && type != 2)
            continue;
        PeIconGroup group;
        group.name = groupEntry.name;
        group.type = type;
        const int count = U16(data, 4);
        for (int i = 0; i < count; ++i) {
            // Entries are 14 bytes here, not 16 as in an icon file, because they end in a 2-byte
            // resource id instead of a 4-byte file offset.
            const std::size_t at = 6 + static_cast<std::size_t>(i) * 14;
            if (!Has(data, at, 14))
                break;
            const std::uint16_t id = U16(data, at + 12);
            const auto& images = type == 1 ? icons : cursors;
            const auto found = std::find_if(images.begin(), images.end(),
                                            [&](const auto& e) { return e.name.IsId() && e.name.id == id; });
            if (found == images.end())
                continue;
            Bytes bytes = resources.DataOf(*found);
            if (bytes.empty())
                continue;
            PeIconImage image;
            image.id = id;
            if (type == 2) {
                if (bytes.size() < 4)
                    continue;
                // Cursor data opens with the two hotspot values; they are cut off so that data
                // starts at the image itself, as it does for icons.
                image.hotspotX = U16(bytes, 0);
                image.hotspotY = U16(bytes, 2);
                bytes = bytes.subspan(4);
            }
            image.data = bytes;
            group.images.push_back(image);
        }
        // A group whose images were all skipped is still added, so the caller must expect an empty
        // images list.
        groups.push_back(std::move(group));
    }
    return true;
}

} // namespace icon_format
