/*
 * Drives the colour class dialog through its real modal loop and checks the colour bar by rendered
 * pixels. Editor owns the class table, the path and the dialog that points at both; its Run queues
 * a callback that acts as the user once the modal loop turns. File pickers are answered from a
 * queue by PickerAnswers, and the tests that expect a message box script those too. Most dialog
 * tests look at row texts while the dialog is up and at the class table after Run returns, since
 * only an OK is expected to change the table.
 */
#include "tools/raster/colours/color_set_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/spin_button.h"
#include "platform/testing/test_hooks.h"
#include "tools/raster/colours/colour_picker.h"
#include "tools/raster/colours/gradient_bar.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Answers the file pickers with the given paths (an empty one cancels).
struct PickerAnswers {
    // The hook captures this, so the object must stay where it was built for as long as the hook
    // is installed. Requests are answered in the order given.
    explicit PickerAnswers(std::vector<QString> paths)
        : previous(platform::SetFileDialogHook([this](const platform::FileDialogRequest& request) {
              requests.push_back(request);
              std::optional<QString> answer;
              // Once the answers run out a request gets no value, the same as a cancel, but it is
              // still recorded.
              if (!answers.empty()) {
                  if (!answers.front().isEmpty())
                      answer = answers.front();
                  // An empty path uses up its place in the queue too, so later answers keep their
                  // position.
                  answers.erase(answers.begin());
              }
              return answer;
          })),
          answers(std::move(paths))
    {
    }
    // Puts the earlier hook back; otherwise the next file dialog would call into a destroyed
    // object.
    ~PickerAnswers() { platform::SetFileDialogHook(previous); }
    platform::FileDialogHook previous;
    std::vector<QString> answers;
    std::vector<platform::FileDialogRequest> requests;
};

struct Editor {
    // The dialog holds raw pointers to classes and path. It is declared after them, so it is
    // destroyed first and its pointers never outlive their targets.
    raster::ColorClassTable classes;
    QString path = "start.txt";
    std::unique_ptr<raster::CColorSetDlg> dlg;

    explicit Editor(std::initializer_list<raster::ColorClass> list = {})
    {
        for (const auto& c : list)
            classes.push_back(std::make_unique<raster::ColorClass>(c));
        // The pointers are set before DoModal, so they are in place when the dialog starts.
        dlg = std::make_unique<raster::CColorSetDlg>();
        dlg->m_classFilePath = &path;
        dlg->m_classes = &classes;
    }

    // Runs the dialog modally while `drive` works on it; the result code.
    int Run(const std::function<void(raster::CColorSetDlg&)>& drive)
    {
        // A zero timer fires when the event loop next runs, which is inside DoModal. With the
        // dialog as its context object the callback is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dlg.get(), [this, drive] {
            drive(*dlg);
            // Without this a callback that leaves the dialog open would keep the modal loop, and
            // the test, running for good.
            if (dlg->isVisible())
                dlg->reject();
        });
        return dlg->DoModal();
    }

    // Reads the shown texts, not the class table, so it also sees edits that no OK has taken over
    // yet.
    Rows AllRows() const
    {
        Rows rows;
        for (int r = 0; r < dlg->List()->topLevelItemCount(); ++r)
            rows.push_back(dlg->RowTexts(r));
        return rows;
    }
};

TEST(CColorSetDlg, OpenSaveReopenAndOk)
{
    QTemporaryDir dir;
    const QString saved = dir.filePath("saved.txt");
    // Three answers for three dialogs in order: the file to open, the target of the save, and the
    // same file for the reopening.
    PickerAnswers pickers({RASTER_TEST_DATA "/scale.txt", saved, saved});
    Editor editor({{10, 1, 2, 3}});
    Rows opened, reopened;
    const int result = editor.Run([&](raster::CColorSetDlg& dlg) {
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 1);
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(raster::IDC_CLASS_OPEN)), Qt::LeftButton);
        opened = editor.AllRows();
        dlg.SaveClassFile();
        dlg.OpenClassFile();
        reopened = editor.AllRows();
        dlg.accept();
    });
    EXPECT_EQ(result, IDOK);
    // The texts are kept as they stand in the file: the leading blank of " 500", the row of empty
    // cells and the row with only a red value must survive the round trip.
    const Rows expected = {{"3000", "255", "255", "255", ""},
                           {"", "", "", "", ""},
                           {" 500", "0", "255", "0", ""},
                           {"100", "255", "", "", ""},
                           {"0", "0", "0", "255", ""}};
    EXPECT_EQ(opened, expected);
    EXPECT_EQ(reopened, expected);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Missing cells are written as empty fields, so each line has three commas: the empty row
    // becomes ",,," and the short one "100,255,,".
    EXPECT_EQ(file.readAll(), "3000,255,255,255\r\n,,,\r\n 500,0,255,0\r\n100,255,,\r\n0,0,0,255\r\n");
    ASSERT_EQ(pickers.requests.size(), 3u);
    EXPECT_TRUE(pickers.requests[1].promptOverwrite);
    EXPECT_EQ(pickers.requests[0].filter, "段階区分定義ファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*||");

    // OK converts the texts: empty cells read 0, no masking.
    ASSERT_EQ(editor.classes.size(), 5u);
    // Row 1 had only empty cells; " 500" in row 2 reads as 500 despite the blank.
    EXPECT_EQ(editor.classes[1]->value, 0);
    EXPECT_EQ(editor.classes[1]->blue, 0);
    EXPECT_EQ(editor.classes[2]->value, 500);
    EXPECT_EQ(editor.classes[3]->red, 255);
    EXPECT_EQ(editor.classes[3]->green, 0);
    // The path follows the last file used once OK is given; the cancel test below checks that it
    // otherwise stays.
    EXPECT_EQ(editor.path, saved);
}

