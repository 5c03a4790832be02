// The movie settings dialog, driven offscreen.
#include "viewer/gps/gpx/tests/gps_test_tools.h"
#include "viewer/gps/movie/map_move.h"
#include "viewer/gps/movie/map_move_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/testing/test_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdlib>

namespace {

// Runs the dialog; `act` runs once it shows, then OK is pressed (until the
// dialog closes or the tries run out).
int RunDialog(CMapMoveDlg& dialog, const std::function<void()>& act, int okPresses = 1)
{
    // Queued before DoModal, which blocks: the zero timer fires only once the dialog's own event
    // loop runs. `act` is captured by copy, and the dialog as context object drops the call if the
    // dialog is destroyed first.
    QTimer::singleShot(0, &dialog, [&dialog, act, okPresses] {
        act();
        // An OK that is refused leaves the dialog visible, so the loop goes on until the presses
        // are used up; one that is accepted ends it.
        for (int i = 0; i < okPresses && dialog.isVisible(); ++i)
            dialog.Button(IDOK)->click();
        // Without this press a dialog that refuses OK would keep DoModal from returning and hang
        // the test. The caller then gets IDCANCEL.
        if (dialog.isVisible())
            dialog.Button(IDCANCEL)->click();
    });
    return dialog.DoModal();
}

void Screenshot(QWidget& widget, const char* name)
{
    // Pictures are written only when the variable names a folder; a failed save is ignored and
    // does not fail the test.
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name);
}

} // namespace

TEST(MapMoveDlg, ValuesTheListsLackAreKeptOrRounded)
{
    CMapMoveDlg dialog;
    // A size of 30 matches no entry, so the list shows index -1, and OK must leave both values at
    // 30 instead of writing an empty choice back.
    dialog.Data.AVIIconWidth = dialog.Data.AVIIconHeight = 30;
    // Unlike the marker size, the frame rate is replaced: 24 is shown as 30 and comes back as 30,
    // while the 25 of the second dialog stays 25.
    dialog.Data.AVIFps = 24;
    dialog.Data.PenStyle = 3;
    dialog.Data.PenWidth = 6;
    int selectedSize = 0;
    QString shownFps;
    bool screenChecked = false, markerChecked = false;
    // The widgets are read into locals while the dialog is open; the checks follow after it has
    // closed and OK has filled Data.
    ASSERT_EQ(RunDialog(dialog,
                        [&] {
                            selectedSize = dialog.ComboBox(CMapMoveDlg::IDC_MARKER_SIZE)->currentIndex();
                            shownFps = dialog.ComboBox(CMapMoveDlg::IDC_FPS)->currentText();
                            screenChecked = dialog.RadioButton(CMapMoveDlg::IDC_VIEW_SCREEN)->isChecked();
                            markerChecked = dialog.RadioButton(CMapMoveDlg::IDC_MOVE_MARKER)->isChecked();
                            Screenshot(dialog, "map_move_dlg.png");
                        }),
              IDOK);
    EXPECT_EQ(selectedSize, -1);
    EXPECT_TRUE(screenChecked);
    EXPECT_TRUE(markerChecked);
    EXPECT_EQ(shownFps, "30");
    EXPECT_EQ(dialog.Data.AVIIconWidth, 30);
    EXPECT_EQ(dialog.Data.AVIIconHeight, 30);
    EXPECT_EQ(dialog.Data.AVIFps, 30);
    EXPECT_EQ(dialog.Data.PenStyle, 3);
    EXPECT_EQ(dialog.Data.PenWidth, 6);

    CMapMoveDlg chosen;
    chosen.Data.AVIFps = 25;
    ASSERT_EQ(RunDialog(chosen,
                        [&] {
                            // One choice sets both sides: "48" must give a width and a height of
                            // 48.
                            chosen.ComboBox(CMapMoveDlg::IDC_MARKER_SIZE)->setCurrentText("48");
                            chosen.Edit(CMapMoveDlg::IDC_SECONDS)->setText("4");
                        }),
              IDOK);
    EXPECT_EQ(chosen.Data.AVIIconWidth, 48);
    EXPECT_EQ(chosen.Data.AVIIconHeight, 48);
    EXPECT_EQ(chosen.Data.AVIFps, 25);
    EXPECT_EQ(chosen.Data.AVISec, 4);
}

