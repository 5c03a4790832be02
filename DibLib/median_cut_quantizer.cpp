/*
 * Builds a palette of up to 256 colours by cutting boxes of the colour cube, and maps colours to
 * it. The constructor does the building: it sorts the pixels into 4096 buckets, puts one box
 * around them, calls SplitOnce() until there are enough boxes or no cut is made, and turns each
 * box into a palette entry. Cuts are also recorded in a binary tree of nodes, which Map() follows
 * without needing the pixels.
 */
#include "DibLib/median_cut_quantizer.h"

#include <algorithm>

namespace {

constexpr int kBlue = 0;
constexpr int kGreen = 1;
constexpr int kRed = 2;

int BitLength(std::size_t n)
{
    int bits = 0;
    while (n) {
        n >>= 1;
        ++bits;
    }
    return bits;
}

int Longest(const std::array<int, 3>& len)
{
    return std::max({len[0], len[1], len[2]});
}

} // namespace

// The top four bits of each channel form the key: red 200, green 100, blue 50 gives 12 * 256 + 6 *
// 16 + 3 = 3171.
int MedianCutQuantizer::BucketKey(const Colour& colour)
{
    return (colour.c[kRed] >> 4) * 256 + (colour.c[kGreen] >> 4) * 16 + (colour.c[kBlue] >> 4);
}

bool MedianCutQuantizer::Inside(const Box& box, const Colour& colour) const
{
    for (int ch = 0; ch < 3; ++ch) {
        if (colour.c[ch] < box.min[ch] || colour.c[ch] >= box.min[ch] + box.len[ch])
            return false;
    }
    return true;
}

// Turns the key back into the 16 values each channel covers, so 3171 means blue 48 to 63. An
// overlap only says that the bucket may hold colours of the box; Inside() decides for each one.
bool MedianCutQuantizer::BucketOverlaps(int key, const Box& box) const
{
    const int low[3] = {(key & 15) * 16, ((key >> 4) & 15) * 16, ((key >> 8) & 15) * 16};
    for (int ch = 0; ch < 3; ++ch) {
        if (low[ch] + 15 < box.min[ch] || low[ch] > box.min[ch] + box.len[ch] - 1)
            return false;
    }
    return true;
}

// Tightens the box until its outer values on each axis occur in the picture. SplitOnce() relies on
// this to get two parts that both hold pixels.
void MedianCutQuantizer::Shrink(Box& box) const
{
    std::array<int, 3> lo{255, 255, 255};
    std::array<int, 3> hi{0, 0, 0};
    bool any = false;
    for (int key = 0; key < 4096; ++key) {
        if (m_buckets[key].empty() || !BucketOverlaps(key, box))
            continue;
        for (const Colour& colour : m_buckets[key]) {
            if (!Inside(box, colour))
                continue;
            any = true;
            for (int ch = 0; ch < 3; ++ch) {
                lo[ch] = std::min<int>(lo[ch], colour.c[ch]);
                hi[ch] = std::max<int>(hi[ch], colour.c[ch]);
            }
        }
    }
    if (!any)
        return;
    for (int ch = 0; ch < 3; ++ch) {
        box.min[ch] = lo[ch];
        box.len[ch] = hi[ch] - lo[ch] + 1;
    }
}

MedianCutQuantizer::MedianCutQuantizer(const BYTE* bgr, std::size_t pixels, int colours)
    : m_buckets(4096)
{
    colours = std::clamp(colours, 1, 256);
    std::array<int, 3> lo{255, 255, 255};
    std::array<int, 3> hi{0, 0, 0};
    for (std::size_t i = 0; i < pixels; ++i) {
        const Colour colour{{bgr[3 * i], bgr[3 * i + 1], bgr[3 * i + 2]}};
        // Repeated colours are stored repeatedly, which gives common colours their weight in the
        // cuts.
        m_buckets[BucketKey(colour)].push_back(colour);
        for (int ch = 0; ch < 3; ++ch) {
            lo[ch] = std::min<int>(lo[ch], colour.c[ch]);
            hi[ch] = std::max<int>(hi[ch], colour.c[ch]);
        }
    }
    m_nodes.push_back(Node{});
    if (pixels > 0) {
        Box first;
        for (int ch = 0; ch < 3; ++ch) {
            first.min[ch] = lo[ch];
            first.len[ch] = hi[ch] - lo[ch] + 1;
        }
        first.count = pixels;
        first.node = 0;
        m_boxes.push_back(first);
    }
    while (static_cast<int>(m_boxes.size()) < colours && SplitOnce()) {
    }

    m_palette.assign(colours, RGBQUAD{0, 0, 0, 0});
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        const Box& box = m_boxes[i];
        // Indices are given out only now because SplitOnce() moves boxes about.
        m_nodes[box.node].index = static_cast<int>(i);
        m_palette[i] = RGBQUAD{static_cast<BYTE>(box.min[kBlue] + box.len[kBlue] / 2),
                               static_cast<BYTE>(box.min[kGreen] + box.len[kGreen] / 2),
                               static_cast<BYTE>(box.min[kRed] + box.len[kRed] / 2), 0};
    }
    // Map() works from the nodes alone. SplitOnce() and Shrink() must not run after this, as they
    // index the buckets.
    m_buckets.clear();
}

