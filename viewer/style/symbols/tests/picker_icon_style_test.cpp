/*
 * Tests the symbol picker's four modes, its icon folder handling, the drawing of symbols and the
 * list column that draws through it. A helper class builds folders of icon files with ImageMagick
 * and icotool, and drawing is checked by reading single pixels off a 20 x 20 canvas. The symbol
 * strip is shared by the whole process, so the test that replaces it puts the old one back.
 */
#include "viewer/style/symbols/picker_icon_style.h"

#include "viewer/style/pickers/tests/image_probe.h"
#include "viewer/style/symbols/list_ctrl_point.h"
#include "viewer/style/symbols/symbol_strip.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using image_probe::At;

// A folder of copies of one red 16 x 16 icon (made by ImageMagick and
// icotool), named `names`; "bad" names get a file that is no icon.
class IconFolder {
public:
    // The tools' exit codes are not looked at; the check that the icon exists catches a failure of
    // either. The source icon lies outside `folder`, so it is not counted with the copies.
    explicit IconFolder(const QStringList& names)
    {
        const QString png = dir.filePath("red.png");
        const QString ico = dir.filePath("red.src");
        QProcess::execute("convert", {"-size", "16x16", "xc:red", "PNG32:" + png});
        QProcess::execute("icotool", {"-c", "-o", ico, png});
        EXPECT_TRUE(QFile::exists(ico)) << "ImageMagick and icotool are needed (scripts/setup.sh)";
        folder = dir.filePath("icons");
        QDir().mkpath(folder);
        for (const QString& name : names) {
            if (name.startsWith("bad")) {
                QFile file(folder + "/" + name);
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("not an icon");
            } else {
                QFile::copy(ico, folder + "/" + name);
            }
        }
    }
    // Deletes all the files when the object goes, so it has to live as long as a test reads the
    // folder.
    QTemporaryDir dir;
    QString folder;
};

