// Draws one 1000 x 1000 view of a whole JPEG 2000 file through its layer,
// for the speed comparison of scripts/bench.sh.
#include "viewer/canvas/bench/bench_canvas.h"
#include "viewer/raster/region_raster_view.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: jp2_view_bench FILE.jp2\n");
        return 2;
    }
    EchoMessageBoxes();
    CMrSidView layer;
    if (!layer.Open(argv[1]))
        return 1;
    BenchCanvas canvas;
    canvas.resize(1000, 1000);
    if (!canvas.CreateBackBuffer(canvas.GetBackBufferDC(), RECT {0, 0, 1000, 1000}))
        return 1;
    canvas.SetWorldRect(layer.MeshLeft, layer.MeshTop, layer.MeshRight, layer.MeshBottom);
    return layer.Draw(&canvas) == 1 ? 0 : 1;
}
