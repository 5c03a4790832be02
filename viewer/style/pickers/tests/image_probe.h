#pragma once
// Small helpers for reading what a sample routine drew into an image.

#include <QColor>
#include <QImage>
#include <QPainter>

#include <functional>

namespace image_probe {

inline QImage Draw(int width, int height, const std::function<void(QPainter&)>& draw, QColor ground = Qt::white)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(ground);
    QPainter painter(&image);
    draw(painter);
    return image;
}

inline QRgb At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}

inline bool IsDark(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 64;
}

// Pixels of a rectangle that are not `ground`.
inline int InkIn(const QImage& image, const QRect& area, QRgb ground = 0xFFFFFF)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.valid(x, y) && At(image, x, y) != ground)
                ++count;
    return count;
}

// Runs of dark pixels along row y, as their first x.
inline std::vector<int> DarkRuns(const QImage& image, int y, int from = 0, int to = -1)
{
    std::vector<int> runs;
    if (to < 0)
        to = image.width() - 1;
    bool inRun = false;
    for (int x = from; x <= to; ++x) {
        const bool dark = IsDark(image, x, y);
        if (dark && !inRun)
            runs.push_back(x);
        inRun = dark;
    }
    return runs;
}

} // namespace image_probe
