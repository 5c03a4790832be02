/*
 * Tests the layer settings dialog on its own and as opened by a layer object. The first two tests
 * fill Data, call Create and then read the controls or press OK, without a modal loop. The last
 * one goes through EditDisplaySettings, which runs the dialog modally, so a queued callback plays
 * the user. Between them they cover how layer numbers shape the dialog, how typed text becomes
 * numbers, and what OK and Cancel do to the layer.
 */
#include "viewer/layer/layer_setup_settings.h"

#include "platform/desktop/button_ids.h"
#include "platform/testing/test_hooks.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/layer_setup_template.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

namespace {

// Snapshot of the controls that change with the kind of layer. Both the test table and
// ArrangementOf fill it by position, so a field that is added or moved must change in all three
// places; swapping two bools would still compile.
struct Arrangement {
    bool meshEnabled;
    bool objectMinVisible;
    // False in every row of the table, even where the box is visible: the field can be shown but
    // not edited.
    bool objectMinEnabled;
    bool checkBoxVisible;
    std::string objectMinLabel;
    std::string unitText;
    bool unitVisible;
    std::string fileLabel;
};

// Uses isVisibleTo(&dialog) rather than isVisible(), which is false for every child as long as the
// dialog itself is not on screen. isVisibleTo tells whether the control would appear once the
// dialog is shown.
Arrangement ArrangementOf(CLayerSetupSettings& dialog)
{
    return {
        dialog.GetDlgItem(IDC_MESH_PIXELS)->isEnabled(),
        dialog.GetDlgItem(IDC_OBJECT_MIN)->isVisibleTo(&dialog),
        dialog.GetDlgItem(IDC_OBJECT_MIN)->isEnabled(),
        dialog.GetDlgItem(IDC_DATA_RECT)->isVisibleTo(&dialog),
        dialog.GetDlgItemText(IDC_OBJECT_MIN_LABEL).toStdString(),
        dialog.GetDlgItemText(IDC_OBJECT_MIN_UNIT).toStdString(),
        dialog.GetDlgItem(IDC_OBJECT_MIN_UNIT)->isVisibleTo(&dialog),
        dialog.GetDlgItemText(IDC_FILE_LABEL).toStdString(),
    };
}

TEST(CLayerSetupSettings, LimitGroupFollowsTheLayerNumber)
{
    // The number alone decides the arrangement except for 104, where ShapeKind matters too. With
    // 102 or 103 the check box takes the place of the minimum box and the label becomes 描画制限範囲;
    // with 101 the result equals that of the point layers. Only 211, 30 and 152 enable the mesh
    // field, and they also switch to the scale label, the metre unit and the path label.
    static const struct {
        const char* name;
        int number;
        int shapeKind;
        Arrangement expected;
    } cases[] = {
        {"polygon_layer", 103, 0, {false, true, false, false, "オブジェクト最小：", "ピクセル", true, "ファイル名："}},
        {"classified_line_layer", 202, 0, {false, true, false, false, "オブジェクト最小：", "ピクセル", true, "ファイル名："}},
        {"mesh_polygon_layer", 108, 0, {false, true, false, false, "オブジェクト最小：", "ピクセル", true, "ファイル名："}},
        {"text_on_lines", 104, 102, {false, false, false, true, "描画制限範囲：", "データー四角範囲", true, "ファイル名："}},
        {"text_on_polygons", 104, 103, {false, false, false, true, "描画制限範囲：", "データー四角範囲", true, "ファイル名："}},
        {"text_on_points", 104, 101, {false, true, false, false, "オブジェクト最小：", "データー四角範囲", true, "ファイル名："}},
        {"point_layer", 101, 0, {false, true, false, false, "オブジェクト最小：", "データー四角範囲", true, "ファイル名："}},
        {"classified_point_layer", 201, 0, {false, true, false, false, "オブジェクト最小：", "データー四角範囲", true, "ファイル名："}},
        {"tiff_layer", 211, 0, {true, true, false, false, "描画制限スケール：", "メートル", true, "ファイルパス："}},
        {"background_layer", 30, 0, {true, true, false, false, "描画制限スケール：", "メートル", true, "ファイルパス："}},
        {"gps_layer", 152, 0, {true, true, false, false, "描画制限スケール：", "メートル", true, "ファイルパス："}},
    };
    for (const auto& c : cases) {
        CLayerSetupSettings dialog;
        // Data has to be filled before Create, which sets up the controls from it.
        dialog.Data.LayerNumber = c.number;
        dialog.Data.ShapeKind = c.shapeKind;
        ASSERT_TRUE(dialog.Create(nullptr)) << c.name;
        const Arrangement got = ArrangementOf(dialog);
        // Fields are compared one by one so that a failure names the control that differs as well
        // as the case.
        EXPECT_EQ(got.meshEnabled, c.expected.meshEnabled) << c.name;
        EXPECT_EQ(got.objectMinVisible, c.expected.objectMinVisible) << c.name;
        EXPECT_EQ(got.objectMinEnabled, c.expected.objectMinEnabled) << c.name;
        EXPECT_EQ(got.checkBoxVisible, c.expected.checkBoxVisible) << c.name;
        EXPECT_EQ(got.objectMinLabel, c.expected.objectMinLabel) << c.name;
        EXPECT_EQ(got.unitText, c.expected.unitText) << c.name;
        EXPECT_EQ(got.unitVisible, c.expected.unitVisible) << c.name;
        EXPECT_EQ(got.fileLabel, c.expected.fileLabel) << c.name;
    }
}

TEST(CLayerSetupSettings, NumbersAreTakenAsTyped)
{
    // Texts are read up to the first character that does not fit a number: "12.5m" gives 12.5,
    // "7e3" is taken as an exponent and gives 7000, and "abc" gives 0. The two limits are not
    // compared with each other, so 900 and 100 are stored in that order.
    static const struct {
        const char* name;
        const char* minScale;
        const char* maxScale;
        double expectedMin;
        double expectedMax;
    } cases[] = {
        {"letters_read_as_zero", "abc", "5000", 0.0, 5000.0},
        {"leading_number_kept", "12.5m", "7e3", 12.5, 7000.0},
        {"minimum_above_maximum_accepted", "900", "100", 900.0, 100.0},
    };
    for (const auto& c : cases) {
        CLayerSetupSettings dialog;
        dialog.Data.LayerNumber = 103;
        ASSERT_TRUE(dialog.Create(nullptr)) << c.name;
        dialog.SetDlgItemText(IDC_MIN_SCALE, QString::fromUtf8(c.minScale));
        dialog.SetDlgItemText(IDC_MAX_SCALE, QString::fromUtf8(c.maxScale));
        // click() runs the OK handler before it returns, so result() and Data can be checked right
        // after it.
        dialog.Button(IDOK)->click();
        EXPECT_EQ(dialog.result(), IDOK) << c.name;
        EXPECT_DOUBLE_EQ(dialog.Data.MinScale, c.expectedMin) << c.name;
        EXPECT_DOUBLE_EQ(dialog.Data.MaxScale, c.expectedMax) << c.name;
    }
}

// Sets SavePath and FileName to different paths, so the test can tell which of the two the dialog
// shows.
class BackgroundLayer : public CImageObj {
public:
    BackgroundLayer()
    {
        Name = "地理院地図";
        Index = 30;
        LayerKind = 99;
        SavePath = "/cache/gsi/";
        FileName = "/cache/gsi/15/1/2_3.png";
        LayerAlias = "地理院地図";
    }
};

TEST(CImageObjDisplaySettings, BackgroundLayerShowsItsCacheFolder)
{
    platform::testing::ScriptedMessageBoxes boxes; // no map-definition file here
    BackgroundLayer layer;
    // The callback must be queued before EditDisplaySettings, which returns only after the dialog
    // closes. The timer fires inside the dialog's own event loop, when it is the active modal
    // widget.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CLayerSetupSettings*>(QApplication::activeModalWidget());
        // qobject_cast gives null both when no modal widget is open and when it is another kind of
        // window. The assertion leaves only the callback, not the test.
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetDlgItemText(IDC_FILE_PATH), QStringLiteral("/cache/gsi/"));
        EXPECT_EQ(dialog->GetDlgItemText(IDC_FILE_LABEL), QStringLiteral("ファイルパス："));
        EXPECT_EQ(dialog->GetDlgItemText(IDC_OBJECT_MIN_LABEL), QStringLiteral("描画制限スケール："));
        // BackgroundLayer never sets this value. The callback leaves the field alone, so the 50
        // checked after OK shows that an untouched field keeps its value.
        EXPECT_EQ(dialog->GetDlgItemText(IDC_MESH_PIXELS), QStringLiteral("50"));
        dialog->SetDlgItemText(IDC_ALIAS, QStringLiteral("背景"));
        dialog->SetDlgItemText(IDC_MAX_SCALE, QStringLiteral("80000"));
        dialog->Button(IDOK)->click();
    });
    // TRUE means the dialog was closed with OK; by then the edited values are already in the
    // layer.
    EXPECT_EQ(layer.EditDisplaySettings(), TRUE);
    EXPECT_EQ(layer.LayerAlias, "背景");
    EXPECT_DOUBLE_EQ(layer.MaxScale, 80000.0);
    EXPECT_EQ(layer.MinMeshPixels, 50);

    // The same layer object is used again, so it still carries the alias 背景 from the first round.
    layer.LayerKind = 30; // a raster file layer shows its file instead
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<CLayerSetupSettings*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->GetDlgItemText(IDC_FILE_PATH), QStringLiteral("/cache/gsi/15/1/2_3.png"));
        // Typed only to be thrown away: after Cancel the call returns FALSE and the alias must
        // still be 背景.
        dialog->SetDlgItemText(IDC_ALIAS, QStringLiteral("ignored"));
        dialog->Button(IDCANCEL)->click();
    });
    EXPECT_EQ(layer.EditDisplaySettings(), FALSE);
    EXPECT_EQ(layer.LayerAlias, "背景");
}

} // namespace
