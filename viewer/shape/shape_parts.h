#pragma once
// The parts of a Shape record as vertex ranges, clamped to the record's
// vertices so that a damaged part table never reads outside them. Part k
// runs from its start to the next part's start, the last part to the
// record's vertex count.

#include <shapefil.h>

#include <algorithm>
#include <vector>

struct ShapePartSpan {
    int start = 0;
    int count = 0;
};

inline std::vector<ShapePartSpan> ShapePartSpans(const SHPObject* shape)
{
    std::vector<ShapePartSpan> spans;
    if (!shape || shape->nVertices <= 0)
        return spans;
    const int vertices = shape->nVertices;
    if (shape->nParts <= 0 || !shape->panPartStart) {
        // shapelib gives plain points no part table; lines always have one.
        return spans;
    }
    for (int k = 0; k < shape->nParts; ++k) {
        const int start = std::clamp(shape->panPartStart[k], 0, vertices);
        const int end = std::clamp(k + 1 < shape->nParts ? shape->panPartStart[k + 1] : vertices, start, vertices);
        spans.push_back({start, end - start});
    }
    return spans;
}
