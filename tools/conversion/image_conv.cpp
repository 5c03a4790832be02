/*
 * Resamples a placed picture through a point transform and writes it as a GeoTIFF. Convert runs
 * the steps in a fixed order: load the picture, read its bounds, start the transform, derive the
 * output bounds and size, create the file, fill it row by row, add the placing tags and rename it.
 * Each step leaves its result in members that the next ones read, so they cannot be reordered.
 * Output goes to a temporary file owned by writer_, and the target is replaced only by the final
 * rename, so a failure leaves an old target alone.
 */
#include "tools/conversion/image_conv.h"

#include "tools/conversion/approx_row.h"

#include "DibLib/dib_stream.h"
#include "DibLib/jpeg_codec.h"
#include "DibLib/path_helpers.h"
#include "DibLib/png_codec.h"
#include "DibLib/tiff_codec.h"
#include "platform/desktop/message_box.h"
#include "platform/formats/world_file.h"
#include "platform/system/handles.h"
#include "platform/system/number_text.h"
#include "tools/common/job_reporter.h"

#include <geokeys.h>
#include <geotiffio.h>
#include <xtiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace conversion {

namespace {

constexpr const char* kErrorCaption = "エラーメセージ";

QString Quoted(const std::string& path)
{
    return QStringLiteral("「%1」").arg(QString::fromStdString(path));
}

// The dot is not looked at and longer endings are cut: "map.TIF" gives "tif", but "map.tiff" gives
// "iff" and "map.jpeg" gives "peg", which LoadImage refuses as unknown formats. The lambda takes
// unsigned char because std::tolower is undefined for negative values.
std::string LastThreeLower(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail;
}

// A TIFF of samples deeper than a byte or of signed or floating-point values
// (an elevation model) reaches the sampling only as the reader's grey
// picture of it; its values are not pixels this engine can carry.
bool HasNonPixelSamples(const std::string& path)
{
    if (LastThreeLower(path) != "tif")
        return false;
    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif)
        return false; // the reader says why
    std::uint16_t bps = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    // The defaulted getter matters: a file may leave out either tag, and then the default of the
    // TIFF standard is what counts.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bps);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    return bps > 8 || (format != SAMPLEFORMAT_UINT && format != SAMPLEFORMAT_VOID);
}

// Blends four neighbouring pixels of one channel k in a 24-bit picture stored bottom row first, so
// the next row in memory is the upper one. It reads column + 1 and row + 1 without a check; the
// caller must keep both inside the picture.
int BilinearSample(const BYTE* bits, int column, int row, double fx, double fy, int stride, int k)
{
    const BYTE* lower = bits + static_cast<std::ptrdiff_t>(row) * stride + column * 3 + k;
    const BYTE* upper = lower + stride;
    // With fx = 0.25 and fy = 0.5, lower values 100 and 200 give 125, upper values 200 and 200
    // give 200, and the blend is 162.5, rounded to 163.
    const double v = (lower[0] * (1.0 - fx) + lower[3] * fx) * (1.0 - fy) +
                     (upper[0] * (1.0 - fx) + upper[3] * fx) * fy;
    const int rounded = static_cast<int>(v < 0 ? v - 0.5 : v + 0.5);
    return std::clamp(rounded, 0, 255);
}

// The classic TIFF file cannot pass 4 GiB; leave room for tags and strip tables.
constexpr std::uint64_t kMaxTiffPixelBytes = 4000000000ull;

constexpr double kPixelSnap = 1e-6;

// Largest distance, in source pixels, of an interpolated sample position
// from the exact one.
constexpr double kMaxPositionError = 0.01;

// Third result of ResampleImage beside 0 for failure and 1 for success. It is non-zero, so Convert
// has to test for it before it tests for plain success.
constexpr int kNothingWritten = 2;

} // namespace

