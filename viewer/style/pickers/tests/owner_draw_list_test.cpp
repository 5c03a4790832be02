/*
 * These tests check which kind of sample a style list assigns to each column, and then what it
 * paints there. The first group asks CellOf for the column kinds, which follow the drawer and mode
 * for polylines and polygons and the header labels for text. The second group fills a list, paints
 * one cell into an image and probes single pixels or counts ink. Fill and PaintCell carry the
 * shared set-up, so a test states just its rows and the pixels it expects.
 */
#include "viewer/style/pickers/list_ctrl_polyline.h"
#include "viewer/style/pickers/list_ctrl_polygon.h"
#include "viewer/style/pickers/list_ctrl_text.h"

#include "image_probe.h"
#include "viewer/style/pickers/picker_fill_style.h"
#include "viewer/style/pickers/picker_line_style.h"
#include "viewer/style/pickers/picker_line_width.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using image_probe::At;
using Cell = StyleListCell;

void Fill(COwnerDrawStyleList& list, const QStringList& headers, const std::vector<QStringList>& rows)
{
    list.setColumnCount(headers.size());
    list.setHeaderLabels(headers);
    for (const QStringList& row : rows)
        list.addTopLevelItem(new QTreeWidgetItem(row));
}

// CellOf is asked about bare indexes, so the mode tests can use lists that were given no columns
// or rows: the kinds there come from the drawer and mode alone.
std::vector<Cell> Columns(const COwnerDrawStyleList& list, int count)
{
    std::vector<Cell> cells;
    for (int i = 0; i < count; ++i)
        cells.push_back(list.CellOf(i));
    return cells;
}

TEST(CListCtrlPolyline, ModeGivesTheSampleColumns)
{
    CPickerLineStyle picker;
    CListCtrlPolyline list;
    const std::vector<Cell> plain(9, Cell::Plain);
    EXPECT_EQ(Columns(list, 9), plain) << "without a drawer every cell is text";
    list.SetDrawer(&picker, 0);
    EXPECT_EQ(Columns(list, 9), (std::vector<Cell>{Cell::Plain, Cell::Plain, Cell::Plain, Cell::LineStyle,
                                                  Cell::LineWidth, Cell::Colour, Cell::LineWidth, Cell::Colour,
                                                  Cell::Plain}));
    // Mode 1 has one more plain column in front, so each sample moves right by one: the line style
    // goes from column 3 to 4 and the last colour from 7 to 8.
    list.SetDrawer(&picker, 1);
    EXPECT_EQ(Columns(list, 9), (std::vector<Cell>{Cell::Plain, Cell::Plain, Cell::Plain, Cell::Plain,
                                                  Cell::LineStyle, Cell::LineWidth, Cell::Colour, Cell::LineWidth,
                                                  Cell::Colour}));
    // Column 4 is a line style in mode 1 but a line width in mode 0, so this value tells the two
    // layouts apart.
    list.SetDrawer(&picker, 2);
    EXPECT_EQ(list.CellOf(4), Cell::LineStyle) << "other modes keep the columns";
}

TEST(CListCtrlPolygon, ModeGivesTheSampleColumns)
{
    CPickerFillStyle picker;
    CListCtrlPolygon list;
    EXPECT_EQ(Columns(list, 6), std::vector<Cell>(6, Cell::Plain));
    list.SetDrawer(&picker, 0);
    EXPECT_EQ(Columns(list, 6),
              (std::vector<Cell>{Cell::Plain, Cell::Plain, Cell::Plain, Cell::FillStyle, Cell::Colour, Cell::Plain}));
    list.SetDrawer(&picker, 1);
    EXPECT_EQ(Columns(list, 6),
              (std::vector<Cell>{Cell::Plain, Cell::Plain, Cell::Plain, Cell::Plain, Cell::FillStyle, Cell::Colour}));
}

TEST(CListCtrlText, ColourColumnsGoByTheirHeader)
{
    static const struct {
        const char* name;
        QStringList headers;
        std::vector<Cell> cells;
    } cases[] = {
        {"lower_case", {"No", "Name", "tcolor", "tbkcolor"}, {Cell::Plain, Cell::Plain, Cell::Colour, Cell::Colour}},
        {"any_case", {"No", "TColor", "Name", "TBKCOLOR"}, {Cell::Plain, Cell::Colour, Cell::Plain, Cell::Colour}},
        {"never_the_first_column", {"tcolor", "Name", "x", "y"}, {Cell::Plain, Cell::Plain, Cell::Plain, Cell::Plain}},
        {"last_of_a_name_counts", {"No", "tcolor", "tcolor", "Name"}, {Cell::Plain, Cell::Plain, Cell::Colour, Cell::Plain}},
        {"other_names", {"No", "Color", "BKColor", "Name"}, {Cell::Plain, Cell::Plain, Cell::Plain, Cell::Plain}},
    };
    // A fresh list for each case keeps the colour columns found for one set of headers from
    // carrying over into the next.
    for (const auto& c : cases) {
        CListCtrlText list;
        Fill(list, c.headers, {});
        EXPECT_EQ(Columns(list, 4), c.cells) << c.name;
    }
}

