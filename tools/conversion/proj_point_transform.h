#pragma once
// The image converter's seam for Reprojector: each side is a PROJ
// definition (projection only: datum parameters in it change nothing) or
// none for longitude and latitude in degrees, with an optional datum step
// between them through the loaded grid table. Projection handles are the
// worker thread's own, so they are made in Begin.

#include "tools/conversion/image_conv.h"

#include <string>

namespace platform {
struct ClassicProjection;
}

namespace conversion {

enum class DatumMode {
    None = 0,
    TokyoToJgd2000 = 1,
    Jgd2000ToTokyo = 2,
    Jgd2000ToJgd2011 = 3,
    Jgd2011ToJgd2000 = 4,
};

class ProjPointTransform : public ImagePointTransform {
public:
    // Empty definitions mean geographic degrees; so does one PROJ refuses.
    ProjPointTransform(std::string sourceDefinition, std::string targetDefinition,
                       DatumMode mode = DatumMode::None);

    bool Begin() override;
    void TransformPoint(double& x, double& y, int direction) override;
    bool SourceIsGeographic() const override { return source_ == nullptr; }

private:
    std::string sourceDefinition_;
    std::string targetDefinition_;
    DatumMode mode_;
    platform::ClassicProjection* source_ = nullptr;
    platform::ClassicProjection* target_ = nullptr;
};

} // namespace conversion
