/*
 * Drives the point symbol dialog and its pages through their real widgets and checks the fields
 * they leave behind. EditPointStyle runs modally, so its tests queue their input with RunDialog
 * before the call and compare style and symbol once it has returned. The page tests fill a page's
 * public fields, call Create with a null parent, and then read lists, combos or rendered samples.
 * The icon tests write their icon files into a temporary folder with external programs, which
 * therefore have to be installed.
 */
#include "viewer/style/symbols/point_style.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/tab_control.h"
#include "viewer/style/dialogs/style_editing.h"
#include "viewer/style/pickers/color_button.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/symbol_list_view.h"
#include "viewer/style/pickers/tests/image_probe.h"
#include "viewer/style/symbols/icon_layer_dlg.h"
#include "viewer/style/symbols/point_font_dlg.h"
#include "viewer/style/symbols/point_maker_dlg.h"
#include "viewer/style/symbols/point_res_dlg.h"
#include "viewer/style/symbols/point_style_templates.h"
#include "viewer/style/symbols/symbol_strip.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using image_probe::At;

// A bitmap point that also carries marker and icon values, so a test can see whether a page that
// was not accepted leaves its fields alone. PointType is one more than the tab index: type 3 opens
// tab 2, and OK on tab 0 gives type 1.
struct LayerSymbol {
    VectorStyle style = PointLayerStyle();
    PointStyle symbol;
    LayerSymbol()
    {
        symbol.PointType = 3;
        symbol.BitmapPointID = 17;
        style.FrontColor = RGB(1, 2, 3);
        style.BrushBKColor = RGB(4, 5, 6);
        symbol.MarkerPointID = 3;
        symbol.MarkerSize = 9;
        symbol.IconFileName = "/nowhere/none.ico";
    }
};

