/*
 * Drives small dialogs through their own controls and reads the answers back. The first three
 * tests fill public fields or setters, call Create to build the controls, then look at texts or
 * press a button on the same object, so a dialog can be inspected after it has ended. The folder
 * browser is one blocking call instead, so a handler armed beforehand answers its picker from
 * inside. Tables of cases carry a name that is added to failure messages.
 */
#include "platform/testing/folder_picker.h"
#include "viewer/crs/proj_info_dlg.h"
#include "viewer/crs/scale_set_dlg.h"
#include "viewer/dialogs/folder_browser.h"
#include "viewer/dialogs/msg_select_dlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

// Two answers are kept apart here: Result tells which button was pressed (1, 2, or 0 for the
// third), while result() is the modal code. The second button shows why both matter: it gives
// Result 2 but ends with IDOK like the first.
TEST(CCMsgSelectDlg, ResultNamesTheButtonWhateverTheModalAnswer)
{
    static const struct {
        const char* name;
        std::function<void(CCMsgSelectDlg&)> press;
        int result;
        int modalAnswer;
    } cases[] = {
        {"first_button", [](CCMsgSelectDlg& d) { d.Button(IDOK)->click(); }, 1, IDOK},
        {"second_button", [](CCMsgSelectDlg& d) { d.Button(CCMsgSelectDlg::kSecondButtonId)->click(); }, 2, IDOK},
        {"third_button", [](CCMsgSelectDlg& d) { d.Button(IDCANCEL)->click(); }, 0, IDCANCEL},
        {"escape", [](CCMsgSelectDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }, 0, IDCANCEL},
        {"close_box", [](CCMsgSelectDlg& d) { d.close(); }, 0, IDCANCEL},
    };
    for (const auto& c : cases) {
        CCMsgSelectDlg dialog;
        dialog.Caption = "GPXファイルの読込";
        dialog.Prompt = "読み込み方法を選択ください";
        dialog.Button1Text = "ポイント";
        dialog.Button2Text = "トラック";
        dialog.Button3Text = "中止";
        // No case expects 7, so a way of closing that left Result unwritten would fail instead of
        // passing on a leftover value.
        dialog.Result = 7;
        dialog.Create(nullptr);
        EXPECT_EQ(dialog.windowTitle(), "GPXファイルの読込") << c.name;
        EXPECT_EQ(dialog.GetDlgItemText(CCMsgSelectDlg::kPromptId), "読み込み方法を選択ください") << c.name;
        EXPECT_EQ(dialog.Button(IDOK)->text(), "ポイント") << c.name;
        EXPECT_EQ(dialog.Button(CCMsgSelectDlg::kSecondButtonId)->text(), "トラック") << c.name;
        EXPECT_EQ(dialog.Button(IDCANCEL)->text(), "中止") << c.name;
        c.press(dialog);
        EXPECT_EQ(dialog.Result, c.result) << c.name;
        EXPECT_EQ(dialog.result(), c.modalAnswer) << c.name;
        EXPECT_FALSE(dialog.isVisible()) << c.name;
    }
}

// The typed text is read leniently: "1200m" gives 1200, while "abc" and an empty field give 0 and
// still end with IDOK. Cancel leaves the scale given to SetScale as it was.
TEST(CCScaleSetDlg, ShowsTheScaleAndTakesTheTypedOne)
{
    static const struct {
        const char* name;
        const char* typed;
        bool ok;
        double scale;
    } cases[] = {
        {"number", "2500.5", true, 2500.5},
        {"empty_gives_zero", "", true, 0.0},
        {"not_a_number_gives_zero", "abc", true, 0.0},
        {"leading_number", "1200m", true, 1200.0},
        {"cancel_keeps", "9999", false, 15234.4},
    };
    for (const auto& c : cases) {
        CCScaleSetDlg dialog;
        dialog.SetScale(15234.4);
        dialog.Create(nullptr);
        // The display drops the decimals, 15234.4 showing as "15234", while the cancel case proves
        // that the stored value keeps them.
        EXPECT_EQ(dialog.GetDlgItemText(CCScaleSetDlg::kCurrentScaleId), "15234") << c.name;
        EXPECT_EQ(dialog.GetDlgItemText(CCScaleSetDlg::kNewScaleId), "") << c.name;
        dialog.SetDlgItemText(CCScaleSetDlg::kNewScaleId, c.typed);
        dialog.Button(c.ok ? IDOK : IDCANCEL)->click();
        EXPECT_EQ(dialog.result(), c.ok ? IDOK : IDCANCEL) << c.name;
        EXPECT_DOUBLE_EQ(dialog.GetScale(), c.scale) << c.name;
    }
}

