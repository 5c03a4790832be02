/*
 * Decodes and encodes the LZW data of GIF images. Both directions build the same string table from
 * the pixels as they go, so the table itself is never stored. That works only while they add
 * entries and widen codes at the same points, so a change to how one side counts `next` and
 * `width` must be matched in the other. BitReader takes codes from joined sub-block bytes, while
 * BitWriter packs them and cuts its output into sub-blocks itself.
 */
#include "DibLib/gif_lzw_coder.h"

#include <array>
#include <cstdint>

namespace {

constexpr int kMaxCodes = 4096;
// Lies outside the 12-bit range, so no real code can equal it.
constexpr int kNoCode = 4098;

class BitReader {
public:
    explicit BitReader(const std::vector<BYTE>& data) : m_data(data) {}

    bool Read(int width, int& code)
    {
        // Bytes 0x00 0x03 at width 9 give the code 0x100 and leave 7 bits behind. With widths up
        // to 12 the accumulator never holds more than 19 bits.
        while (m_bits < width) {
            if (m_at >= m_data.size())
                return false;
            m_accumulator |= static_cast<std::uint32_t>(m_data[m_at++]) << m_bits;
            m_bits += 8;
        }
        code = static_cast<int>(m_accumulator & ((1u << width) - 1));
        m_accumulator >>= width;
        m_bits -= width;
        return true;
    }

private:
    const std::vector<BYTE>& m_data;
    std::size_t m_at = 0;
    std::uint32_t m_accumulator = 0;
    int m_bits = 0;
};

class BitWriter {
public:
    explicit BitWriter(std::vector<BYTE>& out) : m_out(out) {}

    void Put(int code, int width)
    {
        m_accumulator |= static_cast<std::uint32_t>(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            Byte(static_cast<BYTE>(m_accumulator & 0xFF));
            m_accumulator >>= 8;
            m_bits -= 8;
        }
    }

    void Flush()
    {
        if (m_bits > 0)
            Byte(static_cast<BYTE>(m_accumulator & 0xFF));
        m_accumulator = 0;
        m_bits = 0;
        WriteBlock();
        m_out.push_back(0);
    }

private:
    void Byte(BYTE b)
    {
        m_block[m_blockLength++] = b;
        if (m_blockLength == 255)
            WriteBlock();
    }

    void WriteBlock()
    {
        // An empty block would be a lone zero length byte, which ends the data; Flush writes that
        // one itself.
        if (m_blockLength == 0)
            return;
        m_out.push_back(static_cast<BYTE>(m_blockLength));
        m_out.insert(m_out.end(), m_block.begin(), m_block.begin() + m_blockLength);
        m_blockLength = 0;
    }

    std::vector<BYTE>& m_out;
    std::array<BYTE, 255> m_block{};
    int m_blockLength = 0;
    std::uint32_t m_accumulator = 0;
    int m_bits = 0;
};

} // namespace

