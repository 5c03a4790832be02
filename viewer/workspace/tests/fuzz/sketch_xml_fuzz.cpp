// libFuzzer target of the sketch XML file: the input is the file, loaded
// by the view's load command's work and drawn on the map view in each
// coordinate model.

#include "platform/message_box.h"
#include "platform/profile.h"
#include "viewer/datasets/elevation_settings.h"
#include "viewer/workspace/sketch_files.h"
#include "viewer/workspace/sketch_list.h"
#include "viewer/workspace/zq_view_view.h"

#include <QApplication>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// Makes the scratch folder on the first call and returns the same one afterwards, or an empty
// string when it cannot be made. The string is never freed, so the exit handler can still read the
// path.
const std::string& Folder()
{
    static const std::string* folder = [] {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/fuzz-sketch-xml-XXXXXX";
        const char* made = mkdtemp(name);
        auto* path = new std::string(made ? made : "");
        if (!path->empty())
            std::atexit([] { std::filesystem::remove_all(Folder()); });
        return path;
    }();
    return *folder;
}

// One view serves every input and is built on first use. The profile is written before the view is
// constructed, so that its start-up finds these settings.
CZqViewView* View()
{
    static CZqViewView* view = [] {
        namespace keys = elevation_settings;
        // A profile of its own whose elevation lookup finds nothing and asks no service.
        platform::SetProfileFolder(QString::fromStdString(Folder()));
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::WriteProfileInt(keys::kSection, keys::kJapanSource, keys::kSourceTiles);
        platform::WriteProfileInt(keys::kSection, keys::kWorldSource, keys::kSourceTiles);
        platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder,
                                     QString::fromStdString(Folder() + "/no-tiles"));
        platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder,
                                     QString::fromStdString(Folder() + "/no-tiles"));
        auto* made = new CZqViewView();
        made->resize(64, 48);
        made->OnInitialUpdate();
        return made;
    }();
    return view;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Set before the QApplication is made, because Qt chooses its platform plugin there. The 1
    // replaces a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Never destroyed: Qt's font caches would show as leaks at exit.
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    // Bad input leads to message boxes, and nobody is there to close them, so each is answered
    // with OK at once.
    platform::SetMessageBoxHook([](const platform::MessageBoxCall&) { return IDOK; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (Folder().empty())
        return 0;
    const std::string path = Folder() + "/sketch.xml";
    // The stream is a temporary that closes at the end of this statement, so the whole input is in
    // the file before it is loaded.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    CZqViewView* view = View();
    // The view outlives each input, so its list is emptied first to keep one input's figures out
    // of the next one's run.
    view->Sketches.DeleteAll();
    if (LoadSketchFile(view, path) == SketchLoadResult::NotLoaded)
        return 0;
    // In the first two rows top is greater than bottom, so y grows upwards. The last row has top 0
    // and bottom 200, so y grows downwards, and its upPlus is 0.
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
