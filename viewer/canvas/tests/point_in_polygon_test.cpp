/*
 * Pins down which points PointInPolygon counts as inside, above all those on edges and at the
 * height of a vertex, where a crossing count easily goes wrong by one. Small tables cover the
 * plain shapes, and a grid compares a closed outline with its open form. Unusable arguments and
 * extreme coordinates come as well.
 */
#include "viewer/canvas/point_in_polygon.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

const std::vector<POINT> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// The square is half open: 0 <= x < 10 and 0 <= y < 10 are inside. Two squares sharing an edge
// would thus not both claim a point on it.
TEST(PointInPolygon, SquareEdgesBelongToTheSmallerSide)
{
    static const struct {
        const char* name;
        POINT point;
        int inside;
    } cases[] = {
        {"centre", {5, 5}, 1},
        {"left edge", {0, 5}, 1},
        {"right edge", {10, 5}, 0},
        {"top edge (smaller y)", {5, 0}, 1},
        {"bottom edge (larger y)", {5, 10}, 0},
        {"left of the square", {-1, 5}, 0},
        {"corner of smallest x and y", {0, 0}, 1},
        {"far right", {1000, 5}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointInPolygon(4, kSquare.data(), c.point), c.inside) << c.name;
}

TEST(PointInPolygon, NoVerticesIsOutside)
{
    // A zero count, a negative count and a null array each have to give 0 before any vertex is
    // read.
    EXPECT_EQ(PointInPolygon(0, kSquare.data(), {5, 5}), 0);
    EXPECT_EQ(PointInPolygon(-3, kSquare.data(), {5, 5}), 0);
    EXPECT_EQ(PointInPolygon(4, nullptr, {5, 5}), 0);
}

TEST(PointInPolygon, VertexAtThePointsHeight)
{
    // A diamond turns back at its left and right vertices (y = 5) and a
    // zig-zag outline passes through (10, 5) on its right side.
    const std::vector<POINT> diamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}};
    // The edges (12, 3)-(10, 5) and (10, 5)-(8, 8) share the vertex at the point's height. Seen
    // from (9, 5) they must count as one crossing; two or none would make the point outside.
    const std::vector<POINT> passing = {{0, 0}, {10, 0}, {12, 3}, {10, 5}, {8, 8}, {0, 10}};
    static const struct {
        const char* name;
        const std::vector<POINT>* polygon;
        POINT point;
        int inside;
    } cases[] = {
        {"left of a turning vertex", &diamond, {-2, 5}, 0},
        {"inside at the turning vertices' height", &diamond, {5, 5}, 1},
        {"left of a passing vertex, inside", &passing, {9, 5}, 1},
        {"right of a passing vertex", &passing, {11, 5}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PointInPolygon(static_cast<int>(c.polygon->size()), c.polygon->data(), c.point), c.inside)
            << c.name;
}

TEST(PointInPolygon, ClosedBandEqualsItsFourCorners)
{
    // The band of the hit tests around a slanted segment, first corner repeated.
    const std::vector<POINT> band = {{2, -1}, {22, 9}, {20, 13}, {0, 3}, {2, -1}};
    for (int y = -3; y <= 15; ++y) {
        for (int x = -3; x <= 25; ++x)
            EXPECT_EQ(PointInPolygon(5, band.data(), {x, y}), PointInPolygon(4, band.data(), {x, y}))
                << x << "," << y;
    }
    // The grid only shows that both forms agree, so two known answers anchor it: (11, 6) is the
    // band's centre, and at x = 11 the band ends at y = 8.5, short of 12.
    EXPECT_EQ(PointInPolygon(5, band.data(), {11, 6}), 1);
    EXPECT_EQ(PointInPolygon(5, band.data(), {11, 12}), 0);
}

TEST(PointInPolygon, FarVerticesDoNotOverflow)
{
    // Each side is INT_MAX - INT_MIN = 4294967295 long, more than an int holds, so differences
    // have to be taken in a wider type.
    const std::vector<POINT> huge = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}};
    EXPECT_EQ(PointInPolygon(4, huge.data(), {0, 0}), 1);
}

} // namespace
