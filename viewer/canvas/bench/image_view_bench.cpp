// Draws a GeoTIFF picture through the canvas into a back buffer at one view
// and prints the first draw's time and the best of three redraws in
// milliseconds; scripts/bench.sh times a peer renderer on the same view.
//   image_view_bench TIF WEST NORTH EAST SOUTH WIDTH HEIGHT LEFT BOTTOM RIGHT TOP [PNG]
// (the picture's world corners, the buffer's size, the view's world box).
#include "viewer/canvas/bench/bench_canvas.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 12 && argc != 13) {
        std::fprintf(stderr, "usage: image_view_bench TIF WEST NORTH EAST SOUTH WIDTH HEIGHT LEFT BOTTOM RIGHT TOP\n");
        return 2;
    }
    EchoMessageBoxes();
    const int width = std::atoi(argv[6]);
    const int height = std::atoi(argv[7]);
    BenchCanvas canvas;
    canvas.resize(width, height);
    if (!canvas.CreateBackBuffer(canvas.GetBackBufferDC(), RECT{0, 0, width, height}))
        return 1;
    canvas.SetWorldRect(std::atof(argv[8]), std::atof(argv[11]), std::atof(argv[10]), std::atof(argv[9]));
    double times[4] = {};
    for (double& t : times) {
        canvas.GetBackBufferDC()->Painter()->fillRect(0, 0, width, height, Qt::white);
        QElapsedTimer timer;
        timer.start();
        canvas.SetImage(argv[1], std::atof(argv[2]), std::atof(argv[3]), std::atof(argv[4]), std::atof(argv[5]), 0);
        if (canvas.DrawImage() != 1)
            return 1;
        t = timer.nsecsElapsed() / 1e6;
    }
    if (argc == 13) {
        canvas.GetBackBufferDC()->EndPainting();
        canvas.BackBuffer().save(argv[12]);
    }
    std::printf("%.1f %.1f\n", times[0], *std::min_element(times + 1, times + 4));
    return 0;
}
