#pragma once
// Chartwise over its sample map for the GPS tests: a fresh profile and
// scratch folder, the Shape and GPS layers registered, message boxes
// recorded rather than shown. A test may set the GPX hooks first, then
// opens the window; the window closes before hooks and settings are put
// back.

#include "viewer/gps/gps_layers.h"
#include "viewer/gps/gpx/gpx_polyline.h"
#include "viewer/gps/gpx/tests/gps_test_tools.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/frame/main_frame.h"
#include "viewer/layers/layer_factory.h"
#include "viewer/legend/legend_view.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace gpstest {

// Presses the button of that text in the modal dialog once it shows.
inline void PressInNextDialog(const QString& text)
{
    QTimer::singleShot(0, [text] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog)
            return PressInNextDialog(text);
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text)
                return button->click();
    });
}

// Pictures for a person to look at, when CHARTWISE_SCREENSHOTS names a folder.
inline void Screenshot(QWidget& window, const char* name)
{
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        window.grab().save(QString::fromLocal8Bit(folder) + "/" + name);
}

class SampleMapTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetProfileFolder(profile.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", dir.path() + "/"));
        WriteFile(dir.path().toStdString() + "/Chartwise.ini", "");
        RegisterShapeLayers(factory);
        RegisterGpsLayers(factory);
    }

    void TearDown() override
    {
        window.reset();
        SetGpxSaveChooser(GpxSaveChooser{});
        SetGpsElevationLookup(nullptr);
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }

    // The main window shown, with the sample map read.
    void OpenSampleMap(QSize made = QSize(1200, 900), QSize shown = QSize(1000, 700))
    {
        window = std::make_unique<CMainFrame>(nullptr, made);
        window->Legend()->SetLayerFactory(&factory);
        window->resize(shown);
        window->show();
        QApplication::processEvents();
        ASSERT_TRUE(window->ReadWorkFile(QStringLiteral(CHARTWISE_PROGRAM_DIR "/sample/sample_map.xml")));
    }

    QTemporaryDir profile;
    QTemporaryDir dir;
    LayerFactory factory;
    platform::testing::ScriptedMessageBoxes boxes;
    std::unique_ptr<CMainFrame> window;
};

} // namespace gpstest