// Has to be called before the modal call. The zero-delay timer fires only once an event loop runs,
// here the dialog's own, and by then the dialog is the active modal widget. act must end with OK
// or Cancel, or the modal call does not return. The lambda keeps its own copy of act, since the
// reference is gone by then.
void RunDialog(const std::function<void(CPointStyle&)>& act)
{
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<CPointStyle*>(QApplication::activeModalWidget());
        // A fatal check leaves just this lambda, so act is not run on a null dialog.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// The page that is current at OK decides what is written. One Down key on the marker page turns
// MarkerPointID 3 into 4 and PointType becomes 1, while the row moved away from 17 on the bitmap
// page is dropped.
TEST(EditPointStyle, OkOnTheMarkerTabMakesAMarkerLayer)
{
    LayerSymbol layer;
    const LayerSymbol before = layer;
    RunDialog([](CPointStyle& dialog) {
        EXPECT_EQ(dialog.CurrentTab, 2) << "opens on the bitmap page";
        EXPECT_EQ(dialog.Tab(IDC_POINT_TAB)->GetCurSel(), 2);
        EXPECT_TRUE(dialog.BitmapPage()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.MarkerPage()->isVisibleTo(&dialog));
        auto* list = qobject_cast<SymbolListView*>(dialog.BitmapPage()->GetDlgItem(IDC_RES_LIST));
        EXPECT_EQ(list->currentRow(), 17);
        QTest::keyClick(list, Qt::Key_Down); // changed on the bitmap page, then dropped
        dialog.ChooseTab(0);
        QTest::keyClick(qobject_cast<SymbolListView*>(dialog.MarkerPage()->GetDlgItem(IDC_MAKER_LIST)), Qt::Key_Down);
        dialog.Button(IDOK)->click();
    });
    EXPECT_TRUE(EditPointStyle(nullptr, layer.style, layer.symbol));
    EXPECT_EQ(layer.symbol.PointType, 1);
    EXPECT_EQ(layer.symbol.MarkerPointID, 4);
    EXPECT_EQ(layer.symbol.BitmapPointID, 17) << "the bitmap fields stay";
    EXPECT_EQ(layer.style.FrontColor, before.style.FrontColor);
    EXPECT_EQ(layer.style.BrushBKColor, before.style.BrushBKColor);
    // The old symbol with just the two expected changes, so that the comparison also notices a
    // side effect on the remaining fields.
    PointStyle expected = before.symbol;
    expected.PointType = 1;
    expected.MarkerPointID = 4;
    EXPECT_EQ(layer.symbol, expected);
}

// Both pages hold edits when Cancel is pressed: a line colour on the marker page and a size on the
// font page. Neither may reach the caller's style or symbol.
TEST(EditPointStyle, CancelAfterSeveralTabsChangesNothing)
{
    LayerSymbol layer;
    const LayerSymbol before = layer;
    RunDialog([](CPointStyle& dialog) {
        dialog.ChooseTab(0);
        qobject_cast<CColorButton*>(dialog.MarkerPage()->GetDlgItem(IDC_MAKER_LINE_COLOR))->Choose(RGB(9, 9, 9));
        dialog.ChooseTab(1);
        // Qt sends activated for a user's choice, not when code sets the index, so the test emits
        // it itself.
        emit dialog.FontPage()->ComboBox(IDC_FONT_SIZE)->activated(3);
        dialog.Button(IDCANCEL)->click();
    });
    EXPECT_FALSE(EditPointStyle(nullptr, layer.style, layer.symbol));
    EXPECT_EQ(layer.style, before.style);
    EXPECT_EQ(layer.symbol, before.symbol);
}

// Size and angle come back in the layer style, not in the symbol. Size 28 becomes lfHeight -28,
// the negative sign meaning character height, and angle 90 becomes Align 90.
TEST(EditPointStyle, GlyphFieldsGoBackAsAFont)
{
    LayerSymbol layer;
    layer.symbol.PointType = 2;
    RunDialog([](CPointStyle& dialog) {
        CPointFontDlg& page = *dialog.FontPage();
        EXPECT_EQ(page.Size, 16);
        QComboBox* sizes = page.ComboBox(IDC_FONT_SIZE);
        emit sizes->activated(sizes->findText("28"));
        QComboBox* angles = page.ComboBox(IDC_FONT_ANGLE);
        EXPECT_EQ(angles->count(), 37);
        emit angles->activated(angles->findText("90"));
        dialog.Button(IDOK)->click();
    });
    EXPECT_TRUE(EditPointStyle(nullptr, layer.style, layer.symbol));
    EXPECT_EQ(layer.symbol.PointType, 2);
    EXPECT_EQ(layer.style.Font.lfHeight, -28);
    EXPECT_EQ(layer.style.Align, 90);
    EXPECT_EQ(layer.style.Font.lfFaceName, "zqMapFont");
    EXPECT_EQ(layer.symbol.GlyphPointID, 64);
}

// The map symbol font lists 68 named glyphs with labels counted from 1, and the other face 223
// generic ones counted from 0. Changing the face refills the list and puts the chosen glyph, 30
// here, back to 0.
TEST(CPointFontDlg, GlyphListFollowsTheFont)
{
    CPointFontDlg page;
    page.Create(nullptr);
    EXPECT_EQ(page.FaceName, QStringLiteral("zqMapFont")) << "an empty face is the map symbol font";
    auto* list = qobject_cast<SymbolListView*>(page.GetDlgItem(IDC_FONT_GLYPHS));
    ASSERT_EQ(list->count(), 68);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1 県庁 "));
    EXPECT_EQ(list->item(67)->text(), QStringLiteral("68 黒菱形 "));
    page.GlyphPointID = 30;
    QComboBox* faces = page.ComboBox(IDC_FONT_NAME);
    // Added by hand, so the test does not depend on the fonts installed. addItem appends, which
    // makes count() - 1 its index.
    faces->addItem("OtherSymbols");
    emit faces->activated(faces->count() - 1);
    EXPECT_EQ(list->count(), 223);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("0 Item "));
    EXPECT_EQ(list->item(222)->text(), QStringLiteral("222 Item "));
    EXPECT_EQ(page.GlyphPointID, 0);
}

// Around (50, 30) with size 16, angle 0 puts the corner 8 left and 8 up. Angle 90 puts it 9 left
// and 7 down, so the two cases are not mirror images.
TEST(CPointFontDlg, SampleCornerFollowsTheAngle)
{
    EXPECT_EQ(GlyphSampleCorner(50, 30, 16, 0), QPoint(42, 22));
    EXPECT_EQ(GlyphSampleCorner(50, 30, 16, 90), QPoint(41, 37));
}

// A stored size need not be among the combo's choices. With 13 the combo shows no selection, yet
// the sample is still drawn at that size.
TEST(CPointMakerDlg, SizeOutsideTheListStillDraws)
{
    CPointMakerDlg page;
    page.MarkerSize = 13;
    page.MarkerPointID = 2; // square
    page.Create(nullptr);
    EXPECT_EQ(page.ComboBox(IDC_MAKER_SIZE)->currentIndex(), -1);
    const QImage sample = page.Sample()->Render();
    const QPoint centre(sample.width() / 2, sample.height() / 2);
    // The mask drops the alpha byte, because the probed pixels are compared as plain RGB.
    const QRgb face = page.Sample()->palette().color(QPalette::Button).rgb() & 0xFFFFFF;
    EXPECT_EQ(At(sample, centre.x(), centre.y()), 0xFFFFFFu) << "white fill";
    EXPECT_EQ(At(sample, centre.x() + 8, centre.y()), 0xFFFFFFu) << "a radius of 13 reaches past 8";
    // With the probe at 8 this brackets the square's edge: 8 pixels from the centre is still fill,
    // 12 is already background.
    EXPECT_EQ(At(sample, centre.x() + 12, centre.y()), face);

    auto* list = qobject_cast<SymbolListView*>(page.GetDlgItem(IDC_MAKER_LIST));
    ASSERT_EQ(list->count(), 8);
    EXPECT_EQ(list->item(7)->text(), QStringLiteral("8 ×型 "));
    list->setCurrentRow(7);
    // Eight items do not fill one column of 13, so Right has no column to go to. Down on the last
    // row stays there too and does not wrap round.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(list->currentRow(), 7) << "a column holds 13";
    EXPECT_EQ(page.MarkerPointID, 7);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(page.MarkerPointID, 7) << "the last item";
}

