/*
 * Turns the character table below into one image strip and cuts recoloured 8 x 8 blocks out of it
 * for use as brushes. The strip is built on first use and kept in a single static image, which the
 * accessor and the replacing function share. A request for a cell goes through three steps: the
 * strip is fetched, the cell is copied out, and its black and then its white pixels are replaced.
 * Recolouring works on the copy, so the strip keeps its own colours.
 */
#include "viewer/style/pickers/fill_pattern_strip.h"

#include "viewer/style/pickers/style_draw_report.h"

#include <QColor>

#include <algorithm>

namespace {

// Top row first, leftmost pixel first: X black, o near-black (kept by the
// recolouring), . white. The comment is the fill style that shows the cell.
constexpr const char* kCells[kFillPatternCellCount][8] = {
    {"........", "........", "........", "...X....", "........", "........", "........", "........"}, // 8
    {"........", "...X....", "........", "........", "........", ".......X", "........", "........"}, // 9
    {"X...X...", "........", "........", "........", "..X...X.", "........", "........", "........"}, // 10
    {"X.X.X.X.", "........", ".X.X.X.X", "........", "X.X.X.X.", "........", ".X.X.X.X", "........"}, // 11
    {"X.X.X.X.", ".X.X.X.X", "X.X.X.X.", ".X.X.X.o", "X.X.X.X.", ".X.X.X.o", "X.X.X.X.", ".X.X.X.X"}, // 12
    {"........", "........", "........", "...oo...", "...Xo...", "........", "........", "........"}, // 13
    {"........", "...XX...", "...XX...", "........", "........", "X......X", "X......X", "........"}, // 14
    {"........", "..oo..oo", "..oo..oo", "........", "........", "oo..oo..", "oo..Xo..", "........"}, // 15
    {"...XX.XX", "XX.XX...", "XX......", "....XX..", "....XX..", ".XX.....", ".XX.....", "......XX"}, // 16
    {"....X...", "....X...", "....X...", "....X...", "....X...", "....X...", "....X...", "....X..."}, // 17
    {"........", "........", "........", "........", "XXXXXXXX", "........", "........", "........"}, // 18
    {".......X", "......X.", ".....X..", "....X...", "...X....", "..X.....", ".X......", "X......."}, // 19
    {"X.......", ".X......", "..X.....", "...X....", "....X...", ".....X..", "......X.", ".......X"}, // 20
    {"....X...", "....X...", "....X...", "....X...", "XXXXXXXX", "....X...", "....X...", "....X..."}, // 21
    {"X......X", ".X....X.", "..X..X..", "...XX...", "...XX...", "..X..X..", ".X....X.", "X......X"}, // 22
    {".X...X..", ".X...X..", ".X...X..", ".X...X..", ".X...X..", ".X...X..", ".X...X..", ".X...X.."}, // 23
    {"........", "........", "XXXXXXXX", "........", "........", "........", "XXXXXXXX", "........"}, // 24
    {"...X...X", "..X...X.", ".X...X..", "X...X...", "...X...X", "..X...X.", ".X...X..", "X...X..."}, // 25
    {"X...X...", ".X...X..", "..X...X.", "...X...X", "X...X...", ".X...X..", "..X...X.", "...X...X"}, // 26
    {"XXXXXXXX", "X...X...", "X...X...", "X...X...", "XXXXXXXX", "X...X...", "X...X...", "X...X..."}, // 27
    {".XX..XX.", "X..XX..X", "X..XX..X", ".XX..XX.", ".XX..XX.", "X..XX..X", "X..XX..X", ".XX..XX."}, // 28
    {"...X....", "..XXX...", ".XXXXX..", "XXXXXXX.", ".XXXXX..", "..XXX...", "...X....", "........"}, // 29
    {"........", "..XXXX..", ".X..XXX.", ".X..XXX.", ".XXXXXX.", ".XXXXXX.", "..XXXX..", "........"}, // 30
    {"........", ".XXX....", "X...X...", ".....XXX", "........", "..XXX...", ".X...X..", "X.....XX"}, // 31
    {"X....X..", ".X....X.", "..X...X.", "..X...X.", "..X..X..", ".X..X...", "X...X...", "X...X..."}, // 32
    {"XXXXXXXX", "...X....", "...X....", "...X....", "XXXXXXXX", ".......X", ".......X", ".......X"}, // 33
    {"...X...X", "...X...X", "...X...X", "...XXXXX", "...X...X", "...X...X", "...X...X", "XXXX...X"}, // 34
    {"X..X....", ".XX.....", ".X......", "X.......", ".......X", "......X.", ".....XX.", "....X..X"}, // 35
    {"....X..o", ".....Xo.", "......X.", ".......X", "X.......", ".X......", ".oX.....", "o..X...."}, // 36
    {"........", "........", "........", "XXXX....", "........", "........", "........", "....XXXX"}, // 37
    {"X.......", "X.......", "X.......", "X.......", "....X...", "....X...", "....X...", "....X..."}, // 38
    {"........", "........", "........", "...X...X", "X...X...", ".X...X..", "..X...X.", "........"}, // 39
    {"..X...X.", ".X...X..", "X...X...", "........", "........", "........", "........", "...X...X"}, // 40
    {"..X.....", ".X......", "..X.....", "........", ".....X..", "......X.", ".....X..", "........"}, // 41
    {"X....XXX", ".XXXX...", ".XXXX...", ".XXXX...", ".XXXX...", "X....XXX", "X....XXX", "X....XXX"}, // 42
    {".X...X..", "..X.X.X.", "...X...X", "X...X.X.", ".X...X..", "X.X.X...", "...X...X", "X.....X."}, // 43
    {"X..X...X", ".XX..XX.", ".XX..XX.", "X..XX...", "...XX..X", ".XX..XX.", ".XX..XX.", "X...X..X"}, // 44
};

// Near-black is (8, 8, 8), which differs from pure black, so the exact comparison in
// ReplacePatternColor passes over it. Any character other than X and o gives white.
QRgb PixelOf(char c)
{
    switch (c) {
    case 'X':
        return qRgb(0, 0, 0);
    case 'o':
        return qRgb(8, 8, 8);
    default:
        return qRgb(255, 255, 255);
    }
}

QImage BuildStrip()
{
    QImage strip(8 * kFillPatternCellCount, 8, QImage::Format_RGB888);
    // An image whose memory cannot be had is null; it is handed on as it is, and FillPatternCell
    // reports it.
    if (strip.isNull())
        return strip;
    // Cell 5, row 3, column 3 is an 'o' and lands at x = 5 * 8 + 3 = 43, y = 3. Each row string
    // must hold eight characters, since x runs from 0 to 7 without a check of the length.
    for (int cell = 0; cell < kFillPatternCellCount; ++cell)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                strip.setPixel(cell * 8 + x, y, PixelOf(kCells[cell][y][x]));
    return strip;
}

QImage& Strip()
{
    // Built at the first call and then kept. The reference is not const, so that
    // ReplaceFillPatternStrip can exchange the image in place.
    static QImage strip = BuildStrip();
    return strip;
}

// The two formats hold red and blue in opposite order: COLORREF 0x0000FF, red, becomes QRgb
// 0xFFFF0000, with the alpha byte set to opaque.
QRgb RgbOf(COLORREF color)
{
    return qRgb(GetRValue(color), GetGValue(color), GetBValue(color));
}

} // namespace

