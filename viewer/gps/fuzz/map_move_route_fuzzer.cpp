// Arbitrary bytes through the movie's route readers and the preparation of
// a run. The first byte picks the reader: 0 GPX, 1 NMEA log, 2 Shape set
// (the next byte times 4 is the length of the .shp, the rest the .shx).
#include "platform/message_box.h"
#include "viewer/gps/map_move.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Kept on the heap so that it outlives the exit handler that removes it.
const std::string& Folder()
{
    static const std::string* folder = [] {
        char name[] = "/tmp/fuzz-map-move-XXXXXX";
        const char* made = mkdtemp(name);
        auto* path = new std::string(made ? made : "");
        if (!path->empty())
            std::atexit([] { std::filesystem::remove_all(Folder()); });
        return path;
    }();
    return *folder;
}

void Write(const std::string& path, const uint8_t* data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool hooked = [] {
        platform::SetMessageBoxHook([](const platform::MessageBoxCall&) { return IDOK; });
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
        Write(base + ".gpx", data + 1, size - 1);
        for (int interval : {1, 2}) {
            layer.Route.clear();
            layer.DataInterval = interval;
            if (layer.Open(base + ".gpx"))
                (void)layer.PrepareTimedRoute(nullptr);
        }
        break;
    case 1:
        Write(base + ".log", data + 1, size - 1);
        layer.DataInterval = 1;
        if (layer.Open(base + ".log"))
            (void)layer.PrepareTimedRoute(nullptr);
        break;
    default: {
        if (size < 2)
            return 0;
        const size_t rest = size - 2;
        const size_t split = std::min<size_t>(rest, static_cast<size_t>(data[1]) * 4);
        Write(base + ".shp", data + 2, split);
        Write(base + ".shx", data + 2 + split, rest - split);
        if (layer.Open(base + ".shp")) {
            layer.PrepareShapeRoute();
            (void)MoveFrameSchedule(layer.Route, layer.RouteLength, 30);
        }
        break;
    }
    }
    return 0;
}