// Magenta is the strip's see-through colour. Chosen as the front colour it makes the symbol's own
// pixels vanish, and the centre turns from black to the button face.
TEST(CPointResDlg, MagentaForegroundIsTransparent)
{
    QImage strip(1440, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    // Symbol 4 covers x 64 to 79. The black line in its row 8 crosses the middle of the sample,
    // where the test probes.
    for (int x = 0; x < 16; ++x)
        strip.setPixel(4 * 16 + x, 8, qRgb(0, 0, 0));
    // The strip is shared by whatever draws bitmap symbols, so the former one is put back at the
    // end. Keep to EXPECT checks in between: a fatal one would return before that.
    const QImage saved = ReplaceSymbolStrip(strip);
    CPointResDlg page;
    page.BitmapPointID = 4;
    page.Create(nullptr);
    EXPECT_EQ(page.ComboBox(IDC_RES_NAME)->currentText(), QStringLiteral("IDB_BM16P256C"));
    EXPECT_FALSE(page.ComboBox(IDC_RES_NAME)->isEnabled());
    const QImage black = page.Sample()->Render();
    const QPoint centre(black.width() / 2, black.height() / 2);
    EXPECT_EQ(At(black, centre.x(), centre.y()), 0x000000u);
    qobject_cast<CColorButton*>(page.GetDlgItem(IDC_RES_FRONT_COLOR))->Choose(RGB(255, 0, 255));
    EXPECT_EQ(page.FrontColor, RGB(255, 0, 255));
    const QImage clear = page.Sample()->Render();
    EXPECT_EQ(At(clear, centre.x(), centre.y()), page.Sample()->palette().color(QPalette::Button).rgb() & 0xFFFFFF);
    ReplaceSymbolStrip(saved);
}

// Icon files made by ImageMagick and icotool.
class IconFiles : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so each one starts with an empty folder that is
    // removed afterwards.
    QTemporaryDir dir;
    // Packs one image per entry of sizes, in that order, into an icon file and returns its full
    // path. A subfolder in name must exist already.
    QString Make(const QString& name, const QStringList& sizes)
    {
        QStringList arguments = {"-c", "-o", dir.filePath(name)};
        for (const QString& size : sizes) {
            // The PNG files go into dir itself, not into name's subfolder, so a listing of that
            // subfolder does not meet them.
            const QString png = dir.filePath(size + ".png");
            QProcess::execute("convert", {"-size", size + "x" + size, "xc:red", "-fill", "blue", "-draw",
                                          "point 0,0", "PNG32:" + png});
            arguments << "--bit-depth=32" << png;
        }
        // Not an ASSERT, because gtest's fatal checks need a function that returns void.
        EXPECT_EQ(QProcess::execute("icotool", arguments), 0) << "icotool is needed (scripts/setup.sh)";
        return dir.filePath(name);
    }
};

// The fields are set before Create, which picks the file and image from them. IconFileIndex starts
// at 0 whichever file is stored, so another value later was worked out by the page.
std::unique_ptr<CIconLayerDlg> OpenIconPage(const QString& path, const QString& file, int pointId)
{
    auto page = std::make_unique<CIconLayerDlg>();
    page->IconPath = path;
    page->IconFileName = file;
    page->IconFileIndex = 0;
    page->IconPointID = pointId;
    page->Create(nullptr);
    return page;
}

SymbolListView* IconList(CIconLayerDlg& page)
{
    return qobject_cast<SymbolListView*>(page.GetDlgItem(IDC_ICON_LIST));
}