AffineCoefficients AffineCoefficients::Inverted() const
{
    // The mapping is X = a0 x + a1 y + a4 and Y = a2 x + a3 y + a5. For X = 2x + 100 and Y = -2y +
    // 50 the determinant is -4 and the inverse is x = 0.5X - 50, y = -0.5Y + 25. A determinant of
    // exactly 0 has no inverse, and the coefficients come back unchanged.
    const double det = a[0] * a[3] - a[1] * a[2];
    if (det == 0.0)
        return *this;
    AffineCoefficients inv;
    inv.a[0] = a[3] / det;
    inv.a[1] = -a[1] / det;
    inv.a[2] = -a[2] / det;
    inv.a[3] = a[0] / det;
    inv.a[4] = -(inv.a[0] * a[4] + inv.a[1] * a[5]);
    inv.a[5] = -(inv.a[2] * a[4] + inv.a[3] * a[5]);
    return inv;
}

AffineCoefficients FitAffineTransform(const double x[4], const double y[4], const double X[4],
                                      const double Y[4])
{
    // Unknowns in the order a0, a1, a4 (for X) and a2, a3, a5 (for Y).
    double n[6][6] = {};
    double rhs[6] = {};
    // Builds the normal equations of a least-squares fit. X and Y share no unknowns, so the matrix
    // is two equal 3 by 3 blocks, with the rows for Y offset by 3.
    for (int k = 0; k < 4; ++k) {
        const double row[3] = {x[k], y[k], 1.0};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                n[i][j] += row[i] * row[j];
                n[i + 3][j + 3] += row[i] * row[j];
            }
            rhs[i] += row[i] * X[k];
            rhs[i + 3] += row[i] * Y[k];
        }
    }
    double inv[6][6] = {};
    for (int i = 0; i < 6; ++i) {
        // In a picture one pixel wide every x is 0 and so is this diagonal element. The small
        // value then makes the slope come out as 0 instead of dividing by zero.
        if (n[i][i] == 0.0)
            n[i][i] = 1e-6;
        inv[i][i] = 1.0;
    }
    // Gauss-Jordan elimination: the steps that turn n into the unit matrix turn inv into its
    // inverse. The pivot and the factor f are copied first because the inner loops overwrite the
    // elements they come from.
    for (int p = 0; p < 6; ++p) {
        double pivot = n[p][p];
        if (pivot == 0.0)
            pivot = 1e-6;
        for (int j = 0; j < 6; ++j) {
            n[p][j] /= pivot;
            inv[p][j] /= pivot;
        }
        for (int i = 0; i < 6; ++i) {
            if (i == p)
                continue;
            const double f = n[i][p];
            for (int j = 0; j < 6; ++j) {
                n[i][j] -= f * n[p][j];
                inv[i][j] -= f * inv[p][j];
            }
        }
    }
    double s[6] = {};
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j)
            s[i] += inv[i][j] * rhs[j];
    AffineCoefficients c;
    c.a[0] = s[0];
    c.a[1] = s[1];
    c.a[4] = s[2];
    c.a[2] = s[3];
    c.a[3] = s[4];
    c.a[5] = s[5];
    return c;
}

int BilinearSampleB(const BYTE* bits, int column, int row, double fx, double fy, int rowStride)
{
    return BilinearSample(bits, column, row, fx, fy, rowStride, 0);
}
int BilinearSampleG(const BYTE* bits, int column, int row, double fx, double fy, int rowStride)
{
    return BilinearSample(bits, column, row, fx, fy, rowStride, 1);
}
int BilinearSampleR(const BYTE* bits, int column, int row, double fx, double fy, int rowStride)
{
    return BilinearSample(bits, column, row, fx, fy, rowStride, 2);
}

// Moves only values exactly on a limit, by 1e-8 degrees. A longitude such as 180.2 passes
// unchanged, and ComputeOutputSize relies on its own correction for bounds that go beyond the
// world.
void NudgeInsideWorld(double& lon, double& lat)
{
    if (lon == 180.0)
        lon = 179.99999999;
    else if (lon == -180.0)
        lon = -179.99999999;
    if (lat == 90.0)
        lat = 89.99999999;
    else if (lat == -90.0)
        lat = -89.99999999;
}