// The cell is painted at the origin, so the pixel positions probed below count from the cell's own
// top left corner.
QImage PaintCell(const COwnerDrawStyleList& list, int row, int column, bool selected, QSize size = {80, 16})
{
    return image_probe::Draw(size.width(), size.height(), [&](QPainter& p) {
        list.PaintCell(p, QRect(QPoint(0, 0), size), row, column, selected);
    });
}

TEST(COwnerDrawStyleList, CellsPaintTheirKind)
{
    CPickerLineStyle lines;
    CPickerLineWidth widths;
    CListCtrlPolyline list;
    // Mode 0 makes column 3 a line style, 4 and 6 line widths, 5 and 7 colours. The first row's
    // "9" is therefore the road style and its "4" a width of 4 pixels.
    list.SetDrawer(&lines, 0);
    list.SetWidthDrawer(&widths);
    Fill(list, {"No", "Value", "Count", "Style", "Width", "Colour", "BWidth", "BColour"},
         {{"1", "a", "3", "9", "4", "0x0000ff", "2", "zz"}, {"2", "b", "1", "0", "1", "0xff00ff", "1", "0x00ff00"}});

    const QImage colour = PaintCell(list, 0, 5, false);
    // A COLORREF keeps red in its low byte, so 0x0000ff reads back as 0xFF0000. The probe sits
    // near the bottom right corner, away from the text.
    EXPECT_EQ(At(colour, 75, 14), 0xFF0000u) << "COLORREF 0x0000ff is red, over the whole cell";
    // The inverse of 0xFF0000 is 0x00FFFF. The whole cell is counted because the place of the
    // glyphs depends on the font.
    int inverse = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 80; ++x)
            inverse += At(colour, x, y) == 0x00FFFFu;
    EXPECT_GT(inverse, 0) << "text in the inverse colour";

    const QImage notHex = PaintCell(list, 0, 7, false);
    EXPECT_EQ(At(notHex, 75, 14), 0x000000u) << "not hexadecimal: black";
    // The last argument of InkIn is the background, so on a black cell it counts the pixels that
    // are not black.
    EXPECT_GT(image_probe::InkIn(notHex, notHex.rect(), 0x000000), 0) << "with white text";

    const QImage road = PaintCell(list, 0, 3, false);
    // In a cell 80 wide the sample spans about x 20 to 70, so x 50 hits the road and x 72 shows
    // the row's background.
    EXPECT_EQ(At(road, 50, 6), 0xFFFF00u) << "the road sample in (left + 20, right - 10)";
    EXPECT_EQ(At(road, 72, 6), 0xF0F0F0u) << "the first row is grey";

    const QImage width = PaintCell(list, 0, 4, false);
    EXPECT_EQ(At(width, 40, 4), 0x000000u) << "a 4-pixel line";

    const QImage secondRow = PaintCell(list, 1, 1, false);
    EXPECT_EQ(At(secondRow, 79, 15), list.palette().color(QPalette::Base).rgb() & 0xFFFFFFu);

    const QImage selected = PaintCell(list, 1, 1, true);
    // The palette colour carries an alpha byte, which is masked off to match the 24-bit values
    // that At is compared with.
    const QRgb highlight = list.palette().color(QPalette::Highlight).rgb() & 0xFFFFFF;
    EXPECT_EQ(At(selected, 79, 15), highlight);
    int textPixels = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 20; ++x)
            textPixels += qGray(selected.pixel(x, y)) < 50; // window text is black
    EXPECT_GT(textPixels, 0) << "selected rows keep the window-text colour";
}

TEST(CListCtrlPolygon, FillCellShowsTheSample)
{
    CPickerFillStyle fills;
    CListCtrlPolygon list;
    list.SetDrawer(&fills, 1);
    Fill(list, {"No", "Low", "High", "Count", "Fill", "Colour"}, {{"1", "0", "10", "4", "0", "0x00ff00"}});
    const QImage fill = PaintCell(list, 0, 4, false);
    EXPECT_EQ(At(fill, 50, 8), 0xD2FFFFu) << "the solid sample";
    EXPECT_EQ(At(fill, 20, 8), 0x000000u) << "outlined from left + 20";
    const QImage text = PaintCell(list, 0, 3, false);
    // A sample would reach past x 40, while the single digit ends before it, so the right half
    // must hold nothing but the grey of the first row.
    EXPECT_EQ(image_probe::InkIn(text, QRect(40, 0, 40, 16), 0xF0F0F0), 0) << "a plain cell is only its text";
}

} // namespace
