/*
 * Gives the codec tests a common ground for comparison: DIBs and tool output are both turned into
 * RgbImage, top row first in red, green, blue. Input goes the other way, from Pattern through
 * MakePpm and WriteBytes to a file that the tools convert. Most tool trouble is recorded as a test
 * failure and then answered with an empty or -1 result, so a test goes on but cannot pass
 * unnoticed. The truncation helper combines CutOffsets, WriteBytes and a reader supplied by the
 * caller.
 */
#include "DibLib/tests/test_support.h"

#include "DibLib/dib_stream.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace diblib_test {

// ADD_FAILURE marks the running test as failed without leaving it, so callers may ignore the
// result and a missing fixture still shows up.
bool RunToolToFile(const QString& program, const QStringList& args, const std::string& outPath)
{
    const platform::testing::ToolRun run = platform::testing::RunTool(program, args);
    if (!run.Succeeded()) {
        ADD_FAILURE() << platform::testing::ToolFailure(run, program, args);
        return false;
    }
    return WriteBytes(outPath, run.out);
}

namespace {

// Reads the next header number of a PNM file, skipping blanks and comments.
int PnmNumber(const QByteArray& data, qsizetype& at)
{
    // Blanks are skipped before the number and not after it: at is left on the byte behind the
    // last digit. The caller steps over the one separator itself, because a first sample of 10 or
    // 32 would look like a blank.
    while (at < data.size()) {
        // Stops on the line feed, which the next round skips as a blank; several comment lines in
        // a row work the same way.
        if (data[at] == '#') {
            while (at < data.size() && data[at] != '\n')
                ++at;
        } else if (std::isspace(static_cast<unsigned char>(data[at]))) {
            ++at;
        } else {
            break;
        }
    }
    // Without a digit the result is 0.
    int value = 0;
    while (at < data.size() && std::isdigit(static_cast<unsigned char>(data[at])))
        value = value * 10 + (data[at++] - '0');
    return value;
}

} // namespace

// gtest finds this function through the namespace of RgbImage. It shows at most 24 bytes, or 8
// pixels, with commas inside a pixel and blanks between pixels: "2x1 [1,2,3 4,5,6]". The int cast
// prints numbers where the bytes would come out as characters.
void PrintTo(const RgbImage& image, std::ostream* os)
{
    *os << image.width << "x" << image.height << " [";
    const std::size_t shown = std::min<std::size_t>(image.rgb.size(), 24);
    for (std::size_t i = 0; i < shown; ++i)
        *os << (i ? (i % 3 ? "," : " ") : "") << int(image.rgb[i]);
    *os << (shown < image.rgb.size() ? " ...]" : "]");
}

// Brings both expansions of a 5-bit level back to that level. Level 10 is 80 on our side, and 80 /
// 8 = 10; the tools make it 82, and (82 × 31 + 127) / 255 = 10. Adding 127 rounds to the nearest
// level.
RgbImage FiveBit(const RgbImage& image, bool expandedByEight)
{
    RgbImage out = image;
    for (auto& v : out.rgb)
        v = static_cast<std::uint8_t>(expandedByEight ? v / 8 : (v * 31 + 127) / 255);
    return out;
}

bool Near(const RgbImage& a, const RgbImage& b, int tolerance)
{
    // Different sizes count as not near, and checking them first keeps the index into b within
    // range.
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return false;
    for (std::size_t i = 0; i < a.rgb.size(); ++i) {
        if (std::abs(int(a.rgb[i]) - int(b.rgb[i])) > tolerance)
            return false;
    }
    return true;
}

