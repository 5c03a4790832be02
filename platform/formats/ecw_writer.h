#pragma once
// The compressed-image writer behind the ECW outputs: file information in,
// lines pulled from the caller top row first, status reported per line,
// an error code out. No encoder for the format exists on this platform, so
// the product backend answers kEcwNotAvailable without creating a file;
// tests put a backend of their own in its place.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kEcwSuccess = 0;
inline constexpr int kEcwInvalidParameter = 2; // also a zero width or height
inline constexpr int kEcwNotAvailable = 60;

struct EcwBandInfo {
    int bits = 8;
    bool isSigned = false;
    std::string description;
};

struct EcwFileInfo {
    int width = 0;
    int height = 0;
    int bands = 3;
    int compressionRatio = 0;
    int cellSizeUnits = 1; // metres
    double cellIncrementX = 1.0;
    double cellIncrementY = 1.0;
    double originX = 0.0;
    double originY = 0.0;
    std::string datum;
    std::string projection;
    int colourSpace = 4; // sRGB
    int cellType = 0;    // unsigned 8-bit
    std::vector<EcwBandInfo> bandInfo;
};

class EcwLineSource {
public:
    virtual ~EcwLineSource() = default;
    // Fills one buffer per band (width bytes each) with line `line`, 0 the top.
    virtual bool WriteReadLine(int line, const std::vector<std::uint8_t*>& bands) = 0;
    virtual void WriteStatus(int line) = 0;
    virtual bool WriteCancel() { return false; }
};

class EcwWriter {
public:
    virtual ~EcwWriter() = default;
    virtual int Write(const EcwFileInfo& info, const std::string& path, EcwLineSource& source) = 0;
};

// The backend in use: the product one unless a test replaced it.
std::unique_ptr<EcwWriter> MakeEcwWriter();

using EcwWriterFactory = std::function<std::unique_ptr<EcwWriter>()>;
// An empty factory restores the product backend; returns the one replaced.
EcwWriterFactory SetEcwWriterFactory(EcwWriterFactory factory);

} // namespace platform