TEST(MapMoveDlg, MissingFilesKeepItOpen)
{
    QTemporaryDir dir;
    static const struct {
        const char* name;
        int edit;
        // With 2 RunMovie records to a file, with 1 it plays on the screen; the movie path row
        // therefore needs 2.
        int viewMethod;
        const char* text;
        const char* message;
    } cases[] = {
        {"route", CMapMoveDlg::IDC_ROUTE_PATH, 1, "/missing/route.shp",
         "選択したルート線ファイルがありません、再設定ください。"},
        {"marker", CMapMoveDlg::IDC_MARKER_PATH, 1, "/missing/marker.png",
         "選択したマーカーファイル(BMP/JPG/PNG)がありません、再設定ください。"},
        {"movie_for_mp4", CMapMoveDlg::IDC_MP4_PATH, 2, "a", "保存用ファイル(MP4)がありません、設定ください。"},
    };
    for (const auto& c : cases) {
        // Made anew for each row, so that Texts() starts with this row's message.
        platform::testing::ScriptedMessageBoxes boxes;
        CMapMoveDlg dialog;
        dialog.Data.ViewMethod = c.viewMethod;
        bool stayedOpen = false;
        const int result = RunDialog(dialog, [&] {
            // Must come before the next line: the marker row writes to this same edit, and
            // clearing it afterwards would wipe out the path under test.
            dialog.Edit(CMapMoveDlg::IDC_MARKER_PATH)->clear();
            dialog.Edit(c.edit)->setText(c.text);
            // OK is pressed here and not left to RunDialog, so that visibility is read right after
            // the refusal, before Cancel closes the dialog.
            dialog.Button(IDOK)->click();
            stayedOpen = dialog.isVisible();
        });
        EXPECT_TRUE(stayedOpen) << c.name;
        EXPECT_EQ(result, IDCANCEL) << c.name;
        ASSERT_FALSE(boxes.Texts().isEmpty()) << c.name;
        // Only the first text is compared, because RunDialog presses OK once more and can raise
        // the message again.
        EXPECT_EQ(boxes.Texts().front().toStdString(), c.message) << c.name;
    }
}

TEST(MapMoveDlg, ZoomDisablesRouteAndMarkerControls)
{
    CMapMoveDlg dialog;
    // Each local starts at the opposite of what is expected, so the test also fails if the lambda
    // never runs.
    bool routeEnabled = true, markerEnabled = true, zoomEnabled = false, zoomInChecked = false;
    bool routeBack = false;
    RunDialog(dialog, [&] {
        dialog.RadioButton(CMapMoveDlg::IDC_MOVE_ZOOM)->click();
        routeEnabled = dialog.GetDlgItem(CMapMoveDlg::IDC_ROUTE_PATH)->isEnabled();
        markerEnabled = dialog.GetDlgItem(CMapMoveDlg::IDC_MARKER_SIZE)->isEnabled();
        zoomEnabled = dialog.GetDlgItem(CMapMoveDlg::IDC_ZOOM_MIN)->isEnabled();
        zoomInChecked = dialog.RadioButton(CMapMoveDlg::IDC_ZOOM_IN)->isChecked();
        dialog.RadioButton(CMapMoveDlg::IDC_MOVE_BACKGROUND)->click();
        // Leaving zoom has to undo both sides: the route path is usable again and the zoom limits
        // are not.
        routeBack = dialog.GetDlgItem(CMapMoveDlg::IDC_ROUTE_PATH)->isEnabled()
            && !dialog.GetDlgItem(CMapMoveDlg::IDC_ZOOM_MAX)->isEnabled();
        // Back to zoom before RunDialog presses OK, so that Data ends with MoveMethod 3, the value
        // for which RunMovie calls Zoom.
        dialog.RadioButton(CMapMoveDlg::IDC_MOVE_ZOOM)->click();
    });
    EXPECT_FALSE(routeEnabled);
    EXPECT_FALSE(markerEnabled);
    EXPECT_TRUE(zoomEnabled);
    EXPECT_TRUE(zoomInChecked);
    EXPECT_TRUE(routeBack);
    EXPECT_EQ(dialog.Data.MoveMethod, 3);
}

