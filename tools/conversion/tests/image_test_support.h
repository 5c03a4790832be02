#pragma once
// Helpers of the raster conversion tests: a recording job reporter, the
// independent tools (GDAL, ImageMagick, listgeo) run as processes, and
// small synthetic pictures written as PPM for them to turn into fixtures.

#include "platform/desktop/button_ids.h"
#include "platform/testing/tool_run.h"
#include "tools/common/job_reporter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace conversion_test {

class RecordingReporter : public toolcommon::JobReporter {
public:
    explicit RecordingReporter(std::deque<int> answers = {}) : answers_(std::move(answers)) {}

    void SetText(int id, const QString& text) override { texts.emplace_back(id, text); }
    void SetPos(int id, int position) override
    {
        positions.emplace_back(id, position);
        if (cancelAtPercent > 0 && position >= cancelAtPercent)
            runState = toolcommon::kRunStateCancel;
    }
    int Message(const QString& text, const QString& caption, UINT) override
    {
        messages.push_back(text);
        captions.push_back(caption);
        if (answers_.empty())
            return IDOK;
        const int answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::atomic<int>& RunState() override { return runState; }

    std::vector<std::pair<int, QString>> texts;
    std::vector<std::pair<int, int>> positions;
    QStringList messages;
    QStringList captions;
    std::atomic<int> runState{toolcommon::kRunStateRunning};
    int cancelAtPercent = 0; // asks for a cancel once the bar reaches it

private:
    std::deque<int> answers_;
};

using platform::testing::ToolOutput;

inline QJsonObject GdalInfo(const std::string& path)
{
    return QJsonDocument::fromJson(ToolOutput("gdalinfo", {"-json", QString::fromStdString(path)})).object();
}

// cornerCoordinates of gdalinfo: left, top, right, bottom.
inline std::vector<double> GdalBounds(const QJsonObject& info)
{
    const QJsonObject c = info["cornerCoordinates"].toObject();
    const QJsonArray ul = c["upperLeft"].toArray();
    const QJsonArray lr = c["lowerRight"].toArray();
    return {ul[0].toDouble(), ul[1].toDouble(), lr[0].toDouble(), lr[1].toDouble()};
}

// A binary PPM of width x height whose pixel (x, y from the top) is colour(x, y).
inline void WritePpm(const std::string& path, int width, int height,
                     const std::function<std::array<std::uint8_t, 3>(int, int)>& colour)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const auto c = colour(x, y);
            out.write(reinterpret_cast<const char*>(c.data()), 3);
        }
}

// A smooth picture, so that bilinear samples of two tools can be compared.
inline std::array<std::uint8_t, 3> SmoothColour(int x, int y)
{
    return {static_cast<std::uint8_t>((x * 5) % 256), static_cast<std::uint8_t>((y * 3) % 256),
            static_cast<std::uint8_t>((x + y) % 256)};
}

// A one-band GeoTIFF of `type` ("Int16", "Float32", "Byte"...) made by
// gdal_translate from a smooth picture, placed by `ullr` (left, top, right,
// bottom) in `srs`, with NoData -9999 unless the type is Byte: an elevation
// model as GDAL writes one.
inline std::string MakeOneBandTiff(const std::string& path, const char* type, const QStringList& ullr,
                                   const char* srs, int width = 30, int height = 20)
{
    const std::string ppm = path + ".ppm";
    WritePpm(ppm, width, height, SmoothColour);
    QStringList args{"-q", "-b", "1", "-ot", type, "-a_srs", srs, "-a_ullr"};
    args << ullr;
    if (QString::fromUtf8(type) != "Byte")
        args << "-a_nodata" << "-9999";
    args << QString::fromStdString(ppm) << QString::fromStdString(path);
    ToolOutput("gdal_translate", args);
    std::remove(ppm.c_str());
    return path;
}

// compare's metric value (the first number it prints on standard error).
inline double CompareMetric(const QString& metric, const std::string& a, const std::string& b)
{
    QProcess process;
    process.start("compare", {"-metric", metric, QString::fromStdString(a), QString::fromStdString(b), "null:"});
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "compare (imagemagick) is needed for this test";
        return -1;
    }
    process.waitForFinished(60000);
    const QString text = QString::fromUtf8(process.readAllStandardError()).trimmed();
    bool ok = false;
    static const QRegularExpression leading(QStringLiteral("^[-+0-9.eE]+"));
    const double value = leading.match(text).captured(0).toDouble(&ok);
    if (!ok)
        ADD_FAILURE() << "compare said: " << text.toStdString();
    return value;
}

} // namespace conversion_test