const QImage& FillPatternStrip()
{
    return Strip();
}

QImage ReplaceFillPatternStrip(QImage strip)
{
    // After the swap the parameter holds the former strip, which the caller can pass back later to
    // restore it. References obtained from FillPatternStrip stay valid and show the new image.
    std::swap(Strip(), strip);
    return strip;
}

QImage ExtractPatternCell(const QImage& strip, int cell)
{
    // For the 296-pixel strip cell 36 ends at 37 * 8 = 296 and passes, while cell 37 would need
    // 304 and gives a null image. The width is taken from the image, because a replaced strip may
    // have another size.
    if (strip.isNull() || cell < 0 || (cell + 1) * 8 > strip.width() || strip.height() < 8)
        return {};
    // Both calls yield an image of its own, so later changes to the block do not reach the strip.
    // With 32 bits per pixel, setPixel can store any colour directly.
    return strip.copy(cell * 8, 0, 8, 8).convertToFormat(QImage::Format_RGB32);
}

void ReplacePatternColor(QImage& block, COLORREF from, COLORREF to)
{
    const QRgb source = RgbOf(from);
    const QRgb target = RgbOf(to);
    // The alpha byte is masked out, so the three colour bytes alone decide. They must match
    // exactly; there is no tolerance for similar shades.
    for (int y = 0; y < block.height(); ++y)
        for (int x = 0; x < block.width(); ++x)
            if ((block.pixel(x, y) & 0xFFFFFF) == (source & 0xFFFFFF))
                block.setPixel(x, y, target);
}

QImage FillPatternCell(int cell, COLORREF brushColor, COLORREF bkColor, int bkMode)
{
    const QImage& strip = FillPatternStrip();
    // Tested apart from a bad cell number: a missing strip is reported to the user, whereas a cell
    // outside the strip returns a null block silently.
    if (strip.isNull()) {
        ReportStyleDrawFailure(QStringLiteral("描画用の図柄を読めません。"), QStringLiteral("エラーメセージ"));
        return {};
    }
    QImage block = ExtractPatternCell(strip, cell);
    if (block.isNull())
        return block;
    // Black has to be replaced before white. With a black bkColor the other order would first turn
    // the white pixels black and then give them brushColor too, so the pattern would vanish.
    if (brushColor != RGB(0, 0, 0))
        ReplacePatternColor(block, RGB(0, 0, 0), brushColor);
    // In any other background mode the white pixels stay white in the block.
    if (bkMode == 2 && bkColor != RGB(255, 255, 255))
        ReplacePatternColor(block, RGB(255, 255, 255), bkColor);
    return block;
}
