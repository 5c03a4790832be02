#pragma once
// Median-cut colour reduction: a palette of at most the requested number of
// colours for a picture, and the mapping of any colour to its entry. Works
// on an unpacked blue, green, red buffer (DibStream::ToBgr24Buffer).

#include "DibLib/bitmap_info.h"

#include <array>
#include <cstddef>
#include <vector>

class MedianCutQuantizer {
public:
    // `colours` is 1..256.
    MedianCutQuantizer(const BYTE* bgr, std::size_t pixels, int colours);

    // `colours` entries: the centres of the final boxes, then black.
    const std::vector<RGBQUAD>& Palette() const { return m_palette; }
    int BoxCount() const { return static_cast<int>(m_boxes.size()); }
    int Map(BYTE blue, BYTE green, BYTE red) const;

private:
    // Channel numbering of the split axis: 0 blue, 1 green, 2 red.
    struct Colour {
        std::array<BYTE, 3> c; // blue, green, red
    };
    struct Box {
        std::array<int, 3> min{};
        std::array<int, 3> len{};
        std::size_t count = 0;
        int node = 0;
    };
    struct Node {
        int axis = -1; // -1 leaf
        int split = 0;
        int lower = -1;
        int upper = -1;
        int index = 0;
    };

    static int BucketKey(const Colour& colour);
    bool Inside(const Box& box, const Colour& colour) const;
    bool BucketOverlaps(int key, const Box& box) const;
    void Shrink(Box& box) const;
    bool SplitOnce();

    std::vector<std::vector<Colour>> m_buckets; // 4096, keyed by the top nibbles
    std::vector<Box> m_boxes;
    std::vector<Node> m_nodes;
    std::vector<RGBQUAD> m_palette;
};
