/*
 * Tests a layer base class and a folder-emptying function, using the real dialog and real files in
 * temporary folders. The dialog tests queue a script on a timer first, then call
 * EditDisplaySettings, which blocks while the script edits the controls and clicks a button; the
 * layer's fields are checked after it returns. The deletion tests look at the disk after the call,
 * both inside the tree and at what its links point to.
 */
#include "viewer/layer/vector_obj.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/dialog_controls.h"
#include "viewer/layer/layer_setup_settings.h"
#include "viewer/layer/layer_setup_template.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {

// An output stream makes no folders, so the parents are created first.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Runs `act` on the display-settings dialog once it is shown modally.
void WhenDialogShows(std::function<void(CLayerSetupSettings&)> act)
{
    // A zero timer fires only once an event loop runs, so queue this before the call that opens
    // the dialog: its modal loop then runs the script. Queued later, nothing would click a button
    // and the call would not return.
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<CLayerSetupSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr) << "the display-settings dialog is not shown";
        act(*dialog);
    });
}

class PolygonLayer : public CVectorObj {
public:
    // The scales and the minimum object size keep the base's defaults, which the OK test reads in
    // the dialog as 1.00, 10000000 and 1.0.
    PolygonLayer()
    {
        Name = "Shape Polygon";
        Index = 103;
        LayerKind = 103;
        FileName = "/data/roads.shp";
        LayerAlias = "roads";
    }
};

TEST(CVectorObj, BaseAnswersMeanNothingToDo)
{
    CVectorObj layer;
    EXPECT_EQ(layer.MinObjectSize, 1);
    EXPECT_EQ(layer.MinMeshPixels, 50);
    EXPECT_EQ(layer.AttachedView, nullptr);
    int vertex = 7;
    VertexHitRecord hit;
    // vertex starts at 7 so that a write by the call would show.
    EXPECT_EQ(layer.HitTestVertex(nullptr, POINT{1, 1}, 0, &vertex, &hit), -99);
    EXPECT_EQ(vertex, 7);
    EXPECT_EQ(layer.GetMesh1Code(139.7, 35.6), "1");
    EXPECT_EQ(layer.GetMesh2Code(139.7, 35.6), "1");
    EXPECT_EQ(layer.GetMeshKey(139.7, 35.6), "");
    EXPECT_EQ(layer.SelectMesh("5339"), FALSE);
    EXPECT_EQ(layer.GetShapeType(), 0);
    EXPECT_EQ(layer.EditStyle(), 0);
}

// The expected metres follow from the ellipsoid's radii at the mean latitude. For the northward
// case that is 35.5 degrees, where the meridian radius is about 6356953 m; times one degree,
// 0.0174533 rad, this gives about 110950 m.
TEST(CVectorObj, GeoDistanceIsHubenyOnGrs80)
{
    static const struct {
        const char* name;
        double lat1, lon1, lat2, lon2, metres;
    } cases[] = {
        {"one_degree_east_at_35n", 35, 139, 35, 140, 91288.17},
        {"one_degree_north_from_35n", 35, 139, 36, 139, 110949.76},
        {"same_point", 35, 139, 35, 139, 0.0},
    };
    for (const auto& c : cases) {
        // Starting at -1 makes the same-point case fail if the call returns TRUE without writing
        // its 0.
        double d = -1;
        EXPECT_EQ(CVectorObj::GeoDistance(c.lat1, c.lon1, c.lat2, c.lon2, &d), TRUE) << c.name;
        EXPECT_NEAR(d, c.metres, 0.005) << c.name;
    }
}

TEST(CVectorObj, DisplaySettingsOkStoresTheEditedValues)
{
    PolygonLayer layer;
    WhenDialogShows([](CLayerSetupSettings& dialog) {
        EXPECT_EQ(dialog.GetDlgItemText(IDC_LAYER_TYPE), QStringLiteral("Shape Polygon"));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_LAYER_NUMBER), QStringLiteral("103"));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_FILE_PATH), QStringLiteral("/data/roads.shp"));
        // The number of decimals differs by field: one for the object size, two for the lower
        // scale, none for the upper.
        EXPECT_EQ(dialog.GetDlgItemText(IDC_OBJECT_MIN), QStringLiteral("1.0"));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_MIN_SCALE), QStringLiteral("1.00"));
        EXPECT_EQ(dialog.GetDlgItemText(IDC_MAX_SCALE), QStringLiteral("10000000"));
        dialog.SetDlgItemText(IDC_ALIAS, QStringLiteral("道路"));
        dialog.CheckDlgButton(IDC_VISIBLE, platform::BST_UNCHECKED);
        dialog.SetDlgItemText(IDC_MIN_SCALE, QStringLiteral("25.5"));
        dialog.SetDlgItemText(IDC_MAX_SCALE, QStringLiteral("50000"));
        // Ends the modal loop, so that EditDisplaySettings returns TRUE with the edits stored.
        dialog.Button(IDOK)->click();
    });
    EXPECT_EQ(layer.EditDisplaySettings(), TRUE);
    EXPECT_EQ(layer.LayerAlias, "道路");
    EXPECT_EQ(layer.View, 0);
    EXPECT_DOUBLE_EQ(layer.MinScale, 25.5);
    EXPECT_DOUBLE_EQ(layer.MaxScale, 50000.0);
    EXPECT_EQ(layer.MinObjectSize, 1);
    EXPECT_EQ(layer.MinMeshPixels, 50);
}

