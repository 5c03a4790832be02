/*
 * Holds one toggle for the whole program, empty until set; setting hands back the one it replaces.
 */
#include "viewer/workspace/gps_com_command.h"

#include <utility>

namespace {
GpsReceiveToggle& Toggle()
{
    static GpsReceiveToggle toggle;
    return toggle;
}
} // namespace

GpsReceiveToggle SetGpsReceiveToggle(GpsReceiveToggle toggle)
{
    return std::exchange(Toggle(), std::move(toggle));
}

const GpsReceiveToggle& GetGpsReceiveToggle()
{
    return Toggle();
}