GifLzwResult GifLzwDecode(const std::vector<BYTE>& data, int minCodeSize, std::vector<BYTE>& pixels)
{
    if (minCodeSize < 1 || minCodeSize > 11)
        return GifLzwResult::Invalid;
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    std::array<int, kMaxCodes> prefix;
    std::array<BYTE, kMaxCodes> suffix{};
    std::array<BYTE, kMaxCodes> stack{};
    prefix.fill(kNoCode);
    int next = clear + 2;
    int width = minCodeSize + 1;
    int previous = kNoCode;
    std::size_t filled = 0;
    BitReader reader(data);

    // Stops as soon as the picture is full, so the end code may be missing and surplus data is
    // ignored.
    while (filled < pixels.size()) {
        int code = 0;
        if (!reader.Read(width, code))
            return GifLzwResult::Short;
        if (code == clear) {
            next = clear + 2;
            width = minCodeSize + 1;
            previous = kNoCode;
            prefix.fill(kNoCode);
            continue;
        }
        if (code == end)
            return GifLzwResult::Complete;

        // Expand the code onto the stack, last pixel first.
        int depth = 0;
        BYTE first = 0;
        if (code < clear) {
            stack[depth++] = static_cast<BYTE>(code);
            first = static_cast<BYTE>(code);
        } else if (code > end && code < next) {
            // Follows the prefixes from the last pixel back to the first; each prefix is an older,
            // smaller code, so the walk ends.
            int c = code;
            while (c >= clear) {
                if (depth >= kMaxCodes - 1 || prefix[c] == kNoCode)
                    return GifLzwResult::Invalid;
                stack[depth++] = suffix[c];
                c = prefix[c];
            }
            stack[depth++] = static_cast<BYTE>(c);
            first = static_cast<BYTE>(c);
        } else if (code == next && previous != kNoCode && next < kMaxCodes) {
            // The string of the previous code followed by its own first pixel.
            int c = previous;
            // A first walk finds that pixel, which must lie at the bottom of the stack, and checks
            // the chain for the second walk. At minimum size 8 the codes 256, 65, 258 give pixel
            // 65 three times: 258 is not in the table yet and stands for 65 followed by 65.
            int chain = 1;
            while (c >= clear) {
                if (chain >= kMaxCodes - 1 || prefix[c] == kNoCode)
                    return GifLzwResult::Invalid;
                c = prefix[c];
                ++chain;
            }
            first = static_cast<BYTE>(c);
            stack[depth++] = first;
            c = previous;
            while (c >= clear) {
                stack[depth++] = suffix[c];
                c = prefix[c];
            }
            stack[depth++] = static_cast<BYTE>(c);
        } else {
            return GifLzwResult::Invalid;
        }
        while (depth > 0 && filled < pixels.size())
            pixels[filled++] = stack[--depth];

        // The first code after a clear has no predecessor and adds nothing; a full table stays as
        // it is until the next clear.
        if (previous != kNoCode && next < kMaxCodes) {
            prefix[next] = previous;
            suffix[next] = first;
            ++next;
        }
        previous = code;
        // When `next` reaches 512 the width goes from 9 to 10, since code 512 does not fit in 9
        // bits.
        if (next == (1 << width) && width < 12)
            ++width;
    }
    return GifLzwResult::Complete;
}

// `current` is the code of the longest known string that ends at the last pixel taken. Pixels must
// be below 1 << minCodeSize, or they would collide with the clear and end codes. Four pixels of
// value 1 at size 2 give the codes 4, 1, 6, 1, 5.
std::vector<BYTE> GifLzwEncode(const std::vector<BYTE>& pixels, int minCodeSize)
{
    std::vector<BYTE> out;
    out.reserve(pixels.size() / 2 + 16);
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int next = clear + 2;
    int width = minCodeSize + 1;
    constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    // An open-addressed hash whose slots pack a 20-bit key above a 12-bit code. Fewer than 4096
    // slots are ever filled, so a probe always meets an empty one.
    std::vector<std::uint32_t> table(8192, kEmpty);
    BitWriter writer(out);

    // Tests the width before the caller adds its new entry, because the decoder's table runs one
    // entry behind.
    auto output = [&](int code) {
        writer.Put(code, width);
        if (next >= (1 << width) && code <= 4095 && width < 12)
            ++width;
    };
    auto reset = [&] {
        std::fill(table.begin(), table.end(), kEmpty);
        next = clear + 2;
    };

    output(clear);
    if (pixels.empty()) {
        output(end);
        writer.Flush();
        return out;
    }
    int current = pixels[0];
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        const BYTE p = pixels[i];
        const std::uint32_t key = static_cast<std::uint32_t>(current) * 256 + p;
        std::uint32_t slot = (key ^ (key / 4096)) % 8192;
        int found = -1;
        while ((table[slot] >> 12) != 0xFFFFF) {
            if ((table[slot] >> 12) == key) {
                found = static_cast<int>(table[slot] & 0xFFF);
                break;
            }
            slot = (slot + 1) % 8192;
        }
        if (found >= 0) {
            current = found;
            continue;
        }
        output(current);
        // Stored codes end at 4094, so no key can be 0xFFFFF, the mark of an empty slot.
        if (next < 4095) {
            table[slot] = (key << 12) | static_cast<std::uint32_t>(next);
            ++next;
        } else {
            output(clear);
            reset();
            // Set only now, since the clear code itself must go out at the old width.
            width = minCodeSize + 1;
        }
        current = p;
    }
    output(current);
    output(end);
    writer.Flush();
    return out;
}