TEST(MapMoveDlg, ChosenMarkerGivesItsCornerAsTransparentColour)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("marker.png");
    QImage marker(16, 16, QImage::Format_RGB32);
    marker.fill(Qt::white);
    // An 8 by 8 red square, pixels 4 to 11, inside a white 16 by 16 picture: the corner is white
    // and the centre red.
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            marker.setPixelColor(x, y, Qt::red);
    ASSERT_TRUE(marker.save(path));
    // The hook answers in place of a file dialog and refers to the local `path`, so it has to be
    // put back before the test returns. No ASSERT stands in between, as a failing one would return
    // early and leave it set.
    platform::FileDialogHook previous = platform::SetFileDialogHook(
        [&](const platform::FileDialogRequest&) { return std::optional<QString>(path); });
    CMapMoveDlg dialog;
    QImage preview;
    RunDialog(dialog, [&] {
        dialog.Button(CMapMoveDlg::IDC_MARKER_BROWSE)->click();
        preview = dialog.PreviewImage();
    });
    platform::SetFileDialogHook(previous);
    EXPECT_EQ(dialog.Data.IconFileName, path.toStdString());
    EXPECT_EQ(dialog.Data.AVIIconTrColor, RGB(255, 255, 255));
    // White left out: the corner shows the button face, the centre red.
    ASSERT_FALSE(preview.isNull());
    EXPECT_NE(preview.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(Qt::red));
}

TEST(MapMoveDlg, MovieButtonAsksToDeleteAnExistingFileEvenAfterCancel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("old.mp4");
    gpstest::WriteFile(path.toStdString(), "old");
    // An empty optional stands for a cancelled file dialog.
    platform::FileDialogHook previous =
        platform::SetFileDialogHook([](const platform::FileDialogRequest&) { return std::optional<QString>(); });
    platform::testing::ScriptedMessageBoxes boxes {IDYES};
    CMapMoveDlg dialog;
    dialog.Data.MP4FileName = path.toStdString();
    RunDialog(dialog, [&] { dialog.Button(CMapMoveDlg::IDC_MP4_BROWSE)->click(); });
    platform::SetFileDialogHook(previous);
    // Exactly one question: the OK that RunDialog presses afterwards must not ask again.
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts().front().toStdString(), "MP4ファイル存在します。削除しますか。");
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(MapMoveLayer, SettingsAreTakenAfterOkWhateverTheRouteCheckSays)
{
    QTemporaryDir dir;
    const std::string log = dir.filePath("walk.log").toStdString();
    gpstest::WriteFile(log, "");
    CMapMove layer;
    MapMoveSettings settings;
    settings.RoutePath = log;
    settings.MoveMethod = 1;
    settings.AVISec = 3;
    settings.IconFileName = "";
    platform::testing::ScriptedMessageBoxes boxes;
    // Answers the spacing question without a dialog. It is global, so it is put back before the
    // first ASSERT, which could leave the test early.
    RouteSpacingChooser previous = SetRouteSpacingChooser([](const std::string&, const std::string&) { return 2; });
    layer.ApplySettings(settings, nullptr);
    SetRouteSpacingChooser(previous);
    ASSERT_FALSE(boxes.Texts().isEmpty());
    EXPECT_EQ(boxes.Texts().front().toStdString(), "ルートファイルはShp/GPXタイプが必要です。動画作成ができません。");
    EXPECT_EQ(layer.FileName, log);
    EXPECT_EQ(layer.LayerAlias, "walk");
    // The chooser's 2 ends as kind 4 here, one of the two kinds that RunMovie hands to
    // PrepareGeoRoute.
    EXPECT_EQ(layer.RouteKind, 4);
    EXPECT_EQ(layer.AVISec, 3);
    // With 0 RunMovie loads no marker picture, and DrawMarker then returns without drawing.
    EXPECT_EQ(layer.MarkerOn, 0);
}
