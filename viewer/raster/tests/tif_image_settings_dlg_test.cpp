// The transparent-colour dialog through the layer's EditStyle, and the
// legend samples of the TIFF layers.
#include "viewer/raster/tif_image_settings_dlg.h"

#include "platform/desktop/button_ids.h"
#include "viewer/canvas/device_context.h"
#include "viewer/raster/tif_image.h"
#include "viewer/raster/tif_image_d5.h"
#include "viewer/raster/tif_image_m10.h"
#include "viewer/raster/tif_image_m2.h"

#include "viewer/raster/tests/raster_test_tools.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `steps` on the dialog EditStyle opens.
int EditWith(CTIFImage& layer, std::function<void(CTifImageSettingsDlg*)> steps)
{
    // The zero timer fires only once events are processed, which here happens inside the modal
    // loop that EditStyle starts, so it must be queued before that call. The steps have to end by
    // pressing a button that closes the dialog, or EditStyle does not return.
    QTimer::singleShot(0, [steps] {
        auto* dialog = qobject_cast<CTifImageSettingsDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        steps(dialog);
    });
    return layer.EditStyle();
}

TEST(CTifImageSettingsDlg, OkTakesTheSwitchAndTheColour)
{
    CTIFImage layer;
    layer.TranslateColor = RGB(10, 20, 30);
    layer.DrawTranslateColor = 0;
    const int result = EditWith(layer, [](CTifImageSettingsDlg* dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("透明色の描画設定"));
        EXPECT_EQ(dialog->IsDlgButtonChecked(CTifImageSettingsDlg::kTranslateCheckId), 0);
        EXPECT_EQ(dialog->ButtonColor(), RGB(10, 20, 30));
        // Replacing ChooseColor lets the click on the colour button get its answer from this
        // function instead of a picker on screen. The inner check proves that the picker starts
        // from the layer's present colour.
        dialog->ChooseColor = [](COLORREF current, QWidget*) -> std::optional<COLORREF> {
            EXPECT_EQ(current, RGB(10, 20, 30));
            return RGB(255, 255, 255);
        };
        static_cast<QPushButton*>(dialog->GetDlgItem(CTifImageSettingsDlg::kColorButtonId))->click();
        dialog->CheckBox(CTifImageSettingsDlg::kTranslateCheckId)->click();
        dialog->Button(IDOK)->click();
    });
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(layer.TranslateColor, RGB(255, 255, 255));
    EXPECT_EQ(layer.DrawTranslateColor, 1);

    // The second round starts from the stored switch, now 1, and presses only OK. A dialog that
    // opened with the box unticked would write 0 back here.
    EXPECT_EQ(EditWith(layer, [](CTifImageSettingsDlg* dialog) { dialog->Button(IDOK)->click(); }), TRUE)
        << "OK without a change";
    EXPECT_EQ(layer.DrawTranslateColor, 1);
}

TEST(CTifImageSettingsDlg, CancelAndACancelledPickerChangeNothing)
{
    CTIFImage layer;
    layer.TranslateColor = RGB(1, 2, 3);
    layer.DrawTranslateColor = 1;
    const int result = EditWith(layer, [](CTifImageSettingsDlg* dialog) {
        EXPECT_EQ(dialog->IsDlgButtonChecked(CTifImageSettingsDlg::kTranslateCheckId), 1);
        // The picker does return a colour and the box is toggled, so the dialog holds two changes
        // when Cancel is pressed. Both must stay out of the layer.
        dialog->ChooseColor = [](COLORREF, QWidget*) { return std::optional<COLORREF>(RGB(9, 9, 9)); };
        static_cast<QPushButton*>(dialog->GetDlgItem(CTifImageSettingsDlg::kColorButtonId))->click();
        dialog->CheckBox(CTifImageSettingsDlg::kTranslateCheckId)->click();
        dialog->Button(IDCANCEL)->click();
    });
    EXPECT_EQ(result, FALSE);
    EXPECT_EQ(layer.TranslateColor, RGB(1, 2, 3));
    EXPECT_EQ(layer.DrawTranslateColor, 1);

    // An empty optional stands for a cancelled picker. The dialog itself is then accepted, so this
    // checks that OK writes back the old colour and not a default one.
    EditWith(layer, [](CTifImageSettingsDlg* dialog) {
        dialog->ChooseColor = [](COLORREF, QWidget*) { return std::optional<COLORREF>(); };
        static_cast<QPushButton*>(dialog->GetDlgItem(CTifImageSettingsDlg::kColorButtonId))->click();
        dialog->Button(IDOK)->click();
    });
    EXPECT_EQ(layer.TranslateColor, RGB(1, 2, 3)) << "the picker was cancelled";
}

// The bounding box of the dark pixels of a legend sample drawn at `rect`.
QRect SampleBox(CTIFImage& layer, const RECT& rect, double factor)
{
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner scope ends the device context before the pixels are read, so no painter is
        // still active on the image.
        DeviceContext dc(&image);
        layer.ScreenScale = factor;
        layer.DrawLegendSymbol(&dc, rect);
        dc.EndPainting();
    }
    // A null QRect united with another gives the other, so the box grows from the first dark
    // pixel. With no dark pixel it stays empty, which the caller treats as a failure.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                box |= QRect(x, y, 1, 1);
    return box;
}

TEST(TiffLegend, SampleTextFollowsTheRectangleAndTheScreenFactor)
{
    CTIFImage layer;
    static const struct {
        const char* name;
        RECT rect;
        double factor;
    } cases[] = {
        {"normal_screen", {40, 10, 56, 26}, 1.0},
        {"double_density", {80, 30, 112, 62}, 2.0},
    };
    for (const auto& row : cases) {
        const QRect box = SampleBox(layer, row.rect, row.factor);
        ASSERT_FALSE(box.isEmpty()) << row.name;
        // The text is expected 2 units left of the rectangle and 4 below its top, both multiplied
        // by the screen factor. The first row gives (38, 14), the second (76, 38).
        const double x = row.rect.left - 2 * row.factor;
        const double y = row.rect.top + 4 * row.factor;
        EXPECT_GE(box.left(), x - 1) << row.name;
        EXPECT_LE(box.left(), x + 3) << row.name;
        EXPECT_GE(box.top(), y - 1) << row.name;
        EXPECT_LE(box.top(), y + 5) << row.name;
        // The limit is the same for both rows: the factor moves the text but must not enlarge it.
        EXPECT_LE(box.height(), 12) << row.name << ": a 10-pixel font";
    }

    // The text depends on the class and on its constructor argument: CTIFImageM10 gives TM100 for
    // 1 and TM10 for 2.
    CTIFImageM2 mesh(25);
    CTIFImageD5 five(1);
    CTIFImageM10 coarse(1);
    CTIFImageM10 fine(2);
    EXPECT_EQ(layer.LegendText(), "TIF");
    EXPECT_EQ(mesh.LegendText(), "TM25");
    EXPECT_EQ(five.LegendText(), "TD5");
    EXPECT_EQ(coarse.LegendText(), "TM100");
    EXPECT_EQ(fine.LegendText(), "TM10");
}

} // namespace