// The damaged b.ico is left out of the list, so rows and files no longer line up: c.ico is row 1
// but the third file. Apply must still give back its path.
TEST_F(IconFiles, FolderListsTheFilesThatLoad)
{
    QDir().mkpath(dir.filePath("icons"));
    const QString a = Make("icons/a.ico", {"16"});
    QFile bad(dir.filePath("icons/b.ico"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("damaged");
    bad.close();
    const QString c = Make("icons/c.ico", {"16", "32"});
    auto page = OpenIconPage(dir.filePath("icons"), c, 1);
    ASSERT_EQ(IconList(*page)->count(), 2);
    EXPECT_EQ(IconList(*page)->item(1)->text(), QStringLiteral("c.ico"));
    EXPECT_EQ(page->IconFileIndex, 1) << "the stored file";
    EXPECT_EQ(page->CurrentGroup, 1);
    EXPECT_EQ(page->ComboBox(IDC_ICON_SIZES)->currentIndex(), 1) << "the stored image";
    EXPECT_EQ(page->ComboBox(IDC_ICON_SIZES)->currentText(), QStringLiteral("32x32 32ビット"));

    // The leading digits count: "12ab" gives 12, and "ab" gives 0.
    page->SetDlgItemText(IDC_ICON_OFFSET_X, "12ab");
    page->SetDlgItemText(IDC_ICON_OFFSET_Y, "ab");
    page->Apply();
    EXPECT_EQ(page->IconFileName, c) << "the second item is the third file";
    EXPECT_EQ(page->IconPath, dir.filePath("icons"));
    EXPECT_EQ(page->IconPointID, 1);
    EXPECT_EQ(page->IconOffsetX, 12);
    EXPECT_EQ(page->IconOffsetY, 0);

    // One image: choosing it changes nothing.
    QTest::mouseClick(IconList(*page)->viewport(), Qt::LeftButton, {},
                      IconList(*page)->visualItemRect(IconList(*page)->item(0)).center());
    EXPECT_EQ(page->CurrentGroup, 0);
    EXPECT_EQ(page->ComboBox(IDC_ICON_SIZES)->count(), 1);
    page->Groups[0]->Current = 0;
    emit page->ComboBox(IDC_ICON_SIZES)->activated(0);
    EXPECT_EQ(page->Groups[0]->Current, 0);
    page->Apply();
    EXPECT_EQ(page->IconFileName, a);

    // The choice of a.ico must not survive the move to a folder without icons.
    QDir().mkpath(dir.filePath("empty"));
    page->BrowseTo(dir.filePath("empty"));
    EXPECT_EQ(IconList(*page)->count(), 0);
    EXPECT_FALSE(page->ComboBox(IDC_ICON_SIZES)->isEnabled());
    page->Apply();
    EXPECT_EQ(page->IconPointID, -1) << "nothing chosen";
}

// With an empty IconPath the stored file is the list's one entry, and the path stays empty after
// Apply. The third size gives image 2, counted from 0. With no file either, Apply turns the stored
// image 0 into -1.
TEST_F(IconFiles, SingleFileAndNothingStored)
{
    const QString one = Make("one.ico", {"16", "32", "48"});
    auto page = OpenIconPage("", one, 0);
    EXPECT_EQ(IconList(*page)->count(), 1);
    EXPECT_EQ(page->GetDlgItemText(IDC_ICON_PATH), one);
    emit page->ComboBox(IDC_ICON_SIZES)->activated(2);
    page->Apply();
    EXPECT_EQ(page->IconFileName, one);
    EXPECT_EQ(page->IconPath, QString());
    EXPECT_EQ(page->IconPointID, 2);

    auto empty = OpenIconPage("", "", 0);
    EXPECT_EQ(empty->CurrentGroup, -1);
    empty->Apply();
    EXPECT_EQ(empty->IconPointID, -1);
}

// A module's rows are its icon groups, so two positions are kept: the group and the image inside
// it. Choosing the second image changes the image from 0 to 1 and leaves the group at 1.
TEST(CIconLayerDlg, ProgramFileKeepsGroupAndImagePositions)
{
    QTemporaryDir dir;
    const QString dll = dir.filePath("icons.dll");
    ASSERT_EQ(QProcess::execute("python3", {QStringLiteral(TEST_DATA_DIR "/make_icon_module.py"), dll}), 0);
    auto page = std::make_unique<CIconLayerDlg>();
    page->IconFileName = dll;
    page->IconGroupIndex = 1;
    page->IconPointID = 0;
    page->Create(nullptr);
    // Fatal, since item(1) and Groups[1] are used below.
    ASSERT_EQ(IconList(*page.get())->count(), 2);
    EXPECT_EQ(IconList(*page.get())->item(1)->text(), QStringLiteral("Item 1"));
    EXPECT_EQ(page->CurrentGroup, 1) << "the stored group";
    EXPECT_EQ(page->Groups[1]->Current, 0) << "the stored image of that group";
    emit page->ComboBox(IDC_ICON_SIZES)->activated(1);
    page->Apply();
    EXPECT_EQ(page->IconGroupIndex, 1);
    EXPECT_EQ(page->IconPointID, 1) << "an image position the layer can draw, not the resource id 2";
    EXPECT_EQ(page->IconFileName, dll);
    EXPECT_TRUE(page->IconPath.isEmpty());
}

} // namespace
