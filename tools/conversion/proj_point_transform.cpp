/*
 * Carries a point from one coordinate system to the other by way of longitude and latitude in
 * degrees: an inverse projection on the side it comes from, the datum step in the middle, a
 * forward projection on the side it goes to. Begin has to run before the first point, because a
 * null handle stands for a geographic side and an unopened projection would pass for one.
 * TransformPoint works on the caller's x and y in place, and a negative direction runs the whole
 * chain backwards.
 */
#include "tools/conversion/proj_point_transform.h"

#include "platform/formats/proj_classic.h"
#include "tools/conversion/datum_shift.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/plane_rectangular.h"

#include <cmath>

namespace conversion {

ProjPointTransform::ProjPointTransform(std::string sourceDefinition, std::string targetDefinition,
                                       DatumMode mode)
    : sourceDefinition_(std::move(sourceDefinition)),
      targetDefinition_(std::move(targetDefinition)),
      mode_(mode)
{
}

bool ProjPointTransform::Begin()
{
    source_ = sourceDefinition_.empty() ? nullptr : platform::pj_init_plus(sourceDefinition_.c_str());
    target_ = targetDefinition_.empty() ? nullptr : platform::pj_init_plus(targetDefinition_.c_str());
    // A geographic definition would hand out radians; degrees are what the
    // engine and the output georeference work in.
    if (source_ && platform::pj_is_latlong(source_))
        source_ = nullptr;
    if (target_ && platform::pj_is_latlong(target_))
        target_ = nullptr;
    return true;
}

void ProjPointTransform::TransformPoint(double& x, double& y, int direction)
{
    platform::projPJ from = direction >= 0 ? source_ : target_;
    platform::projPJ to = direction >= 0 ? target_ : source_;
    double lon = x;
    double lat = y;
    if (from) {
        const platform::projLP lp = platform::pj_inv({x, y}, from);
        lon = lp.u * kRadToDeg;
        lat = lp.v * kRadToDeg;
    } else {
        NudgeInsideWorld(lon, lat);
    }

    // Modes 2 and 4 are the reverse steps of 1 and 3 in the forward direction.
    const bool forwardStep = (mode_ == DatumMode::TokyoToJgd2000 || mode_ == DatumMode::Jgd2000ToJgd2011) ==
                             (direction >= 0);
    // Start as the unshifted point, so mode None hands it on as it is.
    double lat2 = lat;
    double lon2 = lon;
    switch (mode_) {
    case DatumMode::None:
        break;
    case DatumMode::TokyoToJgd2000:
    case DatumMode::Jgd2000ToTokyo:
        // Jgd2000ToTokyo with direction +1 gives false == true and takes the inverse shift; with
        // -1 it gives false == false and takes the forward one.
        if (forwardStep)
            ShiftDatumForwardWithFallback(lat, lon, lat2, lon2);
        else
            ShiftDatumInverseWithFallback(lat, lon, lat2, lon2);
        break;
    case DatumMode::Jgd2000ToJgd2011:
    case DatumMode::Jgd2011ToJgd2000:
        if (forwardStep)
            ShiftDatumForward(lat, lon, lat2, lon2);
        else
            ShiftDatumInverse(lat, lon, lat2, lon2);
        break;
    }

    if (to) {
        const platform::projXY xy = platform::pj_fwd({lon2 * kDegToRad, lat2 * kDegToRad}, to);
        x = xy.u;
        y = xy.v;
    } else {
        x = lon2;
        y = lat2;
    }
}

} // namespace conversion
