#pragma once
// Shared pieces of the raster layer tests: outside tools run without a
// shell (a missing tool fails the test with its name), a canvas that
// records the images the layers hand it, and work-file documents.

#include "platform/testing/tool_run.h"

#include "platform/formats/xml.h"
#include "platform/system/profile.h"
#include "viewer/canvas/image_ctrl.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rastertest {

using platform::testing::ToolOutput;

// One image draw as the layer asked for it.
struct DrawnImage {
    std::string path;
    double x1, y1, x2, y2;
    int directory;
    BYTE keyed;      // the canvas's transparent-colour switch at the time
    COLORREF key;
};

// A canvas whose transform and buffer are real; it remembers every image
// set for drawing.
class RecordingCanvas : public CImageCtrl {
public:
    std::vector<DrawnImage> Drawn;
    int Cleared = 0;

    void SetImage(const char* path, double x1, double y1, double x2, double y2, int directory) override
    {
        Drawn.push_back({path ? path : "", x1, y1, x2, y2, directory, DrawTranslateColor, TranslateColor});
        CImageCtrl::SetImage(path, x1, y1, x2, y2, directory);
    }
    void ClearImageArea() override
    {
        ++Cleared;
        CImageCtrl::ClearImageArea();
    }

    // A width x height device over the world rectangle, drawing into the
    // back buffer, in plain coordinates (no coordinate system).
    void Prepare(int width, int height, double left, double top, double right, double bottom)
    {
        resize(width, height);
        ASSERT_TRUE(CreateBackBuffer(GetBackBufferDC(), RECT{0, 0, width, height}));
        ClearBackBuffer();
        SetWorldRect(left, top, right, bottom);
    }

protected:
    void OnDraw(DeviceContext*) override {}
};

// A work file with its root, version and the Layers section.
inline CXmlNode NewWorkFile(CXml& document, const char* version = "2.4.4.3016")
{
    CXmlNode root = document.CreateRoot("ChartwiseWorkFile");
    root.AppendTextElement("Version", version);
    return root.AppendElement("Layers");
}

// The map-data folder of the whole run holds an empty "Chartwise.ini", so
// that image layers find their map ini and show no message.
class MapDataEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        QFile ini(folder_.filePath("Chartwise.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", folder_.path() + "/"));
    }

private:
    QTemporaryDir folder_;
};

inline const bool kMapDataEnvironment = (::testing::AddGlobalTestEnvironment(new MapDataEnvironment), true);

} // namespace rastertest