TEST(CColorSetDlg, EmptyOkStaysOpenAndCancelKeepsEverything)
{
    platform::testing::ScriptedMessageBoxes boxes;
    QTemporaryDir dir;
    PickerAnswers pickers({dir.filePath("empty.txt")});
    // Opening for writing creates the file with zero bytes, so the dialog loads a list without
    // rows.
    QFile(dir.filePath("empty.txt")).open(QIODevice::WriteOnly);
    Editor editor({{3000, 255, 255, 255}, {0, 0, 0, 255}});
    bool openAfterOk = false;
    const int result = editor.Run([&](raster::CColorSetDlg& dlg) {
        dlg.OpenClassFile();
        EXPECT_EQ(dlg.List()->topLevelItemCount(), 0);
        EXPECT_FALSE(dlg.GetDlgItem(raster::IDC_DELETE_ROW)->isEnabled());
        dlg.accept();
        // Noted before the reject below, as that hides the dialog whatever the OK did.
        openAfterOk = dlg.isVisible();
        dlg.reject();
    });
    EXPECT_TRUE(openAfterOk);
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], "リストに描画カラーを設定ください。");
    // Loading the empty file cleared the list only; the table keeps both classes because the
    // dialog was cancelled.
    ASSERT_EQ(editor.classes.size(), 2u);
    EXPECT_EQ(editor.classes[0]->value, 3000);
    EXPECT_EQ(editor.path, "start.txt");
}

TEST(CColorSetDlg, RowEditing)
{
    Editor editor({{3000, 255, 255, 255}, {0, 0, 0, 255}});
    editor.Run([&](raster::CColorSetDlg& dlg) {
        QTreeWidget* list = dlg.List();
        // Without a selection both add buttons insert at the top.
        dlg.SetDlgItemText(raster::IDC_CLASS_VALUE, "12345");
        dlg.SetDlgItemText(raster::IDC_RED, "10");
        dlg.OnAddBelow();
        // Only the value and red were typed; green and blue keep the 255 that the edits already
        // held.
        EXPECT_EQ(dlg.RowTexts(0), (std::vector<std::string>{"12345", "10", "255", "255", ""}));
        list->clearSelection();
        dlg.SetDlgItemText(raster::IDC_CLASS_VALUE, "-1000");
        dlg.OnAddAbove();
        EXPECT_EQ(dlg.RowTexts(0)[0], "-1000");
        // The order is now -1000, 12345, 3000, 0, so the click below at index 2 hits 3000.
        EXPECT_EQ(list->topLevelItemCount(), 4);

        // A mouse click loads a row; keyboard moves do not.
        const QRect third = list->visualItemRect(list->topLevelItem(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
        QApplication::processEvents();
        EXPECT_EQ(dlg.RememberedRow(), 2);
        EXPECT_EQ(dlg.GetDlgItemText(raster::IDC_CLASS_VALUE), "3000");
        EXPECT_EQ(dlg.Picker()->GetColour(), RGB(255, 255, 255));
        list->setFocus();
        // The key moves the selection to row 3 while the remembered row stays 2. The update and
        // the delete below rely on that difference.
        QTest::keyClick(list, Qt::Key_Down);
        QApplication::processEvents();
        EXPECT_EQ(dlg.RememberedRow(), 2);
        // Update rewrites the clicked row, not the selected one.
        dlg.OnColourChanged(RGB(1, 2, 3));
        dlg.SetDlgItemText(raster::IDC_CLASS_VALUE, "2500");
        dlg.OnUpdateRow();
        EXPECT_EQ(dlg.RowTexts(2), (std::vector<std::string>{"2500", "1", "2", "3", ""}));
        EXPECT_EQ(dlg.RowTexts(3)[0], "0");

        dlg.OnDeleteRow(); // the selected row 3
        // Four rows less the selected one, whose value was 0; the updated row 2 stays.
        EXPECT_EQ(list->topLevelItemCount(), 3);
        dlg.reject();
    });
    EXPECT_EQ(editor.classes.size(), 2u); // cancelled
}

TEST(CColorSetDlg, SaveFailureIsShown)
{
    platform::testing::ScriptedMessageBoxes boxes;
    QTemporaryDir dir;
    PickerAnswers pickers({dir.filePath("no/such/folder/a.txt")});
    Editor editor({{1, 2, 3, 4}});
    editor.Run([&](raster::CColorSetDlg& dlg) { dlg.SaveClassFile(); });
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], "設定ファイルを保存できません。");
}

