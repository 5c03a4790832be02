// Timed by scripts/bench.sh: Routecast's GPX to Shape without its dialog.
// routecast_bench SOURCE.gpx DESTINATION.shp; exit status 1 when the run
// does not end done.
#include "tools/routecast/routecast_gpx.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: routecast_bench SOURCE.gpx DESTINATION.shp\n");
        return 2;
    }
    const routecast::Outcome outcome = routecast::ConvertGpxToShape(argv[1], argv[2]);
    if (outcome.result != routecast::RunResult::Done) {
        std::fprintf(stderr, "%s\n", routecast::OutcomeMessage(outcome).c_str());
        return 1;
    }
    return 0;
}
