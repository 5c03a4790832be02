// Arbitrary bytes through the movie's route readers and the preparation of
// a run. The first byte picks the reader: 0 GPX, 1 NMEA log, 2 Shape set
// (the next byte times 4 is the length of the .shp, the rest the .shx).
#include "platform/testing/fuzz_support.h"
#include "viewer/gps/movie/map_move.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-map-move");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = [] {
        platform::testing::AnswerEveryMessageBox();
        SetRouteSpacingChooser([](const std::string&, const std::string&) { return 1; });
        return true;
    }();
    (void)hooked;
    if (size < 1)
        return 0;
    if (Folder().empty())
        return 0;
    const std::string base = Folder() + "/route";
    CMapMove layer;
    switch (data[0] % 3) {
    case 0:
        platform::testing::WriteFuzzFile(base + ".gpx", data + 1, size - 1);
        for (int interval : {1, 2}) {
            layer.Route.clear();
            layer.DataInterval = interval;
            if (layer.Open(base + ".gpx"))
                (void)layer.PrepareTimedRoute(nullptr);
        }
        break;
    case 1:
        platform::testing::WriteFuzzFile(base + ".log", data + 1, size - 1);
        layer.DataInterval = 1;
        if (layer.Open(base + ".log"))
            (void)layer.PrepareTimedRoute(nullptr);
        break;
    default: {
        if (size < 2)
            return 0;
        const size_t rest = size - 2;
        const size_t split = std::min<size_t>(rest, static_cast<size_t>(data[1]) * 4);
        platform::testing::WriteFuzzFile(base + ".shp", data + 2, split);
        platform::testing::WriteFuzzFile(base + ".shx", data + 2 + split, rest - split);
        if (layer.Open(base + ".shp")) {
            layer.PrepareShapeRoute();
            (void)MoveFrameSchedule(layer.Route, layer.RouteLength, 30);
        }
        break;
    }
    }
    return 0;
}