QImage GrabBar(raster::CGradientStatic& bar)
{
    // A width of 100 pixels over the interval 0 to 1000 makes one pixel stand for 10 values.
    bar.resize(100, 10);
    return bar.grab().toImage();
}

TEST(CGradientStatic, ColumnsOfTheRanges)
{
    raster::CGradientStatic bar;
    bar.SetRange(0, 1000);
    bar.AddRange(0, 500, RGB(0, 0, 255), RGB(0, 0, 255));
    bar.AddRange(500, 1000, RGB(255, 0, 0), RGB(0, 255, 0));
    bar.AddRange(-50, 200, RGB(0, 0, 0), RGB(0, 0, 0)); // low clamped to the minimum
    // s = 10 values a pixel: x = low / 10, width = (high - low) / 10 + 1.
    EXPECT_EQ(bar.SpanOf(bar.Ranges()[0], 100).x, 0);
    // 500 / 10 + 1 = 51 columns, 0 to 50. The next range starts at column 50 too, so the ranges
    // share one column.
    EXPECT_EQ(bar.SpanOf(bar.Ranges()[0], 100).width, 51);
    EXPECT_EQ(bar.SpanOf(bar.Ranges()[1], 100).x, 50);
    // With low moved from -50 to 0 the width is 200 / 10 + 1 = 21; unclamped it would be 26.
    EXPECT_EQ(bar.SpanOf(bar.Ranges()[2], 100).width, 21);
    const QImage image = GrabBar(bar);
    EXPECT_EQ(image.pixelColor(10, 5), QColor(0, 0, 0));    // third range painted last
    EXPECT_EQ(image.pixelColor(30, 5), QColor(0, 0, 255));
    EXPECT_GT(image.pixelColor(51, 5).red(), 240); // start of the red-to-green range
    EXPECT_LT(image.pixelColor(51, 5).green(), 15);
    EXPECT_GT(image.pixelColor(98, 5).green(), 240);
    EXPECT_LT(image.pixelColor(98, 5).red(), 15);

    // Wider interval: the ranges go; without ranges only the white field.
    bar.SetRange(-10, 1000);
    EXPECT_TRUE(bar.Ranges().empty());
    const QImage empty = GrabBar(bar);
    EXPECT_EQ(empty.pixelColor(50, 5), QColor(Qt::white));
}

TEST(CColorSetDlg, PreviewFollowsRows)
{
    Editor editor({{3000, 255, 255, 255}});
    editor.Run([&](raster::CColorSetDlg& dlg) {
        EXPECT_TRUE(dlg.Preview()->Ranges().empty()); // one row: nothing drawn
        dlg.List()->clearSelection();
        dlg.SetDlgItemText(raster::IDC_CLASS_VALUE, "0");
        dlg.OnColourChanged(RGB(0, 0, 255));
        dlg.OnAddBelow(); // at the top: the order is now 0, 3000
        // Swapping the values by hand puts the larger one first, the order in which the preview
        // must find row 1 as low and row 0 as high.
        dlg.List()->topLevelItem(0)->setText(0, "3000");
        dlg.List()->topLevelItem(1)->setText(0, "0");
        dlg.List()->topLevelItem(1)->setText(1, "300"); // shown with its low 8 bits
        dlg.UpdatePreview();
        ASSERT_EQ(dlg.Preview()->Ranges().size(), 1u);
        const auto& range = dlg.Preview()->Ranges()[0];
        EXPECT_EQ(range.low, 0);
        EXPECT_EQ(range.high, 3000);
        // 300 is 256 + 44, so its low 8 bits show as red 44.
        EXPECT_EQ(range.lowColor, RGB(44, 255, 255));
        EXPECT_EQ(range.highColor, RGB(0, 0, 255));
        dlg.accept();
    });
    ASSERT_EQ(editor.classes.size(), 2u);
    // The masking is for the preview alone; OK stores the full 300.
    EXPECT_EQ(editor.classes[1]->red, 300);
}

} // namespace
