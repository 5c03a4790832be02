// Draws a GeoTIFF through its map layer, which picks the pyramid level the
// view's scale calls for, into a back buffer at one view, for the speed
// comparison of scripts/bench.sh. Prints in milliseconds the first draw, the
// draw after a pan by a tenth of the view to the east, and the best of three
// redraws of that view.
//   tif_view_bench TIF WIDTH HEIGHT LEFT BOTTOM RIGHT TOP [PNG]
#include "viewer/canvas/bench/bench_canvas.h"
#include "viewer/raster/tif_image.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 8 && argc != 9) {
        std::fprintf(stderr, "usage: tif_view_bench TIF WIDTH HEIGHT LEFT BOTTOM RIGHT TOP [PNG]\n");
        return 2;
    }
    EchoMessageBoxes();
    CTIFImage layer;
    if (!layer.Open(argv[1]))
        return 1;
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    BenchCanvas canvas;
    // The map takes its coordinate system from its first file, here on the
    // GRS 1980 ellipsoid of Japan's datums.
    layer.ReadGeoKeys();
    canvas.ProjModel = layer.ProjModel;
    canvas.Radius = 6378137.0;
    canvas.Factor = 298.257222101;
    canvas.resize(width, height);
    if (!canvas.CreateBackBuffer(canvas.GetBackBufferDC(), RECT{0, 0, width, height}))
        return 1;
    double left = std::atof(argv[4]);
    const double bottom = std::atof(argv[5]);
    double right = std::atof(argv[6]);
    const double top = std::atof(argv[7]);
    const auto view = [&] {
        canvas.SetWorldRect(left, top, right, bottom);
        // As the map view does at each pass; the layer picks its level by it.
        canvas.Scale = canvas.ComputeScale(canvas.GetBackBufferDC());
    };
    const auto draw = [&] {
        canvas.GetBackBufferDC()->Painter()->fillRect(0, 0, width, height, Qt::white);
        QElapsedTimer timer;
        timer.start();
        if (layer.Draw(&canvas) >= static_cast<int>(layer.Directories.size())) {
            std::fprintf(stderr, "tif_view_bench: no level of the file fits the scale %g\n", canvas.Scale);
            std::exit(1);
        }
        return timer.nsecsElapsed() / 1e6;
    };
    view();
    const double first = draw();
    const double shift = (right - left) / 10;
    left += shift;
    right += shift;
    view();
    const double pan = draw();
    double repeat = 1e300;
    for (int k = 0; k < 3; ++k)
        repeat = std::min(repeat, draw());
    if (argc == 9) {
        canvas.GetBackBufferDC()->EndPainting();
        canvas.BackBuffer().save(argv[8]);
    }
    std::printf("%.1f %.1f %.1f\n", first, pan, repeat);
    return 0;
}