// An output file in progress. gtif works on the handle in tif, so it has to go first; the member
// order gives that on destruction, and Discard does it by hand.
struct ImageConv::Writer {
    std::string tempPath;
    platform::TiffKeeper tif;
    platform::GtifKeeper gtif;
    int bits = 0;
    std::vector<BYTE> row;

    // Closes both handles before deleting the file and ignores a failed delete. Destroying a
    // Writer without this call closes the file but leaves it on disk, which is what Convert wants
    // after the rename.
    void Discard()
    {
        gtif.reset();
        tif.reset();
        if (!tempPath.empty()) {
            std::error_code ec;
            std::filesystem::remove(tempPath, ec);
        }
    }
};

ImageConv::ImageConv(toolcommon::JobReporter& reporter, ImagePointTransform& transform,
                     GeoKeyWriter& keys, ImageConvOptions options)
    : reporter_(reporter), transform_(transform), keys_(keys), options_(std::move(options))
{
}

ImageConv::~ImageConv()
{
    // Convert drops writer_ on each return after the file was created, so a writer still held here
    // never reached the rename and its temporary file must go.
    if (writer_)
        writer_->Discard();
}

void ImageConv::Error(const QString& text)
{
    reporter_.Message(text, QString::fromUtf8(kErrorCaption), MB_OK);
}

void ImageConv::Status(const QString& text)
{
    if (options_.statusTextId)
        reporter_.SetText(options_.statusTextId, text);
}

int ImageConv::ConvertImage()
{
    return Convert(true);
}

// Runs the same conversion, loading of the source included, but overwrites an existing target
// without asking.
int ImageConv::ConvertImageLoaded(const std::string& source, const std::string& target)
{
    sourcePath = source;
    targetPath = target;
    return Convert(false);
}

bool ImageConv::LoadImage()
{
    image_ = std::make_unique<DibStream>();
    const std::string ending = LastThreeLower(sourcePath);
    BOOL loaded = FALSE;
    if (ending == "png")
        loaded = ReadPngDib(sourcePath.c_str(), image_.get(), nullptr, 0);
    else if (ending == "tif")
        loaded = ReadTiffDib(sourcePath.c_str(), image_.get(), nullptr, 0, 0);
    else if (ending == "jpg")
        loaded = ReadJpegDib(sourcePath.c_str(), image_.get(), nullptr, 0);
    else if (ending == "bmp")
        loaded = image_->LoadBmp(sourcePath.c_str(), 63);
    else {
        Error(Quoted(sourcePath) + QStringLiteral("は対応していない形式のファイルです。"));
        return false;
    }
    if (!loaded || !image_->GetBits() || image_->GetWidth() < 1 || image_->GetAbsHeight() < 1) {
        Error(Quoted(sourcePath) + QStringLiteral("が読めません。"));
        return false;
    }
    // The sampling walks rows from the bottom, as the file readers store them.
    image_->FlipRows(FALSE);
    // Taken from the loaded picture, with the height as an absolute value because a DIB may store
    // it negative to mark top-down rows.
    sourceWidth_ = image_->GetWidth();
    sourceHeight_ = image_->GetAbsHeight();
    return true;
}

int ImageConv::ColourCount() const
{
    const int bits = image_->GetBitCount();
    const int count = static_cast<int>(image_->GetHeader()->biClrUsed);
    // In a DIB header a colour count of 0 stands for the full table, so an 8-bit picture gives 256
    // here. Deeper pictures give 0.
    if (count == 0 && bits <= 8)
        return 1 << bits;
    return bits <= 8 ? count : 0;
}

