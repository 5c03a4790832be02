#pragma once
// One vertex or pixel position through the file conversion of the datum
// tools: latitude/longitude or plane coordinates of one zone, between the
// Tokyo datum and JGD2000 (grid with the three-parameter fallback) or
// between JGD2000 and JGD2011 (grid only: a point outside the correction
// area is converted without a shift). Shape and image coordinates: x is the
// longitude or easting, y the latitude or northing.

#include "tools/conversion/image_conv.h"
#include "tools/conversion/point_text_file.h"

namespace conversion {

enum class FileConversionMode {
    LatLonToLatLon = 1,
    PlaneToPlane = 2,
    LatLonToPlane = 3,
    PlaneToLatLon = 4,
};

// direction +1 forward (Tokyo to JGD2000, JGD2000 to JGD2011), -1 reverse.
// Returns whether the grid had a value.
bool TransformDatumVertex(FileConversionMode mode, int direction, int zone, DatumPair pair, double& x,
                          double& y);

// The image converter's seam for the datum tools: direction +1 applies the
// job's conversion, -1 its reverse (input and output kinds exchanged).
class DatumPointTransform : public ImagePointTransform {
public:
    DatumPointTransform(FileConversionMode mode, int direction, int zone, DatumPair pair)
        : mode_(mode), direction_(direction), zone_(zone), pair_(pair)
    {
    }
    void TransformPoint(double& x, double& y, int direction) override;
    bool SourceIsGeographic() const override;

private:
    FileConversionMode mode_;
    int direction_;
    int zone_;
    DatumPair pair_;
};

} // namespace conversion