bool MedianCutQuantizer::SplitOnce()
{
    int picked = -1;
    long best = 0;
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        // Width counts in full, the pixel count only by its bit length: 1000 pixels of width 40
        // score 10 * 40 = 400, less than 100 pixels of width 60 with 7 * 60 = 420.
        const long score = static_cast<long>(BitLength(m_boxes[i].count)) * Longest(m_boxes[i].len);
        if (score > best) {
            best = score;
            picked = static_cast<int>(i);
        }
    }
    if (picked < 0)
        return false;
    const Box box = m_boxes[picked];
    if (Longest(box.len) < 2)
        return false;

    int axis = kBlue;
    // On equal lengths red goes before green, and green before blue.
    if (box.len[kRed] >= box.len[kGreen] && box.len[kRed] >= box.len[kBlue])
        axis = kRed;
    else if (box.len[kGreen] >= box.len[kBlue])
        axis = kGreen;

    std::array<std::size_t, 256> histogram{};
    std::size_t n = 0;
    for (int key = 0; key < 4096; ++key) {
        if (m_buckets[key].empty() || !BucketOverlaps(key, box))
            continue;
        for (const Colour& colour : m_buckets[key]) {
            if (Inside(box, colour)) {
                ++histogram[colour.c[axis]];
                ++n;
            }
        }
    }
    const int minimum = box.min[axis];
    const int maximum = box.min[axis] + box.len[axis] - 1;
    std::size_t f = histogram[minimum];
    int u = minimum + 1;
    // Raises the cut until the lower part has half the pixels or only the top value is left above.
    // Counts 1, 2, 3, 4 at values 10 to 13 end with u = 13 and f = 6: lower keeps 10 to 12, upper
    // 13.
    while (u < maximum && 2 * f < n) {
        f += histogram[u];
        ++u;
    }

    m_boxes[picked] = m_boxes.back();
    m_boxes.pop_back();
    if (n == 0)
        return true;

    Box lower = box;
    lower.len[axis] = u - minimum;
    lower.count = f;
    Box upper = box;
    upper.min[axis] = u;
    upper.len[axis] = maximum - u + 1;
    upper.count = n - f;
    lower.node = static_cast<int>(m_nodes.size());
    m_nodes.push_back(Node{});
    upper.node = static_cast<int>(m_nodes.size());
    m_nodes.push_back(Node{});
    // Taken after both push_back calls, which may move the nodes and leave an earlier reference
    // dangling.
    Node& parent = m_nodes[box.node];
    parent.axis = axis;
    // The cut itself is stored, not the shrunk bounds, so Map() also finds a leaf for colours that
    // were not in the picture.
    parent.split = u;
    parent.lower = lower.node;
    parent.upper = upper.node;
    Shrink(lower);
    Shrink(upper);
    m_boxes.push_back(lower);
    m_boxes.push_back(upper);
    return true;
}

int MedianCutQuantizer::Map(BYTE blue, BYTE green, BYTE red) const
{
    const BYTE value[3] = {blue, green, red};
    int node = 0;
    while (m_nodes[node].axis >= 0)
        node = value[m_nodes[node].axis] < m_nodes[node].split ? m_nodes[node].lower
                                                               : m_nodes[node].upper;
    return m_nodes[node].index;
}