// Returns 1 when the target was written or the job was cancelled before its first row, otherwise
// 0, also when the user declines to overwrite. A cancel after at least one row is finished like a
// full run, so the target is then replaced by the part written so far.
int ImageConv::Convert(bool ask)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(sourcePath, ec))
        return 0;
    const QString depthRefusal = Quoted(sourcePath) + QStringLiteral("\n8色或いは24色画像しか対応しておりません。");
    if (HasNonPixelSamples(sourcePath)) {
        Error(depthRefusal);
        return 0;
    }

    const std::filesystem::path target(targetPath);
    // A failure is not reported here; it shows when the output cannot be created.
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);

    if (options_.checkFreeSpace) {
        const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
        // A rough test against the size of the source, as the output size is not known yet. A
        // source of 250,000,000 bytes asks for 250 units of free space; if its size cannot be
        // read, the test is skipped.
        const auto size = std::filesystem::file_size(sourcePath, ec);
        if (!ec && static_cast<std::uint64_t>(GetDiskFreeMB(folder.c_str())) < size / 1000000) {
            Error(QStringLiteral("変換先のディスクの空き容量が足りません。"));
            return 0;
        }
    }

    if (!LoadImage())
        return 0;
    const int bits = image_->GetBitCount();
    if (bits != 8 && bits != 24) {
        Error(depthRefusal);
        return 0;
    }
    // A short colour table cannot fill the output's 256-entry map; refuse it
    // before anything is written.
    const int colours = ColourCount();
    if (bits <= 8 && colours >= 1 && colours <= 254) {
        Error(Quoted(sourcePath) + QStringLiteral("の画像が変換できません。"));
        return 0;
    }

    // Asked after the picture has been checked, so a source refused above never leads to this
    // question.
    if (ask && std::filesystem::exists(targetPath, ec)) {
        const int answer = reporter_.Message(QStringLiteral("既存ファイルがあります、上書きしますか。"),
                                             QStringLiteral("上書きの問い合わせ"), MB_YESNO);
        if (answer != IDYES)
            return 0;
    }

    double left = 0, top = 0, right = 0, bottom = 0;
    if (!ReadWorldFile(sourcePath, sourceWidth_, sourceHeight_, left, top, right, bottom)) {
        Error(Quoted(sourcePath) + QStringLiteral("のワールドファイル（座標位置情報）が読めません。"));
        return 0;
    }
    SetSourceBounds(left, top, right, bottom, sourceWidth_, sourceHeight_);

    if (!transform_.Begin())
        return 0;

    std::int64_t width = 0;
    std::int64_t height = 0;
    if (!ComputeOutputSize(width, height)) {
        Error(QStringLiteral("変換後の画像の幅と高さが計算できません。"));
        return 0;
    }

    // The temporary file lies beside the target, so the rename stays within one file system. With
    // process 4242, "out.tif" is written as "out.tif.4242.part", and two processes with the same
    // target do not write into each other's file.
    const std::string temp = targetPath + "." + std::to_string(::getpid()) + ".part";
    const int outBits = bits <= 8 ? 8 : 24;
    if (bits < 8 || !CreateGeoTiff(temp, static_cast<std::uint32_t>(width),
                                   static_cast<std::uint32_t>(height), outBits)) {
        Error(Quoted(targetPath) + QStringLiteral("が作成できません。"));
        return 0;
    }
    const int resampled = ResampleImage(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    if (resampled == kNothingWritten) {
        // Cancelled before the first row: no picture to keep, the old target stays.
        writer_->Discard();
        writer_.reset();
        return 1;
    }
    // The order counts: after a failed row FinishGeoTiff is not run at all.
    if (!resampled ||
        !FinishGeoTiff(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height))) {
        writer_->Discard();
        writer_.reset();
        Error(Quoted(sourcePath) + QStringLiteral("の画像が変換できません。"));
        return 0;
    }
    // FinishGeoTiff has closed the file by now, so what gets renamed is complete.
    std::filesystem::rename(temp, targetPath, ec);
    if (ec) {
        writer_->Discard();
        writer_.reset();
        Error(Quoted(targetPath) + QStringLiteral("が作成できません。"));
        return 0;
    }
    writer_.reset();
    image_.reset();
    return 1;
}

