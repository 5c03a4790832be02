// Drawing of a DibStream with QPainter. Scaling is nearest-neighbour (the
// COLORONCOLOR stretch of StretchDIBits), so pixels keep their exact colours.
#include "DibLib/dib_stream.h"

#include <QPainter>

// GetRowFromTop hides the storage order, so the image comes out upright whether the rows are
// stored bottom or top first.
QImage DibStream::ToQImage() const
{
    if (!m_bits || !m_info)
        return {};
    const int width = GetWidth();
    const int height = GetAbsHeight();
    const int bits = GetBitCount();
    if (bits <= 8) {
        QImage image(width, height, QImage::Format_Indexed8);
        if (image.isNull())
            return {};
        QList<QRgb> palette = CreatePalette();
        // Indices past a short colour table show black instead of reading past it.
        palette.resize(1 << bits, qRgb(0, 0, 0));
        image.setColorTable(palette);
        for (int y = 0; y < height; ++y) {
            const BYTE* src = GetRowFromTop(y);
            uchar* out = image.scanLine(y);
            for (int x = 0; x < width; ++x) {
                if (bits == 8)
                    out[x] = src[x];
                else if (bits == 4)
                    out[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
                else
                    out[x] = (src[x / 8] >> (7 - (x % 8))) & 1;
            }
        }
        return image;
    }
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < height; ++y) {
        const BYTE* src = GetRowFromTop(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            if (bits == 16) {
                const WORD v = platform::GetLE16(src + 2 * x);
                // Five bits per channel, red highest; the top bit is ignored. Multiplying by 8
                // makes the brightest value 31 * 8 = 248, not 255.
                out[x] = qRgb(((v >> 10) & 31) * 8, ((v >> 5) & 31) * 8, (v & 31) * 8);
            } else {
                // Bytes are stored blue, green, red, so p[2] is red. The step is 3 bytes for 24
                // bits and 4 for 32.
                const BYTE* p = src + (bits / 8) * x;
                out[x] = qRgb(p[2], p[1], p[0]);
            }
        }
    }
    return image;
}

int DibStream::StretchDrawPart(QPainter* dc, int x, int y, int width, int height, int srcX,
                               int srcY, int srcWidth, int srcHeight) const
{
    if (!m_bits || !m_info || !dc)
        return 0;
    // The whole picture is converted on each call, even when only a small part of it is drawn.
    const QImage image = ToQImage();
    if (image.isNull())
        return 0;
    // Save and restore keep the render hint change from leaking into the caller's painter.
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(QRect(x, y, width, height), image, QRect(srcX, srcY, srcWidth, srcHeight));
    dc->restore();
    // Scan lines copied, or the palette deletion's success when one was used.
    return GetBitCount() <= 8 ? 1 : srcHeight;
}

int DibStream::StretchDraw(QPainter* dc, int x, int y, int width, int height) const
{
    return StretchDrawPart(dc, x, y, width, height, 0, 0, GetWidth(), GetAbsHeight());
}

int DibStream::Draw(QPainter* dc, int x, int y) const
{
    return StretchDraw(dc, x, y, GetWidth(), GetAbsHeight());
}

int DibStream::DrawWithPalette(QPainter* dc, int x, int y) const
{
    // Draw already applies the colour table through ToQImage, so no separate palette step is
    // needed.
    return Draw(dc, x, y);
}
