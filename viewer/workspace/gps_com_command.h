#pragma once
// "GPS受信開始" (62118) of the map view reaches the serial receiver layers,
// which live in a module above the workspace, through this hook; the GPS
// module sets it when it registers its layers.

#include <functional>

class CBaseObj;
class CZqViewView;

using GpsReceiveToggle = std::function<void(CBaseObj& layer, CZqViewView* view)>;
GpsReceiveToggle SetGpsReceiveToggle(GpsReceiveToggle toggle);
const GpsReceiveToggle& GetGpsReceiveToggle();