bool ImageConv::ReadWorldFile(const std::string& path, int width, int height, double& left,
                              double& top, double& right, double& bottom)
{
    // The four endings are tried whatever the picture's own one is: for "map.png" an existing
    // "map.tfw" wins over "map.pgw". The first file that opens decides, and if it is refused the
    // GeoTIFF tags are not tried instead.
    const std::string stem = path.size() >= 3 ? path.substr(0, path.size() - 3) : path;
    for (const char* ending : {"tfw", "bpw", "jgw", "pgw"}) {
        const std::string name = stem + ending;
        if (!std::ifstream(name))
            continue;
        // A short file is read as far as it goes; a non-finite number refuses it.
        platform::WorldFile world;
        if (!platform::ReadWorldFile(name, &world))
            return false;
        world.Extent(width, height, &left, &top, &right, &bottom);
        return true;
    }
    if (LastThreeLower(path) != "tif")
        return false;

    platform::TiffKeeper tif(XTIFFOpen(path.c_str(), "r"));
    if (!tif)
        return false;
    std::uint16_t count = 0;
    double* scale = nullptr;
    double* tie = nullptr;
    // The arrays returned by the library belong to the open file and must not be freed or used
    // after it is closed.
    if (!TIFFGetField(tif.get(), TIFFTAG_GEOPIXELSCALE, &count, &scale) || count < 2)
        return false;
    const double sx = scale[0];
    const double sy = scale[1];
    if (!TIFFGetField(tif.get(), TIFFTAG_GEOTIEPOINTS, &count, &tie) || count < 6)
        return false;
    // The tie names the model position of a raster position, which need not
    // be the corner; pixel-is-point rasters count positions from pixel centres.
    double i = tie[0];
    double j = tie[1];
    platform::GtifKeeper gtif(GTIFNew(tif.get()));
    std::uint16_t rasterType = RasterPixelIsArea;
    if (gtif && GTIFKeyGet(gtif.get(), GTRasterTypeGeoKey, &rasterType, 0, 1) == 1 &&
        rasterType == RasterPixelIsPoint) {
        i += 0.5;
        j += 0.5;
    }
    // Steps back from the tie to the top left corner. For a pixel-is-point file with tie position
    // 0, 0 at model 1000, 2000 and a scale of 10, i and j are 0.5, so left is 995 and top is 2005;
    // a width of 640 puts right at 7395.
    left = tie[3] - i * sx;
    top = tie[4] + j * sy;
    right = left + width * sx;
    bottom = top - height * sy;
    return true;
}

void ImageConv::SetSourceBounds(double left, double top, double right, double bottom, int width,
                                int height)
{
    srcLeft_ = left;
    srcTop_ = top;
    srcRight_ = right;
    srcBottom_ = bottom;
    sourceWidth_ = width;
    sourceHeight_ = height;
    srcPixelX_ = (right - left) / width;
    srcPixelY_ = (top - bottom) / height;
}

