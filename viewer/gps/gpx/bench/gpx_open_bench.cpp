// Opens a GPX file as a track layer and prints its part and point counts;
// scripts/bench.sh times it against a peer tool reading the same file.
#include "viewer/gps/gpx/gpx_polyline.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SetGpsViewSource([] { return nullptr; });
    CGpxPolyline layer;
    if (!layer.Open(argv[1]))
        return 1;
    std::printf("%d %d\n", layer.GroupCount, layer.DataCount);
    return 0;
}
