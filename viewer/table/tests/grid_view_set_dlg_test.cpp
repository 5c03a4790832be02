/*
 * Checks the settings dialog without opening a system dialog: what it shows at the start, what
 * Cancel brings back and what OK takes over. Each test builds a DialogFixture, which owns the
 * font, printer and widths that the dialog points to, then works the controls by id and compares
 * both the shown text and the caller's data.
 */
#include "viewer/table/grid_view_set_dlg.h"

#include "viewer/dialogs/print.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using Dlg = CGridViewSetDlg;

// A dialog filled as a caller would fill it. Font, printer and widths are declared before the
// dialog, so they are destroyed after it and its pointers stay valid.
struct DialogFixture {
    DialogFixture(int fontHeight = -12, int dpi = 96, short orientation = 2)
    {
        font.lfFaceName = "MS UI Gothic";
        font.lfHeight = fontHeight;
        printer.DeviceName = "Office";
        printer.Orientation = orientation;
        // Four different margins, so that a mix-up of two sides would show in the expected texts.
        printer.MarginLeft = 1000;
        printer.MarginTop = 1500;
        printer.MarginRight = 2000;
        printer.MarginBottom = 2550;
        dialog.Font = &font;
        dialog.RowHeight = 25;
        dialog.FieldCount = 3;
        dialog.FieldNames = {"FID", "NAME", "CODE"};
        dialog.ColumnWidths = &widths;
        dialog.PrintFooter = 4;
        dialog.PrintHeader = 2;
        dialog.TitleChoice = 1;
        dialog.StartPageNo = 3;
        dialog.Printer = &printer;
        dialog.ScreenDpi = dpi;
        // Replaces the system font dialog, which would wait for a user. It confirms at once with a
        // fixed font.
        dialog.ChooseFont = [](LOGFONT& f) {
            f.lfFaceName = "IPAGothic";
            f.lfHeight = -20;
            return true;
        };
        dialog.PageSetup = [](CPrint& p) {
            p.MarginLeft = 500;
            p.Orientation = 1;
            p.DeviceName = "Other";
        };
        // Comes last because the controls are filled from the members set above.
        dialog.Create(nullptr);
    }
    QString Text(int id) const { return dialog.GetDlgItemText(id); }
    QTreeWidget* List() const { return dialog.ListView(Dlg::kWidthListId); }

    LOGFONT font;
    CPrint printer;
    std::vector<int> widths {40, 80, 120};
    CGridViewSetDlg dialog;
};

TEST(CGridViewSetDlg, ShowsTheTableSettings)
{
    // The size follows from height * -72 / dpi: 12 * 72 / 96 = 9, 16 * 72 / 96 = 12 and 12 * 72 /
    // 144 = 6. One-digit sizes carry a leading blank from the two-character format.
    static const struct {
        const char* name;
        int height;
        int dpi;
        short orientation;
        const char* size;
        const char* orientationText;
    } cases[] = {
        {"twelve_pixels_at_96_dpi", -12, 96, 2, " 9", "横"},
        {"sixteen_pixels_at_96_dpi", -16, 96, 1, "12", "縦"},
        {"twelve_pixels_at_144_dpi", -12, 144, 2, " 6", "横"},
    };
    for (const auto& c : cases) {
        DialogFixture f(c.height, c.dpi, c.orientation);
        EXPECT_EQ(f.Text(Dlg::kFontSizeId), c.size) << c.name;
        EXPECT_EQ(f.Text(Dlg::kOrientationId), QString::fromUtf8(c.orientationText)) << c.name;
        EXPECT_EQ(f.Text(Dlg::kFontNameId), "MS UI Gothic") << c.name;
        EXPECT_EQ(f.Text(Dlg::kRowHeightId), "25") << c.name;
        EXPECT_EQ(f.Text(Dlg::kPrinterNameId), "Office") << c.name;
        EXPECT_EQ(f.Text(Dlg::kMarginLeftId), "10") << c.name;
        EXPECT_EQ(f.Text(Dlg::kMarginTopId), "15") << c.name;
        EXPECT_EQ(f.Text(Dlg::kMarginRightId), "20") << c.name;
        // 2550 / 100 in whole numbers is 25; the half millimetre is dropped, not rounded up.
        EXPECT_EQ(f.Text(Dlg::kMarginBottomId), "25") << c.name;
        EXPECT_EQ(f.Text(Dlg::kHeaderId), "2") << c.name;
        EXPECT_EQ(f.Text(Dlg::kFooterId), "4") << c.name;
        EXPECT_EQ(f.Text(Dlg::kStartPageId), "3") << c.name;
        EXPECT_TRUE(f.dialog.RadioButton(Dlg::kAliasTitleId)->isChecked()) << c.name;
        // Stops the test if the rows are missing, since the next line fetches one and uses it.
        ASSERT_EQ(f.List()->topLevelItemCount(), 3) << c.name;
        QTreeWidgetItem* row = f.List()->topLevelItem(1);
        EXPECT_EQ(row->text(0), "2") << c.name;
        EXPECT_EQ(row->text(1), "NAME") << c.name;
        EXPECT_EQ(row->text(2), "80") << c.name;
        EXPECT_EQ(f.List()->headerItem()->text(1), "ﾌｨﾙﾄﾞ名") << c.name;
    }
}