bool ImageConv::ComputeOutputSize(std::int64_t& width, std::int64_t& height)
{
    // Works on copies of x and y, so the source bounds stay as they are. The direction +1 goes
    // from source to output; ResampleImage uses -1 for the way back.
    auto move = [this](double x, double y, double& ox, double& oy) {
        if (transform_.SourceIsGeographic())
            NudgeInsideWorld(x, y);
        transform_.TransformPoint(x, y, +1);
        ox = x;
        oy = y;
    };
    const double cx = (srcRight_ - srcLeft_) / 2 + srcLeft_;
    const double cy = (srcTop_ - srcBottom_) / 2 + srcBottom_;
    double x1, y1, x2, y2;
    // The output pixel size is measured at the middle of the picture, as the distance between the
    // images of two points one source pixel apart in both directions.
    move(cx, cy, x1, y1);
    move(cx + srcPixelX_, cy + srcPixelY_, x2, y2);
    outPixelX_ = x2 - x1;
    outPixelY_ = y2 - y1;

    double ltx, lty, rtx, rty, rbx, rby, lbx, lby;
    move(srcLeft_, srcTop_, ltx, lty);
    move(srcRight_, srcTop_, rtx, rty);
    move(srcRight_, srcBottom_, rbx, rby);
    move(srcLeft_, srcBottom_, lbx, lby);
    // Of each pair of transformed corners the inner one is kept, so a tilted outline gives a box
    // inside the corners: left corners at 10 and 12 give 12.
    outLeft_ = std::max(ltx, lbx);
    outRight_ = std::min(rtx, rbx);
    outTop_ = std::min(lty, rty);
    outBottom_ = std::max(lby, rby);

    double w = std::trunc((outRight_ - outLeft_) / outPixelX_);
    double h = std::trunc((outTop_ - outBottom_) / outPixelY_);
    // A source reaching past the 180 degree line can have an edge come back on the far side,
    // making the size negative. The world's corners are transformed to learn its extent in output
    // units, and the edge is moved by one whole world: if -190 came back as 170, adding 2 * -180
    // restores -190.
    if (transform_.SourceIsGeographic() && (w < 0 || h < 0)) {
        double east = 180, north = 90, west = -180, south = -90;
        transform_.TransformPoint(east, north, +1);
        transform_.TransformPoint(west, south, +1);
        if (w < 0) {
            if (srcLeft_ < -180)
                outLeft_ += 2 * west;
            if (srcRight_ > 180)
                outRight_ += 2 * east;
            w = std::trunc((outRight_ - outLeft_) / outPixelX_);
        }
        if (h < 0) {
            if (srcBottom_ < -90)
                outBottom_ += 2 * south;
            if (srcTop_ > 90)
                outTop_ += 2 * north;
            h = std::trunc((outTop_ - outBottom_) / outPixelY_);
        }
    }
    // Tested before the casts, because converting NaN or an infinite value to an integer is
    // undefined.
    if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1)
        return false;
    // A TIFF row count and width are 32-bit, and the whole file must stay
    // below 4 GiB.
    if (w > 0xFFFFFFFFu || h > 0xFFFFFFFFu)
        return false;
    width = static_cast<std::int64_t>(w);
    height = static_cast<std::int64_t>(h);
    const std::uint64_t bytesPerPixel = image_ && image_->GetBitCount() > 8 ? 3 : 1;
    // Dividing the limit avoids an overflow of the full product. A 24-bit picture 40000 wide has
    // 120000 bytes a row, so 33333 rows pass and 33334 are refused.
    if (static_cast<std::uint64_t>(width) * bytesPerPixel > kMaxTiffPixelBytes / static_cast<std::uint64_t>(height))
        return false;
    return true;
}

bool ImageConv::CreateGeoTiff(const std::string& path, std::uint32_t width, std::uint32_t height,
                              int bits)
{
    if (path.empty() || bits < 8)
        return false;
    // Kept in a local until everything is set up, so a failure here leaves writer_ as it was. The
    // tags describing the layout have to be set before the first row is written.
    auto writer = std::make_unique<Writer>();
    writer->tempPath = path;
    writer->tif.reset(XTIFFOpen(path.c_str(), "w"));
    if (!writer->tif)
        return false;
    writer->gtif.reset(GTIFNew(writer->tif.get()));
    if (!writer->gtif) {
        writer->Discard();
        return false;
    }
    TIFF* tif = writer->tif.get();
    const bool palette = bits == 8;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, palette ? 1 : 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, palette ? PHOTOMETRIC_PALETTE : PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 8);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_SOFTWARE, options_.software.toUtf8().constData());
    TIFFSetField(tif, TIFFTAG_ARTIST, "Quillmere Works");
    TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
    writer->bits = bits;
    writer->row.assign(static_cast<std::size_t>(width) * (bits / 8), 0);
    writer_ = std::move(writer);
    return true;
}