TEST(CProjInfoDlg, ListsTheDescriptionOfItsSystem)
{
    CProjInfoDlg dialog;
    dialog.EPSG = 1901;
    dialog.CrsName = "ユーザー定義";
    dialog.Proj4 = "+proj=tmerc +lat_0=36 +lon_0=139.8333333 +k=0.9999 +x_0=0 +y_0=0 +ellps=GRS80 +units=m";
    dialog.Create(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "地理座標系/投影座標系の詳細");
    const QListWidget* list = dialog.ListBox(CProjInfoDlg::kListId);
    // An assertion that stops the test, because item() returns null past the end of the list and
    // the checks below dereference it.
    ASSERT_GE(list->count(), 4);
    EXPECT_EQ(list->item(0)->text(), "投影座標系(Projected Coordinate System)：User 1901");
    EXPECT_EQ(list->item(1)->text(), "     ユーザー定義");
    // The ellipsoid is found from the +ellps=GRS80 part of Proj4, which is EPSG 7019.
    EXPECT_EQ(list->item(2)->text(), "楕円体(Ellipsoid)：EPSG 7019");
}

using platform::testing::WhenPickerOpens;

TEST(CFolderBrowser, GivesTheWholeChosenPathOrCancel)
{
    QTemporaryDir tmp;
    const QString start = QDir(tmp.path()).absolutePath();
    // Deeper than the 260 characters of a Windows path buffer (MAX_PATH).
    QString target = start;
    for (int i = 0; i < 12; ++i)
        target += QStringLiteral("/地図データのフォルダ%1").arg(i);
    ASSERT_TRUE(QDir().mkpath(target));
    // The size is counted in UTF-8 bytes. Each level adds a slash, 30 bytes of Japanese text and
    // one or two digits, so the twelve levels add 10 x 32 + 2 x 33 = 386 bytes to the start
    // folder.
    ASSERT_GT(target.toUtf8().size(), 260);

    static const struct {
        const char* name;
        bool choose;
    } cases[] = {
        {"chosen", true},
        {"cancelled", false},
    };
    for (const auto& c : cases) {
        QString title, folder;
        // Must be armed before Browse, which does not return until the picker is answered. The
        // handler works on this iteration's locals by reference, and title and folder are filled
        // for the checks below.
        WhenPickerOpens(
            [&](QFileDialog* dialog) {
                if (c.choose) {
                    dialog->setDirectory(target);
                    dialog->selectFile(target);
                    // QFileDialog::accept is protected, so the call goes through the public
                    // QDialog slot; being virtual, it still runs the file dialog's own version.
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    dialog->reject();
                }
            },
            &title, &folder);
        std::string path = "previous";
        const int answer = CFolderBrowser::Browse(nullptr, start.toStdString(), &path);
        EXPECT_EQ(answer, c.choose ? 1 : 2) << c.name;
        // On cancel the caller's string has to stay untouched, hence the "previous" set before the
        // call.
        EXPECT_EQ(path, c.choose ? target.toStdString() : std::string("previous")) << c.name;
        EXPECT_EQ(title, "フォルダを選択してください") << c.name;
        EXPECT_EQ(folder, start) << c.name << ": opens on the start folder";
    }
}

} // namespace
