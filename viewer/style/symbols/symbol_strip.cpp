/*
 * Loads the symbol bitmap on first use, keeps it in one function-local static, and cuts recoloured
 * cells out of it. Reading and replacing go through the same object, so a replaced strip is what
 * the next cell is cut from.
 */
#include "viewer/style/symbols/symbol_strip.h"

#include "viewer/canvas/program_folder.h"
#include "viewer/style/pickers/style_draw_report.h"

#include <QString>

namespace {

QImage LoadStrip()
{
    QImage strip(QString::fromStdString(SymbolStripPath()));
    if (strip.isNull())
        return strip;
    return strip.convertToFormat(QImage::Format_RGB32);
}

QImage& Strip()
{
    // A failed load is kept too: the file is not tried again, and the image stays null until it is
    // replaced.
    static QImage strip = LoadStrip();
    return strip;
}

} // namespace

std::string SymbolStripPath()
{
    // The folder must end in a separator, since none is added here.
    return GetProgramFolder() + "resources/bitmap165.bmp";
}

const QImage& SymbolStrip()
{
    return Strip();
}

QImage ReplaceSymbolStrip(QImage strip)
{
    std::swap(Strip(), strip);
    return strip;
}

QImage SymbolStripCell(int cell, COLORREF front, COLORREF back)
{
    const QImage& strip = SymbolStrip();
    if (strip.isNull()) {
        ReportStyleDrawFailure(QStringLiteral("描画用の図柄を読めません。"), QStringLiteral("エラーメセージ"));
        return {};
    }
    // Cell 89 needs a width of 90 * 16 = 1440, so a narrower strip loses its last cells.
    if (cell < 0 || cell >= kSymbolStripCells || (cell + 1) * 16 > strip.width() || strip.height() < 16)
        return {};
    // ARGB32 gives one QRgb per pixel, which the loop relies on, and the alpha the key colour
    // needs.
    QImage block = strip.copy(cell * 16, 0, 16, 16).convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(255, 0, 255);
    // COLORREF keeps red in its low byte and QRgb keeps blue there, so the channels are moved one
    // by one.
    const QRgb frontColour = qRgb(GetRValue(front), GetGValue(front), GetBValue(front));
    const QRgb backColour = qRgb(GetRValue(back), GetGValue(back), GetBValue(back));
    for (int y = 0; y < 16; ++y) {
        auto* line = reinterpret_cast<QRgb*>(block.scanLine(y));
        for (int x = 0; x < 16; ++x) {
            // qRgb() sets full alpha, so the pixel needs it as well for the comparisons to match.
            const QRgb pixel = line[x] | 0xFF000000u;
            // Recoloured in one pass, so neither replacement sees the other's result.
            QRgb out = pixel;
            if (pixel == qRgb(0, 0, 0) && front != RGB(0, 0, 0))
                out = frontColour;
            else if (pixel == qRgb(255, 255, 255) && back != RGB(255, 255, 255))
                out = backColour;
            // The key is tested after recolouring, so a magenta `front` or `back` also turns
            // transparent.
            line[x] = out == key ? qRgba(0, 0, 0, 0) : out;
        }
    }
    return block;
}