TEST(CGridViewSetDlg, CancelPutsFontAndPrinterBack)
{
    DialogFixture f;
    f.dialog.Button(Dlg::kFontButtonId)->click();
    EXPECT_EQ(f.font.lfFaceName, "IPAGothic"); // edited in place
    EXPECT_EQ(f.Text(Dlg::kFontNameId), "IPAGothic");
    // The replaced font dialog set the height to -20, and 20 * 72 / 96 = 15.
    EXPECT_EQ(f.Text(Dlg::kFontSizeId), "15");
    f.dialog.Button(Dlg::kPageSetupButtonId)->click();
    EXPECT_EQ(f.Text(Dlg::kMarginLeftId), "5");
    EXPECT_EQ(f.Text(Dlg::kOrientationId), "縦");
    EXPECT_EQ(f.Text(Dlg::kPrinterNameId), "Other");
    // Typed text stays in the control; RowHeight is still 25 after Cancel because OnOK alone reads
    // it.
    f.dialog.SetDlgItemText(Dlg::kRowHeightId, "40");

    f.dialog.Button(IDCANCEL)->click();
    EXPECT_EQ(f.dialog.result(), IDCANCEL);
    // The buttons had already changed the caller's font and printer, so these values can come only
    // from the copies taken at the start.
    EXPECT_EQ(f.font.lfFaceName, "MS UI Gothic");
    EXPECT_EQ(f.font.lfHeight, -12);
    EXPECT_EQ(f.printer.MarginLeft, 1000);
    EXPECT_EQ(f.printer.Orientation, 2);
    EXPECT_EQ(f.printer.DeviceName, "Office");
    EXPECT_EQ(f.dialog.RowHeight, 25);
    EXPECT_EQ(f.widths, (std::vector<int> {40, 80, 120}));
}

// Follows a width on its two possible ways: moved into the list by a change of row, or still in
// the editor when OK is pressed.
TEST(CGridViewSetDlg, OkTakesTheListNotTheCellEditor)
{
    DialogFixture f;
    QLineEdit* editor = f.dialog.Edit(Dlg::kCellEditId);
    f.dialog.OnListCellClicked(1, 1); // the name column is not edited
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(f.dialog.EditColumn, 1);

    f.dialog.OnListCellClicked(1, 2);
    ASSERT_FALSE(editor->isHidden());
    EXPECT_EQ(editor->text(), "80");
    editor->setText("99");
    // Changing the current row makes the dialog commit the editor; EditItem is still 1, so 99
    // lands in the second row.
    f.List()->setCurrentItem(f.List()->topLevelItem(2)); // the list's state change moves it in
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(f.List()->topLevelItem(1)->text(2), "99");

    f.dialog.OnListCellClicked(2, 2);
    // Clicking OK from code does not change the list's current row, so nothing commits this text
    // and the third width stays 120.
    editor->setText("77"); // never moved into the list
    f.dialog.SetDlgItemText(Dlg::kRowHeightId, "30");
    // Text without a leading number reads as 0, while "12頁" below reads as 12.
    f.dialog.SetDlgItemText(Dlg::kFooterId, "abc");
    f.dialog.SetDlgItemText(Dlg::kStartPageId, "12頁");
    f.dialog.RadioButton(Dlg::kFileNameTitleId)->click();
    f.dialog.Button(Dlg::kFontButtonId)->click();
    f.dialog.Button(IDOK)->click();

    EXPECT_EQ(f.dialog.result(), IDOK);
    EXPECT_EQ(f.widths, (std::vector<int> {40, 99, 120}));
    EXPECT_EQ(f.dialog.RowHeight, 30);
    EXPECT_EQ(f.dialog.PrintFooter, 0);
    // The header field was not touched; its 2 went into the control and back unchanged.
    EXPECT_EQ(f.dialog.PrintHeader, 2);
    EXPECT_EQ(f.dialog.StartPageNo, 12);
    EXPECT_EQ(f.dialog.TitleChoice, 0);
    EXPECT_EQ(f.font.lfFaceName, "IPAGothic");
}

} // namespace
