#pragma once
// Shared helpers of the image library tests: fixtures made and decoded by
// independent tools (ImageMagick, netpbm, libtiff tools), pixel comparison
// and truncated copies of files.

#include "platform/system/win_types.h"
#include "platform/testing/tool_run.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

class DibStream;

namespace diblib_test {

class TempDir;

// Pixels top row first, three bytes red, green, blue each.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
    bool operator==(const RgbImage&) const = default;
};

using platform::testing::ToolOutput;
// A run that must succeed (as ToolOutput) with its standard output written to a file.
bool RunToolToFile(const QString& program, const QStringList& args, const std::string& outPath);

// Prints the size and the first differing pixels in failure messages.
void PrintTo(const RgbImage& image, std::ostream* os);
// Channels reduced to 5 bits the way each side expands them (ours × 8, the
// tools' × 255 / 31), for 16-bit pictures.
RgbImage FiveBit(const RgbImage& image, bool expandedByEight);
// True when every channel differs by at most `tolerance`.
bool Near(const RgbImage& a, const RgbImage& b, int tolerance);

RgbImage ParsePnm(const QByteArray& data);
// The independent decode: ImageMagick's reading of the file as 8-bit PPM.
RgbImage DecodeWithImageMagick(const std::string& path, const QStringList& extraArgs = {});
RgbImage FromDib(const DibStream& dib);

// ImageMagick's count of differing pixels between two files (compare -metric AE);
// -1 when compare could not read them.
long CompareAE(const std::string& a, const std::string& b);
// Writes the picture's pixels as a PPM, the reference for CompareAE.
std::string WriteReferencePpm(const DibStream& dib, const TempDir& dir, const std::string& name);

QByteArray MakePpm(int width, int height, const std::vector<std::uint8_t>& rgb);
// A small picture of distinct colours, width × height, deterministic.
std::vector<std::uint8_t> Pattern(int width, int height, int colours = 0);

bool WriteBytes(const std::string& path, const QByteArray& data);
QByteArray ReadBytes(const std::string& path);

class TempDir {
public:
    std::string Path(const std::string& name) const;

private:
    QTemporaryDir m_dir;
};

// Offsets at which to cut a file whose meaningful bytes end at dataEnd.
std::vector<qsizetype> CutOffsets(qsizetype dataEnd);

// Writes truncated copies of `data` and expects `read` to return FALSE on each.
void ExpectTruncatedCopiesFail(const QByteArray& data, qsizetype dataEnd, const std::string& name,
                               const TempDir& dir,
                               const std::function<BOOL(const char*, DibStream*)>& read);

} // namespace diblib_test