// Takes binary PBM, PGM and PPM and returns three bytes per pixel for all of them. After a
// recorded failure rgb is empty, though width and height may already be set, so callers should not
// index rgb on the strength of the size alone.
RgbImage ParsePnm(const QByteArray& data)
{
    RgbImage image;
    if (data.size() < 3 || data[0] != 'P' || (data[1] != '6' && data[1] != '5' && data[1] != '4')) {
        ADD_FAILURE() << "not a binary PNM";
        return image;
    }
    const bool grey = data[1] == '5';
    qsizetype at = 2;
    image.width = PnmNumber(data, at);
    image.height = PnmNumber(data, at);
    if (data[1] == '4') {
        // Bitmap: rows of bits, 1 is black.
        ++at;
        // Bitmap rows are padded to whole bytes: 11 pixels take (11 + 7) / 8 = 2.
        const qsizetype rowBytes = (image.width + 7) / 8;
        if (data.size() - at < rowBytes * image.height) {
            ADD_FAILURE() << "PBM data cut short";
            return image;
        }
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                // The leftmost pixel is the highest bit: x = 9 is in byte 1, shifted right by 7 -
                // 1 = 6.
                const bool black = (data[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
                image.rgb.insert(image.rgb.end(), 3, black ? 0 : 255);
            }
        return image;
    }
    const int maxValue = PnmNumber(data, at);
    ++at;
    // Samples are copied without scaling and as single bytes, which is right for a maximum of 255;
    // larger maxima use two bytes per sample.
    if (maxValue != 255) {
        ADD_FAILURE() << "PNM of maximum value " << maxValue;
        return image;
    }
    // Widened before multiplying, so that the product is not computed in int.
    const qsizetype pixels = static_cast<qsizetype>(image.width) * image.height;
    if (data.size() - at < pixels * (grey ? 1 : 3)) {
        ADD_FAILURE() << "PNM data cut short";
        return image;
    }
    image.rgb.resize(pixels * 3);
    for (qsizetype i = 0; i < pixels; ++i) {
        // A grey sample is repeated in all three channels, so grey and colour files can be
        // compared directly.
        for (int c = 0; c < 3; ++c)
            image.rgb[3 * i + c] = static_cast<std::uint8_t>(data[at + (grey ? i : 3 * i + c)]);
    }
    return image;
}

RgbImage DecodeWithImageMagick(const std::string& path, const QStringList& extraArgs)
{
    // ImageMagick applies its options in order, so the extra ones act after the picture is loaded
    // and turned upright but before it is written. Depth 8 gives the maximum value 255 that
    // ParsePnm demands.
    QStringList args{QString::fromStdString(path)};
    // Orientation tags (Targa, TIFF) are applied, as our readers apply them.
    args << "-auto-orient" << extraArgs << "-depth" << "8" << "ppm:-";
    return ParsePnm(ToolOutput("convert", args));
}

RgbImage FromDib(const DibStream& dib)
{
    RgbImage image;
    DibBuffer bgr = dib.ToBgr24Buffer();
    if (!bgr) {
        ADD_FAILURE() << "picture has no pixels";
        return image;
    }
    image.width = dib.GetWidth();
    image.height = dib.GetAbsHeight();
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    // With a height of 4 and the bottom row first, output row 0 comes from stored row 3. Rows in
    // this buffer are width × 3 bytes, without padding.
    for (int y = 0; y < image.height; ++y) {
        // The buffer is in storage order.
        const int stored = dib.GetHeight() < 0 ? y : image.height - 1 - y;
        const BYTE* src = bgr.get() + static_cast<std::size_t>(stored) * image.width * 3;
        for (int x = 0; x < image.width; ++x) {
            std::uint8_t* out = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
            // Blue, green, red becomes red, green, blue.
            out[0] = src[3 * x + 2];
            out[1] = src[3 * x + 1];
            out[2] = src[3 * x];
        }
    }
    return image;
}

long CompareAE(const std::string& a, const std::string& b)
{
    // A missing tool fails the test instead of skipping it.
    if (QStandardPaths::findExecutable("compare").isEmpty()) {
        ADD_FAILURE() << "independent tool missing: compare (ImageMagick)";
        return -1;
    }
    QProcess process;
    process.start("compare", {"-metric", "AE", QString::fromStdString(a), QString::fromStdString(b), "null:"});
    process.waitForFinished(60000);
    // compare exits 0 (same) or 1 (different) and prints the count on stderr.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() > 1) {
        ADD_FAILURE() << "compare failed: " << process.readAllStandardError().toStdString();
        return -1;
    }
    bool ok = false;
    // The first word is the count, whatever text follows it; a word that is not a whole number
    // gives -1.
    const long count = process.readAllStandardError().trimmed().split(' ').first().toLong(&ok);
    return ok ? count : -1;
}