int ImageConv::ResampleImage(std::uint32_t width, std::uint32_t height)
{
    TIFF* tif = writer_->tif.get();
    const int bits = image_->GetBitCount();
    if (writer_->bits == 8) {
        std::vector<std::uint16_t> r(256, 0), g(256, 0), b(256, 0);
        const RGBQUAD* colours = image_->GetColors();
        const int count = std::min(ColourCount(), 256);
        for (int k = 0; k < count; ++k) {
            // Colour map entries are 16 bits wide; the factor 257 maps 255 to exactly 65535.
            // Entries past the source's own table stay 0, which is black.
            r[k] = static_cast<std::uint16_t>(colours[k].rgbRed * 257);
            g[k] = static_cast<std::uint16_t>(colours[k].rgbGreen * 257);
            b[k] = static_cast<std::uint16_t>(colours[k].rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
    }

    const double W = width;
    const double H = height;
    const double px = outPixelX_;
    const double py = outPixelY_;
    // Both fits count rows from the bottom and tie the corner pixels to points one pixel inside
    // the bounds. The two must keep the same convention: with equal bounds and sizes and an
    // unchanged position, each pixel then maps onto itself, while a change to one of them would
    // shift the picture.
    const double ox[4] = {0, 0, W - 1, W - 1};
    const double oy[4] = {H - 1, 0, 0, H - 1};
    const double oX[4] = {outLeft_ + px, outLeft_ + px, outRight_ - px, outRight_ - px};
    const double oY[4] = {outTop_ - py, outBottom_ + py, outBottom_ + py, outTop_ - py};
    const AffineCoefficients out = FitAffineTransform(ox, oy, oX, oY);

    const double sw = sourceWidth_;
    const double sh = sourceHeight_;
    const double spx = srcPixelX_;
    const double spy = srcPixelY_;
    const double sx[4] = {0, 0, sw - 1, sw - 1};
    const double sy[4] = {sh - 1, 0, 0, sh - 1};
    const double sX[4] = {srcLeft_ + spx, srcLeft_ + spx, srcRight_ - spx, srcRight_ - spx};
    const double sY[4] = {srcTop_ - spy, srcBottom_ + spy, srcBottom_ + spy, srcTop_ - spy};
    const AffineCoefficients source = FitAffineTransform(sx, sy, sX, sY).Inverted();

    const BYTE* src = image_->GetBits();
    const int stride = image_->GetRowBytes();
    const int lastColumn = sourceWidth_ - 1;
    const int lastRow = sourceHeight_ - 1;
    const QString sourceText = QString::fromStdString(sourcePath);
    const QString targetText = QString::fromStdString(targetPath);
    int shown = 0;
    std::uint32_t written = 0;
    std::vector<BYTE>& row = writer_->row;
    ApproxRow approx;
    std::vector<double> rowU(width), rowV(width);

    for (std::uint32_t i = 0; i < height; ++i) {
        if (reporter_.CancelRequested())
            break;
        // Counted in 64 bits, as a 32-bit product would overflow beyond about 42.9 million rows.
        // The test below reports a percentage only when it grows, not once a row.
        const int percent = static_cast<int>((static_cast<std::uint64_t>(i) + 1) * 100 / height);
        if (percent > shown) {
            shown = percent;
            Status(QStringLiteral("%1 -> %2 \r\n%3% 変換中 ").arg(sourceText, targetText).arg(percent));
            if (options_.progressBarId)
                reporter_.SetPos(options_.progressBarId, percent);
        }
        // The buffer is reused, and pixels without a source are skipped below. They must read as
        // 0: black, or colour index 0 in a palette picture.
        std::fill(row.begin(), row.end(), 0);
        // Source positions within a hundredth of a pixel of the exact
        // transform, for a small share of its calls.
        approx.Fill(static_cast<int>(width), kMaxPositionError,
                    [&](int j, double& u, double& v) {
                        double X, Y;
                        // Output pixel to output map, back to source map, then to source pixel. i
                        // counts from the top as the TIFF does, while the fit counts from the
                        // bottom, hence H - 1 - i.
                        out.Apply(j, H - 1 - i, X, Y);
                        transform_.TransformPoint(X, Y, -1);
                        source.Apply(X, Y, u, v);
                    },
                    rowU.data(), rowV.data());
        for (std::uint32_t j = 0; j < width; ++j) {
            const double u = rowU[j];
            const double v = rowV[j];
            if (!(u > -1.0 && v > -1.0 && u < sw && v < sh))
                continue; // also NaN and points that did not convert
            // The fitted transforms carry rounding noise; a position a hair
            // below a whole pixel belongs to that pixel.
            const int c = static_cast<int>(u + kPixelSnap);
            const int r = static_cast<int>(v + kPixelSnap);
            // The added hair can push a position over the far edge: with 6 columns, 5.9999999
            // passes the test above but becomes column 6.
            if (c < 0 || r < 0 || c > lastColumn || r > lastRow)
                continue;
            if (bits == 8) {
                // Palette pixels are copied, not blended, since a mean of two colour indices is
                // not a colour between them.
                row[j] = src[static_cast<std::ptrdiff_t>(r) * stride + c];
            } else if (bits == 24) {
                BYTE* p = &row[static_cast<std::size_t>(j) * 3];
                // The last column and the top row have no further neighbour to blend with, so
                // their pixels are copied.
                if (c < lastColumn && r < lastRow) {
                    const double fu = u - c;
                    const double fv = v - r;
                    // The source stores blue, green, red; the TIFF row wants red first.
                    p[0] = static_cast<BYTE>(BilinearSampleR(src, c, r, fu, fv, stride));
                    p[1] = static_cast<BYTE>(BilinearSampleG(src, c, r, fu, fv, stride));
                    p[2] = static_cast<BYTE>(BilinearSampleB(src, c, r, fu, fv, stride));
                } else {
                    const BYTE* s = src + static_cast<std::ptrdiff_t>(r) * stride + c * 3;
                    p[0] = s[2];
                    p[1] = s[1];
                    p[2] = s[0];
                }
            }
        }
        if (TIFFWriteScanline(tif, row.data(), i, 0) < 0)
            return 0;
        ++written;
    }
    return written ? 1 : kNothingWritten;
}

bool ImageConv::FinishGeoTiff(std::uint32_t width, std::uint32_t height)
{
    TIFF* tif = writer_->tif.get();
    // Not the measured pixel size: the width was cut to a whole number, so the exact extent is
    // spread over it. An extent of 1000.5 over 1000 columns gives 1.0005.
    const double x = (outRight_ - outLeft_) / width;
    const double y = (outTop_ - outBottom_) / height;
    const double scale[3] = {x, std::fabs(y), 0};
    // Ties the centre of the top left pixel, at raster position 0.5, 0.5, to a point half a pixel
    // inside the corner, which puts the corner itself at outLeft_, outTop_.
    const double tie[6] = {0.5, 0.5, 0, outLeft_ + x / 2, outTop_ - y / 2, 0};
    TIFFSetField(tif, TIFFTAG_GEOPIXELSCALE, 3, scale);
    TIFFSetField(tif, TIFFTAG_GEOTIEPOINTS, 6, tie);
    // The keys are first gathered in gtif, and GTIFWriteKeys then turns them into tags of the
    // file. Both must happen before the directory is written.
    if (!keys_.WriteKeys(writer_->gtif.get()))
        return false;
    if (!GTIFWriteKeys(writer_->gtif.get()))
        return false;
    writer_->gtif.reset();
    // TIFFClose cannot report a failed flush; write the directory first.
    if (!TIFFWriteDirectory(tif))
        return false;
    writer_->tif.reset();
    return true;
}

} // namespace conversion
