#pragma once
// Chartwise's main window over the tile backgrounds for the tests that draw
// through it: a profile of its own, a map-definition file with the given
// text, the tile layers registered, the window shown offscreen.
#include "viewer/tiles/services/tile_layers.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "viewer/frame/main_frame.h"
#include "viewer/layer/tile_fetcher.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"

#include <QByteArray>
#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <memory>

namespace tilewindow {

class ChartwiseTileWindow {
public:
    explicit ChartwiseTileWindow(const QByteArray& mapIni)
    {
        platform::SetProfileFolder(profile_.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
        QFile ini(dir_.filePath("Chartwise.ini"));
        ready_ = platform::WriteProfileString("Settings", "MapIniFile", dir_.path() + "/")
            && ini.open(QIODevice::WriteOnly) && ini.write(mapIni) == mapIni.size();
        ini.close();
        RegisterTileLayers(factory_);
        frame_ = std::make_unique<CMainFrame>(nullptr, QSize(1200, 900));
        frame_->Legend()->SetLayerFactory(&factory_);
        frame_->resize(1000, 700);
        frame_->show();
        frame_->View()->RebuildViewBuffer();
    }
    ~ChartwiseTileWindow()
    {
        frame_.reset();
        TileFetcher::ShutDown();
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }
    ChartwiseTileWindow(const ChartwiseTileWindow&) = delete;
    ChartwiseTileWindow& operator=(const ChartwiseTileWindow&) = delete;

    bool Ready() const { return ready_; } // the setting and the map-definition file were written
    CMainFrame& Frame() { return *frame_; }

private:
    QTemporaryDir profile_;
    QTemporaryDir dir_;
    bool ready_ = false;
    LayerFactory factory_;
    std::unique_ptr<CMainFrame> frame_;
};

} // namespace tilewindow
