// Opens a receiver log as a track layer and prints its fix count;
// scripts/bench.sh times it against a peer tool reading the same file.
#include "viewer/gps/nmea_logs/nmea_polyline.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SetGpsViewSource([] { return nullptr; });
    CNMEAPolyline layer;
    if (!layer.Open(argv[1]))
        return 1;
    std::printf("%d\n", layer.DataCount);
    return 0;
}
