/*
 * Packs one row of bytes into PackBits tokens: a count byte c up to 127 followed by c + 1 literal
 * bytes, or a count byte -(n - 1) followed by one byte to repeat n times. Two scanners measure how
 * far the row goes without equal neighbours and how far one value repeats. The packer moves
 * through its states by these lengths, starting afresh with each call, so no token spans two rows.
 */
#include "tools/common/pack_bits.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace toolcommon {

namespace {
// The number of bytes from `p` before the first pair of equal neighbours.
std::size_t SingletonsAhead(const std::uint8_t* p, const std::uint8_t* end)
{
    const std::uint8_t* q = p;
#if defined(__SSE2__)
    // The second load starts one byte further on, so 17 bytes must be left. Bit i of the mask says
    // that q[i] equals q[i + 1].
    while (end - q >= 17) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 1));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
        if (mask)
            return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(__builtin_ctz(mask));
        q += 16;
    }
#endif
    while (end - q >= 2 && q[0] != q[1])
        ++q;
    // A last byte with no successor counts as single: ABC gives 3, ABCC gives 2.
    if (end - q == 1)
        ++q;
    return static_cast<std::size_t>(q - p);
}

// The number of bytes from `p` that equal `value`.
std::size_t RunAhead(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t value)
{
    const std::uint8_t* q = p;
#if defined(__SSE2__)
    const __m128i run = _mm_set1_epi8(static_cast<char>(value));
    while (end - q >= 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        // Only 16 bits carry comparisons; without the final AND the inverted upper bits would
        // always look like a mismatch.
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, run))) & 0xFFFFu;
        if (other)
            return static_cast<std::size_t>(q - p) + static_cast<std::size_t>(__builtin_ctz(other));
        q += 16;
    }
#endif
    while (q < end && *q == value)
        ++q;
    return static_cast<std::size_t>(q - p);
}

} // namespace

std::size_t PackBitsRow(const std::uint8_t* row, std::size_t count, std::uint8_t* out)
{
    // Stretches without equal neighbours are copied whole; everything else
    // goes token by token through the library's four states.
    const std::uint8_t* bp = row;
    // kBase has no token open, kLiteral has a literal that can still grow, kRun follows a finished
    // run, and kLiteralRun follows a run written straight after a literal, which may yet be folded
    // into it.
    enum { kBase, kLiteral, kRun, kLiteralRun } state = kBase;
    std::uint8_t* op = out;
    std::uint8_t* lastLiteral = nullptr;
    const std::uint8_t* end = row + count;
    while (bp < end) {
        if (state != kLiteralRun) {
            std::size_t k = SingletonsAhead(bp, end);
            if (k > 0) {
                while (k > 0) {
                    if (state != kLiteral) {
                        lastLiteral = op;
                        *op++ = 0;
                        *op++ = *bp++;
                        --k;
                        state = kLiteral;
                        continue;
                    }
                    // Never zero, since a literal reaching 127 leaves kLiteral. From kBase, 200
                    // single bytes become one literal of 128 (count 127) and one of 72 (count 71).
                    const std::size_t room = 127u - *lastLiteral;
                    const std::size_t m = k < room ? k : room;
                    std::memcpy(op, bp, m);
                    op += m;
                    bp += m;
                    k -= m;
                    *lastLiteral = static_cast<std::uint8_t>(*lastLiteral + m);
                    if (*lastLiteral == 127)
                        state = kBase;
                }
                continue;
            }
        }
        const std::uint8_t b = *bp++;
        const std::size_t more = RunAhead(bp, end, b);
        bp += more;
        long n = 1 + static_cast<long>(more);
    again:
        switch (state) {
        case kBase:
        case kRun:
            if (n > 1) {
                state = kRun;
                // One token repeats at most 128 times: 300 equal bytes become runs of 128, 128 and
                // 44.
                if (n > 128) {
                    *op++ = static_cast<std::uint8_t>(-127);
                    *op++ = b;
                    n -= 128;
                    goto again;
                }
                *op++ = static_cast<std::uint8_t>(-(n - 1));
                *op++ = b;
            } else {
                lastLiteral = op;
                *op++ = 0;
                *op++ = b;
                state = kLiteral;
            }
            break;
        case kLiteral:
            if (n > 1) {
                state = kLiteralRun;
                if (n > 128) {
                    *op++ = static_cast<std::uint8_t>(-127);
                    *op++ = b;
                    n -= 128;
                    goto again;
                }
                *op++ = static_cast<std::uint8_t>(-(n - 1));
                *op++ = b;
            } else {
                if (++(*lastLiteral) == 127)
                    state = kBase;
                *op++ = b;
            }
            break;
        case kLiteralRun:
            // Folds a run of two between literals. For ABBC the output is 00 A FF B when C
            // arrives; the count becomes 2 and FF is overwritten with B, then C joins as 03 A B B
            // C, 5 bytes instead of 6. The limit of 126 keeps the count from passing 127.
            if (n == 1 && op[-2] == static_cast<std::uint8_t>(-1) && *lastLiteral < 126) {
                state = ((*lastLiteral += 2) == 127) ? kBase : kLiteral;
                op[-2] = op[-1];
            } else {
                state = kRun;
            }
            goto again;
        }
    }
    return static_cast<std::size_t>(op - out);
}

} // namespace toolcommon