TEST(CVectorObj, DisplaySettingsCancelLeavesEveryField)
{
    PolygonLayer layer;
    // 3.0 is not the default, so a Cancel that reset the field would be caught as well as one that
    // stored 999.
    layer.MinScale = 3.0;
    WhenDialogShows([](CLayerSetupSettings& dialog) {
        dialog.SetDlgItemText(IDC_ALIAS, QStringLiteral("changed"));
        dialog.SetDlgItemText(IDC_MIN_SCALE, QStringLiteral("999"));
        dialog.CheckDlgButton(IDC_VISIBLE, platform::BST_UNCHECKED);
        dialog.Button(IDCANCEL)->click();
    });
    EXPECT_EQ(layer.EditDisplaySettings(), FALSE);
    EXPECT_EQ(layer.LayerAlias, "roads");
    EXPECT_EQ(layer.View, 1);
    EXPECT_DOUBLE_EQ(layer.MinScale, 3.0);
}

// A text layer over a line Shape file, as the Shape text layers hand the
// dialog the geometry of their file.
class LineTextLayer : public CVectorObj {
public:
    LineTextLayer()
    {
        Index = 104;
        LayerKind = 104;
    }
    // Passes 102 although LayerKind is 104, so the dialog works from the kind of the file's
    // geometry.
    BOOL EditDisplaySettings() override { return RunDisplaySettings(102); }
};

// Here MinObjectSize acts as a flag behind a check box, not as a size. In the first case it is 1,
// the box opens checked, the script clears it, and OK stores 0.
TEST(CVectorObj, TextLayerOnLinesStoresTheCheckBoxAsZeroOrOne)
{
    static const struct {
        const char* name;
        int before;
        bool tick;
        int after;
    } cases[] = {
        {"untick", 1, false, 0},
        {"tick", 0, true, 1},
    };
    for (const auto& c : cases) {
        LineTextLayer layer;
        layer.MinObjectSize = c.before;
        // Capturing c by reference works because the script runs inside EditDisplaySettings,
        // within the same turn of the loop.
        WhenDialogShows([&c](CLayerSetupSettings& dialog) {
            EXPECT_EQ(dialog.IsDlgButtonChecked(IDC_DATA_RECT), c.before ? platform::BST_CHECKED
                                                                          : platform::BST_UNCHECKED)
                << c.name;
            dialog.CheckDlgButton(IDC_DATA_RECT, c.tick ? platform::BST_CHECKED : platform::BST_UNCHECKED);
            dialog.Button(IDOK)->click();
        });
        EXPECT_EQ(layer.EditDisplaySettings(), TRUE) << c.name;
        EXPECT_EQ(layer.MinObjectSize, c.after) << c.name;
    }
}

TEST(DeleteFolderFiles, EmptiesTheTreeKeepsFoldersAndNeverFollowsLinks)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    const fs::path outside = root / "outside";
    Touch(outside / "keep.png");
    Touch(outside / "deep" / "keep2.png");
    const fs::path frames = root / "frames";
    Touch(frames / "0001.png");
    Touch(frames / "sub" / "0002.png");
    Touch(frames / "sub" / "deeper" / "0003.png");
    fs::create_directory_symlink(outside, frames / "sub" / "link-to-outside");
    fs::create_symlink(outside / "keep.png", frames / "file-link");

    EXPECT_EQ(DeleteFolderFiles(frames.string() + "/"), TRUE) << "a trailing separator is ignored";
    EXPECT_TRUE(fs::is_directory(frames / "sub" / "deeper"));
    EXPECT_TRUE(fs::is_empty(frames / "sub" / "deeper"));
    // symlink_status asks about the link itself. A plain exists would follow it and report a link
    // whose target was deleted as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(frames / "sub" / "link-to-outside")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(frames / "file-link")));
    EXPECT_FALSE(fs::exists(frames / "0001.png"));
    EXPECT_TRUE(fs::exists(outside / "keep.png")) << "a link's target must survive";
    EXPECT_TRUE(fs::exists(outside / "deep" / "keep2.png"));
}

// A link is refused as the starting folder, although a link met inside the tree is itself removed.
TEST(DeleteFolderFiles, RefusesWhatItCannotList)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    Touch(root / "outside" / "keep.png");
    fs::create_directory_symlink(root / "outside", root / "link");
    Touch(root / "plain.txt");

    static const struct {
        const char* name;
        fs::path folder;
    } cases[] = {
        {"missing_folder", root / "missing"},
        {"folder_is_a_link", root / "link"},
        {"path_is_a_file", root / "plain.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteFolderFiles(c.folder.string()), FALSE) << c.name;
    // FALSE alone would not show that nothing was deleted before the refusal.
    EXPECT_TRUE(fs::exists(root / "outside" / "keep.png"));
    EXPECT_TRUE(fs::exists(root / "plain.txt"));
}

} // namespace
