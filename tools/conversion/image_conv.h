#pragma once
// ImageConv: one georeferenced raster (8-bit with a colour table, or 24-bit)
// from a source coordinate system into a new north-up GeoTIFF in a target
// system. Other pictures, and TIFF files of deeper, signed or floating-point
// samples (elevation models), are refused before anything is written. The source is placed by its world file or its GeoTIFF tags; the
// output covers the inner box of the moved source corners, and each output
// pixel is traced back into the source (the pixel under the point for 8-bit
// images, bilinear for 24-bit ones; the last source column and row are copied).
//
// Two seams make the programs' builds: how a point moves between the systems
// (projections through PROJ for Reprojector, the grid shifts for the datum
// tools) and which GeoTIFF keys the output gets. Both are called on the
// job's worker thread only.
//
// Failures are shown through the job's reporter (caption "Error Message")
// and end the conversion with 0. The target is written under a temporary
// name beside it and renamed over the old file only when the work succeeded
// (or was cancelled after the user agreed to overwrite), so a failure never
// costs the old target. Pixels no source pixel reaches are 0.

#include "platform/system/win_types.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>

#include <geo_normalize.h>
#include <geotiff.h>

class DibStream;

namespace toolcommon {
class JobReporter;
}

namespace conversion {

// X = a0 x + a1 y + a4, Y = a2 x + a3 y + a5.
struct AffineCoefficients {
    double a[6] = {1, 0, 0, 1, 0, 0};
    void Apply(double x, double y, double& X, double& Y) const
    {
        X = a[0] * x + a[1] * y + a[4];
        Y = a[2] * x + a[3] * y + a[5];
    }
    // The inverse map; the coefficients themselves when they are singular.
    AffineCoefficients Inverted() const;
};

// Least-squares fit of the four pairs (x, y) -> (X, Y); exact for pairs that
// are affine.
AffineCoefficients FitAffineTransform(const double x[4], const double y[4], const double X[4],
                                      const double Y[4]);

// One component of a 24-bit bottom-up picture (blue 0, green 1, red 2),
// interpolated between pixel (column, row) and its neighbours to the right
// and above; rounded half away from zero, clamped to 0..255. The caller keeps
// column + 1 and row + 1 inside the picture.
int BilinearSampleB(const BYTE* bits, int column, int row, double fx, double fy, int rowStride);
int BilinearSampleG(const BYTE* bits, int column, int row, double fx, double fy, int rowStride);
int BilinearSampleR(const BYTE* bits, int column, int row, double fx, double fy, int rowStride);

// How a point moves. Direction +1 carries source coordinates to the target
// system, -1 target coordinates back to the source system.
class ImagePointTransform {
public:
    virtual ~ImagePointTransform() = default;
    // Once per conversion on the worker, before the first point (projection
    // handles are per thread); false stops the conversion.
    virtual bool Begin() { return true; }
    virtual void TransformPoint(double& x, double& y, int direction) = 0;
    // Longitude and latitude in degrees on the source side.
    virtual bool SourceIsGeographic() const = 0;
};

// The GeoTIFF keys of the output.
class GeoKeyWriter {
public:
    virtual ~GeoKeyWriter() = default;
    virtual bool WriteKeys(GTIF* gtif) = 0;
};

// Where ImageConv shows its progress, and which checks its build makes.
struct ImageConvOptions {
    int progressBarId = 0;    // 0: none
    int statusTextId = 0;     // 0: none
    bool checkFreeSpace = false;   // the datum tools compare the folder's free space with the source size
    QString software = QStringLiteral("ImageConv 1.0.0");
};

class ImageConv {
public:
    ImageConv(toolcommon::JobReporter& reporter, ImagePointTransform& transform, GeoKeyWriter& keys,
              ImageConvOptions options = {});
    virtual ~ImageConv();

    std::string sourcePath;
    std::string targetPath;

    // The whole conversion; 1 on success (also when cancelled after rows
    // were written), 0 on failure.
    int ConvertImage();
    // The form for callers that asked already (the folder job, the dialogs
    // that ask before the job): an existing target is replaced without asking.
    int ConvertImageLoaded(const std::string& source, const std::string& target);

    // Source bounds (outer edges) from the world file (platform/formats/world_file.h;
    // a short one read as far as it goes) or the GeoTIFF tags; false when
    // neither places the picture. Public for the tests.
    static bool ReadWorldFile(const std::string& path, int width, int height, double& left,
                              double& top, double& right, double& bottom);

    // Output size in pixels after the bounds were set; 64 bits so that a
    // size no TIFF can hold is seen.
    bool ComputeOutputSize(std::int64_t& width, std::int64_t& height);

    // After ComputeOutputSize.
    double OutLeft() const { return outLeft_; }
    double OutTop() const { return outTop_; }
    double OutRight() const { return outRight_; }
    double OutBottom() const { return outBottom_; }

    void SetSourceBounds(double left, double top, double right, double bottom, int width, int height);

private:
    int Convert(bool ask);
    bool LoadImage();
    int ColourCount() const;
    bool CreateGeoTiff(const std::string& path, std::uint32_t width, std::uint32_t height, int bits);
    int ResampleImage(std::uint32_t width, std::uint32_t height);
    bool FinishGeoTiff(std::uint32_t width, std::uint32_t height);
    void Error(const QString& text);
    void Status(const QString& text);

    toolcommon::JobReporter& reporter_;
    ImagePointTransform& transform_;
    GeoKeyWriter& keys_;
    ImageConvOptions options_;

    std::unique_ptr<DibStream> image_;
    int sourceWidth_ = 0;
    int sourceHeight_ = 0;
    double srcLeft_ = 0, srcTop_ = 0, srcRight_ = 0, srcBottom_ = 0;
    double srcPixelX_ = 0, srcPixelY_ = 0;
    double outLeft_ = 0, outTop_ = 0, outRight_ = 0, outBottom_ = 0;
    double outPixelX_ = 0, outPixelY_ = 0;

    struct Writer;
    std::unique_ptr<Writer> writer_;
};

// Longitude and latitude exactly on the world's edge moved just inside it,
// so that projections do not fail there.
void NudgeInsideWorld(double& lon, double& lat);

} // namespace conversion