// The name should differ between the pictures of one test, since an equal name overwrites the
// earlier reference.
std::string WriteReferencePpm(const DibStream& dib, const TempDir& dir, const std::string& name)
{
    const RgbImage image = FromDib(dib);
    const std::string path = dir.Path(name + ".reference.ppm");
    WriteBytes(path, MakePpm(image.width, image.height, image.rgb));
    return path;
}

// The caller must supply width × height × 3 bytes; the header is written from the two sizes
// without checking them against rgb.
QByteArray MakePpm(int width, int height, const std::vector<std::uint8_t>& rgb)
{
    QByteArray data = QByteArray("P6\n") + QByteArray::number(width) + " "
        + QByteArray::number(height) + "\n255\n";
    data.append(reinterpret_cast<const char*>(rgb.data()), static_cast<qsizetype>(rgb.size()));
    return data;
}

// With colours at 0 the index k runs on; otherwise it starts again after that many pixels, which
// limits the palette needed. Pixel 1 is 67 + 13 = 80, 151 + 101 = 252, 29 + 200 = 229. The odd
// factor keeps the red values of the first 256 indexes distinct after the wrap to 8 bits.
std::vector<std::uint8_t> Pattern(int width, int height, int colours)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i) {
        const int k = colours ? i % colours : i;
        rgb[3 * i] = static_cast<std::uint8_t>((k * 67 + 13) & 0xFF);
        rgb[3 * i + 1] = static_cast<std::uint8_t>((k * 151 + 101) & 0xFF);
        rgb[3 * i + 2] = static_cast<std::uint8_t>((k * 29 + 200) & 0xFF);
    }
    return rgb;
}

// Opening with WriteOnly empties an existing file, so a path can be used again for shorter data. A
// short write counts as failure.
bool WriteBytes(const std::string& path, const QByteArray& data)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// An empty result can mean an empty file or one that could not be opened.
QByteArray ReadBytes(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Builds the name without creating the file.
std::string TempDir::Path(const std::string& name) const
{
    return m_dir.filePath(QString::fromStdString(name)).toStdString();
}

std::vector<qsizetype> CutOffsets(qsizetype dataEnd)
{
    std::vector<qsizetype> cuts;
    for (qsizetype cut : {qsizetype{0}, qsizetype{1}, qsizetype{8}, qsizetype{17},
                          qsizetype{30}, dataEnd / 2, dataEnd - 2, dataEnd - 1}) {
        // Short files drop offsets beyond their end and repeats: for dataEnd 10 the result is 0,
        // 1, 8, 5, 9, with 17 and 30 too large and 10 - 2 = 8 already present.
        if (cut >= 0 && cut < dataEnd && std::find(cuts.begin(), cuts.end(), cut) == cuts.end())
            cuts.push_back(cut);
    }
    return cuts;
}

void ExpectTruncatedCopiesFail(const QByteArray& data, qsizetype dataEnd, const std::string& name,
                               const TempDir& dir,
                               const std::function<BOOL(const char*, DibStream*)>& read)
{
    // With an end of 0 there would be no cuts, and the helper would pass without checking
    // anything.
    ASSERT_GT(dataEnd, 0) << name;
    // The prefix protects the fixture itself from being overwritten, and the extension stays the
    // same.
    const std::string path = dir.Path("cut_" + name);
    for (qsizetype cut : CutOffsets(dataEnd)) {
        ASSERT_TRUE(WriteBytes(path, data.left(cut)));
        DibStream dib;
        EXPECT_FALSE(read(path.c_str(), &dib)) << name << " cut at " << cut << " of " << data.size();
    }
}

} // namespace diblib_test
