// libFuzzer target of the sketch XML file: the input is the file, loaded
// by the view's load command's work and drawn on the map view in each
// coordinate model.

#include "platform/system/profile.h"
#include "platform/testing/fuzz_application.h"
#include "viewer/frame/tests/fuzz/no_elevation.h"
#include "viewer/sketch/sketch_files.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/view/map_view.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace {

const std::string& Folder()
{
    return platform::testing::FuzzFolder("fuzz-sketch-xml");
}

CMapView* View()
{
    static CMapView* view = [] {
        // A profile of its own whose elevation lookup finds nothing and asks no service.
        platform::SetProfileFolder(QString::fromStdString(Folder()));
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        PointElevationAtNoTiles(QString::fromStdString(Folder() + "/no-tiles"));
        auto* made = new CMapView();
        made->resize(64, 48);
        made->OnInitialUpdate();
        return made;
    }();
    return view;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    platform::testing::StartOffscreenApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (Folder().empty())
        return 0;
    const std::string path = Folder() + "/sketch.xml";
    platform::testing::WriteFuzzFile(path, data, size);
    CMapView* view = View();
    view->Sketches.DeleteAll();
    if (LoadSketchFile(view, path) == SketchLoadResult::NotLoaded)
        return 0;
    static const struct {
        int model;
        int upPlus;
        double left, top, right, bottom;
    } views[] = {
        {2, 1, 139, 36, 140, 35},
        {1, 1, 300000, 4000000, 400000, 3900000},
        {-1, 0, 0, 0, 200, 200},
    };
    for (const auto& v : views) {
        view->ProjModel = v.model;
        view->UpPlus = v.upPlus;
        view->SetWorldRect(v.left, v.top, v.right, v.bottom);
        view->DrawSketchObjects(view->GetBackBufferDC());
    }
    view->Sketches.DeleteAll();
    return 0;
}
