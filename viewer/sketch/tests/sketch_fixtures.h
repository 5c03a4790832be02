/*
 * Gives the sketch tests a live map view whose settings, files and elevation lookups are cut off
 * from the user's own. SetUp redirects the profile before it creates the view, and TearDown
 * destroys the view before it puts the old folder back. Tests then choose a map with one of the
 * Show methods, fill the view's own sketch list through the Add helpers, and save or draw through
 * the view. A test that needs elevations starts a web server and passes it to AnswerElevations
 * before the first lookup it wants answered.
 */
#pragma once
// A map view of 200 x 200 pixels over a map of its own, a profile folder of
// the test's own whose elevation lookup finds nothing (tile folders that do
// not exist) unless a test points it at its web server, a temporary folder
// for files, and a runner for the independent tools.

#include "platform/system/profile.h"
#include "platform/testing/http_test_server.h"
#include "platform/testing/tool_run.h"
#include "geodata/elevation_settings.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_objects.h"
#include "viewer/view/map_view.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace sketchtest {

namespace keys = elevation_settings;

inline constexpr const char* kJapanPath = "/japan";

using platform::testing::RunTool;
using platform::testing::ToolRun;

class SketchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp before a view exists, and GoogleTest then skips the test
        // body.
        ASSERT_TRUE(profile_.isValid());
        ASSERT_TRUE(dir_.isValid());
        // Has to be read before the next line replaces it, since TearDown restores this value.
        savedFolder_ = platform::ProfileFolder();
        platform::SetProfileFolder(profile_.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::WriteProfileInt(keys::kSection, keys::kJapanSource, keys::kSourceTiles);
        platform::WriteProfileInt(keys::kSection, keys::kWorldSource, keys::kSourceTiles);
        platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, dir_.filePath("no-japan-tiles"));
        platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder, dir_.filePath("no-world-tiles"));
        platform::WriteProfileInt(keys::kSection, keys::kInterpolation, keys::kNearest);
        view_ = std::make_unique<CMapView>();
        view_->resize(200, 200);
        view_->OnInitialUpdate();
        ShowGeographic();
    }
    void TearDown() override
    {
        // The view goes first, so anything it might still store on its way out lands in the test's
        // folder and not in the restored one.
        view_.reset();
        platform::SetRegistryKey({});
        platform::SetProfileFolder(savedFolder_);
    }

    // Longitude 139 to 140 and latitude 35 to 36 on the 200 pixels.
    void ShowGeographic()
    {
        view_->ProjModel = 2;
        view_->Proj4 = "+proj=longlat +datum=WGS84 +no_defs";
        view_->UpPlus = 1;
        // Left, top, right, bottom, with the larger latitude on top. One pixel is 0.005 degrees,
        // so (139.5, 35.5) falls on device (100, 100).
        view_->SetWorldRect(139, 36, 140, 35);
    }
    // UTM zone 54 north, metres.
    void ShowProjected()
    {
        view_->ProjModel = 1;
        view_->Proj4 = "+proj=utm +zone=54 +datum=WGS84 +units=m +no_defs";
        view_->UpPlus = 1;
        // A square of 100 km, 500 metres to a pixel.
        view_->SetWorldRect(300000, 4000000, 400000, 3900000);
    }
    // Plain coordinates, y down.
    void ShowPlain()
    {
        view_->ProjModel = -1;
        view_->Proj4.clear();
        view_->UpPlus = 0;
        view_->SetWorldRect(0, 0, 200, 200);
    }

    // The Japan lookup answers `elevation` from the server for every point
    // inside the Japan box.
    void AnswerElevations(platform::testing::HttpTestServer& server, double elevation)
    {
        // The route is in place before the settings point at it. The address ends in "?" so that a
        // query can follow, and the path is the one LookupsAsked counts.
        server.SetRoute(kJapanPath, QJsonObject {{"status", 200},
                                                 {"type", "text/plain"},
                                                 {"body", QString(R"({"elevation":%1,"hsrc":"x"})").arg(elevation)}});
        platform::WriteProfileInt(keys::kSection, keys::kJapanSource, keys::kSourceWeb);
        platform::WriteProfileString(keys::kSection, keys::kJapanServiceAddress,
                                     QString::fromStdString(server.BaseUrl() + kJapanPath + "?"));
    }
    // The count runs on over the server's life, so a second save shows up as a higher total, not a
    // fresh one.
    int LookupsAsked(const platform::testing::HttpTestServer& server) const
    {
        return static_cast<int>(server.Requests().count(kJapanPath));
    }

    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }
    SketchList& Sketches() { return view_->Sketches; }

    // Both lists must have the same length, because only the number of xs is passed on. The list
    // owns the shape, so the returned pointer is good only until the shape is deleted.
    template <typename Shape>
    Shape* AddShape(std::initializer_list<double> xs, std::initializer_list<double> ys)
    {
        const std::vector<double> x(xs);
        const std::vector<double> y(ys);
        return static_cast<Shape*>(
            Sketches().Add(std::make_unique<Shape>(x.data(), y.data(), static_cast<int>(x.size()))));
    }
    // Without an elevation argument the point holds kNoElevation, the state in which a save looks
    // one up.
    PointRect* AddPoint(double x, double y, double elevation = kNoElevation)
    {
        auto* point = static_cast<PointRect*>(Sketches().Add(std::make_unique<PointRect>(x, y)));
        point->Elevation = elevation;
        return point;
    }
    TextRect* AddText(double x, double y, const std::string& text, double elevation = kNoElevation)
    {
        auto* object = static_cast<TextRect*>(Sketches().Add(std::make_unique<TextRect>(x, y, text)));
        object->Elevation = elevation;
        return object;
    }

    QTemporaryDir profile_;
    QTemporaryDir dir_;
    QString savedFolder_;
    // Declared last and so destroyed first, before the temporary folders it may refer to.
    std::unique_ptr<CMapView> view_;
};

} // namespace sketchtest