TEST(CPickerIconStyle, ModesGiveTheirItems)
{
    // Rows hold 8 cells: 68 glyphs need 9 rows and 90 strip cells 12, the last with 2. The markers
    // report 8 as last index although only cells 0 to 7 are valid; in the font and strip modes the
    // last index is the count less one.
    static const struct {
        const char* name;
        int mode;
        int lastIndex;
        int rows;
        int validCells;
    } cases[] = {
        {"markers", 1, 8, 1, 8},
        {"font", 2, 67, 9, 68},
        {"strip", 3, 89, 12, 90},
        {"icons_without_a_folder", 4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        CPickerIconStyle picker;
        picker.SetMode(c.mode);
        EXPECT_EQ(picker.GetLastIndex(), c.lastIndex) << c.name;
        EXPECT_EQ(picker.GetRowCount(), c.rows) << c.name;
        int valid = 0;
        // 12 x 8 = 96 cells cover the largest mode, so cells past its 90 symbols are tried as
        // well.
        for (int row = 0; row < 12; ++row)
            for (int column = 0; column < 8; ++column)
                valid += picker.IsCellValid(column, row) ? 1 : 0;
        EXPECT_EQ(valid, c.validCells) << c.name;
    }
    CPickerIconStyle picker;
    picker.SetMode(3);
    // 93 = 11 * 8 + 5, so the selection is row 11, column 5, a cell past the last symbol. The
    // selection keeps it, and only GetIconIndex() brings it back, to 89 - 1 = 88.
    picker.SetIconIndex(93);
    EXPECT_EQ(picker.GetCurSel(), MakePickerCell(11, 5));
    EXPECT_EQ(picker.GetIconIndex(), 88) << "beyond the last index: the last index - 1";
    picker.SetIconIndex(17);
    EXPECT_EQ(picker.GetIconIndex(), 17);
}

TEST(CPickerIconStyle, IconFolderModes)
{
    // Ten names end in .ico in either case and are counted; x.txt is not. They are given out of
    // order so that sorting shows.
    IconFolder nine({"i.ico", "b.ico", "c.ICO", "a.ico", "e.ico", "f.ico", "g.ico", "h.ico", "d.ico", "bad.ico",
                     "x.txt"});
    CPickerIconStyle picker;
    picker.SetIconFolder(nine.folder);
    picker.SetMode(4);
    EXPECT_EQ(picker.IconGroupCount(), 10) << "the damaged file keeps its slot";
    EXPECT_EQ(picker.GetLastIndex(), 9);
    EXPECT_EQ(picker.GetRowCount(), 2);
    EXPECT_TRUE(picker.IsCellValid(1, 1));
    EXPECT_FALSE(picker.IsCellValid(2, 1)) << "the second row holds two cells";
    // The slot of "bad.ico" (third by name) shows nothing and lists no size.
    const QImage damaged =
        image_probe::Draw(20, 20, [&](QPainter& p) { picker.DrawSymbol(&p, 0, 0, 20, 20, 2); });
    EXPECT_EQ(image_probe::InkIn(damaged, QRect(0, 0, 20, 20)), 0);
    QComboBox sizes;
    picker.FillSizeList(&sizes, 2);
    EXPECT_EQ(sizes.count(), 0);
    picker.FillSizeList(&sizes, 3);
    EXPECT_EQ(sizes.count(), 1) << "c.ICO, after the damaged file";

    IconFolder empty({"x.txt"});
    picker.SetIconFolder(empty.folder);
    picker.SetMode(4);
    // Neither a new folder name nor the mode reloads the icons; LoadIconFolder() does.
    EXPECT_EQ(picker.IconGroupCount(), 10) << "a second SetMode(4) keeps the icons";
    picker.LoadIconFolder(empty.folder);
    EXPECT_EQ(picker.IconGroupCount(), 0);
    EXPECT_EQ(picker.GetLastIndex(), 9) << "no icon file at all: the last index stays";

    // Damaged files alone still count as slots, unlike a folder with no icon file, so the last
    // index is updated here.
    IconFolder broken({"bad1.ico", "bad2.ico"});
    picker.LoadIconFolder(broken.folder);
    EXPECT_EQ(picker.IconGroupCount(), 2);
    EXPECT_EQ(picker.GetLastIndex(), 1);
    EXPECT_EQ(picker.GetRowCount(), 1);

    // Sorting ignores case: c.ICO stands between bad.ico and d.ico.
    const QStringList files = IconFilesOf(nine.folder);
    QStringList names;
    for (const QString& file : files)
        names << QFileInfo(file).fileName();
    EXPECT_EQ(names, (QStringList{"a.ico", "b.ico", "bad.ico", "c.ICO", "d.ico", "e.ico", "f.ico", "g.ico", "h.ico",
                                  "i.ico"}));
}

TEST(CPickerIconStyle, SymbolsAreDrawnCentred)
{
    IconFolder icons({"one.ico"});
    CPickerIconStyle picker;
    picker.LoadIconFolder(icons.folder);
    // Sets the mode anew on each call, so the draws below do not depend on their order.
    const auto draw = [&](int mode, int index) {
        picker.SetMode(mode);
        return image_probe::Draw(20, 20, [&](QPainter& p) { picker.DrawSymbol(&p, 0, 0, 20, 20, index); });
    };
    const QImage circle = draw(1, 0);
    EXPECT_EQ(At(circle, 10, 2), 0x000000u) << "radius 8 about (10, 10)";
    EXPECT_EQ(At(circle, 10, 10), 0xFFFFFFu) << "no fill";
    EXPECT_EQ(image_probe::InkIn(draw(1, 8), QRect(0, 0, 20, 20)), 0) << "no ninth marker";
    const QImage triangle = draw(1, 1);
    // Ink in the middle of the top row and none in the bottom four shows that the triangle points
    // up and stays within its square.
    EXPECT_GT(image_probe::InkIn(triangle, QRect(8, 2, 4, 1)), 0) << "apex up";
    EXPECT_EQ(image_probe::InkIn(triangle, QRect(0, 16, 20, 4)), 0);
    const QImage icon = draw(4, 0);
    // (20 - 16) / 2 = 2, so the icon covers pixels 2 to 17; both corners and one pixel outside are
    // checked.
    EXPECT_EQ(At(icon, 2, 2), 0xFF0000u);
    EXPECT_EQ(At(icon, 17, 17), 0xFF0000u);
    EXPECT_EQ(At(icon, 1, 1), 0xFFFFFFu) << "16 x 16 at (2, 2)";
    EXPECT_EQ(image_probe::InkIn(draw(4, 1), QRect(0, 0, 20, 20)), 0) << "no such icon";

    QImage strip(1440, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    // Cell 5 starts at x = 80, so the black pixel at 83 and the white one at 84 are (3, 4) and (4,
    // 4) within the cell.
    strip.setPixel(5 * 16 + 3, 4, qRgb(0, 0, 0));
    strip.setPixel(5 * 16 + 4, 4, qRgb(255, 255, 255));
    // Only EXPECT checks stand between here and the restoring call, so a failed one does not skip
    // it.
    const QImage saved = ReplaceSymbolStrip(strip);
    const QImage cell = draw(3, 5);
    EXPECT_EQ(At(cell, 2 + 3, 2 + 4), 0x000000u);
    // The one pixel counted is the black one; white cannot be told from the canvas here, so it is
    // checked on the cell itself.
    EXPECT_EQ(image_probe::InkIn(cell, QRect(0, 0, 20, 20)), 1) << "magenta is transparent, white stays white";
    EXPECT_EQ(qAlpha(SymbolStripCell(5).pixel(0, 0)), 0);
    EXPECT_EQ(At(SymbolStripCell(5), 4, 4), 0xFFFFFFu);
    const QImage recoloured = SymbolStripCell(5, RGB(255, 0, 255), RGB(0, 0, 255));
    EXPECT_EQ(qAlpha(recoloured.pixel(3, 4)), 0) << "magenta as foreground makes black transparent";
    EXPECT_EQ(At(recoloured, 4, 4), 0x0000FFu);
    ReplaceSymbolStrip(saved);

    QComboBox sizes;
    picker.SetMode(3);
    picker.FillSizeList(&sizes, 0);
    // Each fill replaces the earlier entries: the count stays 1 after the second and is 0 for
    // markers, which have no sizes.
    ASSERT_EQ(sizes.count(), 1);
    EXPECT_EQ(sizes.itemText(0), QStringLiteral("16x16 24ビット"));
    picker.SetMode(4);
    picker.FillSizeList(&sizes, 0);
    ASSERT_EQ(sizes.count(), 1);
    // The depth between the two parts is left open, as it depends on what the tools wrote.
    EXPECT_TRUE(sizes.itemText(0).startsWith(QStringLiteral("16x16 "))) << sizes.itemText(0).toStdString();
    EXPECT_TRUE(sizes.itemText(0).endsWith(QStringLiteral("bits")));
    picker.SetMode(1);
    picker.FillSizeList(&sizes, 0);
    EXPECT_EQ(sizes.count(), 0);
}

TEST(CListCtrlPoint, SymbolColumnUsesThePicker)
{
    CPickerIconStyle picker;
    picker.SetMode(1);
    CListCtrlPoint list;
    EXPECT_EQ(list.CellOf(3), StyleListCell::Plain);
    // The list is given a pointer to the picker, which is declared first and so is destroyed after
    // the list.
    list.SetDrawer(&picker, 1);
    EXPECT_EQ(list.CellOf(3), StyleListCell::Plain);
    EXPECT_EQ(list.CellOf(4), StyleListCell::Symbol);
    list.setColumnCount(6);
    // The list takes ownership of the item. Column 4 holds "2", the marker that the cell has to
    // draw.
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{"1", "0", "9", "3", "2", "x"}));
    const QImage image = image_probe::Draw(60, 20, [&](QPainter& p) { list.PaintCell(p, QRect(0, 0, 60, 20), 0, 4, false); });
    // The square (marker 2) about the centre of (20, 0)-(50, 18).
    EXPECT_EQ(At(image, 35, 3), 0x000000u);
}

} // namespace
