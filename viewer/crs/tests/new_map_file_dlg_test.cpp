/*
 * Works the new-map dialog as a user would: a file is chosen, its facts appear in the controls,
 * the system may be changed, and OK accepts, asks or refuses. The public Facts hold the state
 * behind the controls, so tests compare the two. Windows opened by a button block the click, so
 * their answers are queued beforehand with WhenModalOpens, while message boxes get theirs from
 * ScriptedMessageBoxes.
 */
#include "viewer/crs/new_map_file_dlg.h"

#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/crs/dlg_list.h"
#include "viewer/crs/srs_info.h"
#include "viewer/crs/tests/new_map_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

using crstest::Fixtures;

// Runs `answer` on the modal window of type T once it is up.
template <typename T>
void WhenModalOpens(std::function<void(T*)> answer)
{
    // Queues itself again until a modal window of type T is active. The answer is captured by
    // value because this function returns before the timer fires.
    QTimer::singleShot(0, [answer] {
        auto* window = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (!window) {
            WhenModalOpens<T>(answer);
            return;
        }
        answer(window);
    });
}

// Tests may store list paths in this section, so it is cleared on both sides to keep them from
// later tests.
class NewMapFileDlgTest : public ::testing::Test {
protected:
    void SetUp() override { platform::DeleteProfileSection("Settings"); }
    void TearDown() override { platform::DeleteProfileSection("Settings"); }

    Fixtures files;
};

TEST_F(NewMapFileDlgTest, ChosenShapeFileShowsItsFactsAndPasses)
{
    const std::string shp = files.Shape("pts", crstest::kTwoPoints, "EPSG:6677");
    CNewMapFileDlg dialog;
    dialog.Create(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "マップ新規作成");
    // Values before a file is chosen: the model is 0 here, while a file without a known system
    // sets it to -1.
    EXPECT_EQ(dialog.Facts.ProjModel, 0);
    EXPECT_EQ(dialog.Facts.PageCount, 1);

    QString filter;
    WhenModalOpens<QFileDialog>([&](QFileDialog* picker) {
        filter = picker->nameFilters().join(";");
        picker->selectFile(QString::fromStdString(shp));
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(picker)->accept();
    });
    dialog.Button(CNewMapFileDlg::kBrowseFileId)->click();
    EXPECT_TRUE(filter.contains("*.shp *.tif *.ecw *.sid")) << filter.toStdString();
    EXPECT_EQ(dialog.GetDlgItemText(CNewMapFileDlg::kFileNameId).toStdString(), shp);
    EXPECT_EQ(dialog.Facts.EPSG, 6677);

    const QListWidget* info = dialog.ListBox(CNewMapFileDlg::kInfoListId);
    ASSERT_GT(info->count(), 3);
    // The list shows the information lines without their line breaks.
    EXPECT_EQ(info->item(0)->text(), "ファイル情報:");
    EXPECT_EQ(info->item(1)->text(), "図形の種類 : ポイント");
    EXPECT_EQ(dialog.ComboBox(CNewMapFileDlg::kCandidatesId)->currentText(),
              "6677 JGD2011 / Japan Plane Rectangular CS IX");
    EXPECT_EQ(dialog.GetDlgItemText(CNewMapFileDlg::kProj4Id).toStdString(), dialog.Facts.Proj4);

    dialog.Button(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.Facts.UpPlus, 1);
}

TEST_F(NewMapFileDlgTest, NoProjectionAsksBeforeGoingOnInPlainCoordinates)
{
    const std::string shp = files.Shape("bare", crstest::kTwoPoints, "");
    CNewMapFileDlg dialog;
    dialog.Create(nullptr);
    dialog.ChooseBaseFile(shp);
    {
        // Answering No must keep the dialog open with its facts, so that OK can be pressed again
        // below.
        platform::testing::ScriptedMessageBoxes boxes{IDNO};
        dialog.Button(IDOK)->click();
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "投影情報がありません。\n非投影座標系で継続表示しますか。");
        EXPECT_EQ(boxes.Calls()[0].caption, "非投影座標系で処理");
        // The mask leaves only the button set, so an icon flag does not affect the comparison.
        EXPECT_EQ(boxes.Calls()[0].type & MB_TYPEMASK, MB_YESNO);
        EXPECT_TRUE(dialog.isVisible());
    }
    platform::testing::ScriptedMessageBoxes boxes{IDYES};
    dialog.Button(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.Facts.UpPlus, 1) << "plain coordinates still grow northwards";
    // Going on does not invent a system: the model stays -1.
    EXPECT_EQ(dialog.Facts.CoordinateSystem().ProjModel, -1);
}

TEST_F(NewMapFileDlgTest, UnreadableImageLeavesNothingChosen)
{
    const std::string ecw = files.Write("sheet.ecw", "ECW");
    CNewMapFileDlg dialog;
    dialog.Create(nullptr);
    {
        platform::testing::ScriptedMessageBoxes boxes{IDOK};
        dialog.ChooseBaseFile(ecw);
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_TRUE(boxes.Texts()[0].startsWith(QString::fromStdString(ecw) + " ファイル開くのに失敗。"));
    }
    EXPECT_EQ(dialog.GetDlgItemText(CNewMapFileDlg::kFileNameId), "");

    // Without a file OK refuses at once, it never asks to go on.
    platform::testing::ScriptedMessageBoxes boxes{IDYES};
    dialog.Button(IDOK)->click();
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0], "ファイル名がありません。\nShape/TIF/ECW/MrSidのファイル名はありません。");
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(NewMapFileDlgTest, PickerSetsTheSystem)
{
    const std::string tif = files.Image("plain.tif", 20, 10, {});
    // With pixels of size 1 and the first centre at (0.5, 9.5), the image covers 0 to 20 by 0 to
    // 10. This position is needed for OK to accept at the end.
    files.Write("plain.tfw", "1\n0\n0\n-1\n0.5\n9.5\n");
    CNewMapFileDlg dialog;
    dialog.Create(nullptr);
    dialog.ChooseBaseFile(tif);
    // The search selects its first match, which gives the picker's OK an entry to take.
    WhenModalOpens<DlgList>([](DlgList* picker) {
        picker->ComboBox(DlgList::kGroupId)->setEditText("JGD2000 / Japan Plane Rectangular CS IX");
        picker->Button(DlgList::kSearchId)->click();
        picker->Button(IDOK)->click();
    });
    dialog.Button(CNewMapFileDlg::kPickCrsId)->click();
    EXPECT_EQ(dialog.Facts.EPSG, 2451);
    // The code is dropped from the name, although the candidate box shows the whole entry.
    EXPECT_EQ(dialog.Facts.ProjName, "JGD2000 / Japan Plane Rectangular CS IX");
    EXPECT_EQ(dialog.Facts.ProjModel, 1);
    EXPECT_EQ(dialog.Facts.DatumCode, 6612);
    EXPECT_EQ(dialog.ComboBox(CNewMapFileDlg::kCandidatesId)->currentText(),
              "2451 JGD2000 / Japan Plane Rectangular CS IX");
    dialog.Button(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
}

TEST_F(NewMapFileDlgTest, CandidatesWithTheSameDefinitionTheFirstChosen)
{
    // Lists of our own: no ESRI record, two EPSG entries with the file's definition.
    const std::string shp = files.Shape("geo", crstest::kTwoPoints, "+proj=longlat +ellps=GRS80");
    std::string proj4;
    // The definition is read from the fixture's own .prj, so both list entries match it exactly.
    ASSERT_TRUE(SrsInfoProj4(files.Path("geo.prj"), &proj4));
    // 6668 stands first in the list although 4612 sorts first, which tells the first match apart
    // from the first item shown.
    const std::string list = "# JGD2011\n<6668> " + proj4 + " <>\n# JGD2000\n<4612> " + proj4 + " <>\n";
    // Both paths are stored before the dialog exists, so that its detection uses these lists.
    platform::WriteProfileString("Settings", "EPSGFile", QString::fromStdString(files.Write("epsg", list.c_str())));
    platform::WriteProfileString("Settings", "WKTFile", QString::fromStdString(files.Write("esri.wkt", "")));

    CNewMapFileDlg dialog;
    dialog.Create(nullptr);
    dialog.ChooseBaseFile(shp);
    QComboBox* box = dialog.ComboBox(CNewMapFileDlg::kCandidatesId);
    ASSERT_EQ(box->count(), 2);
    // The box keeps its items sorted; the first match of the file is chosen.
    EXPECT_EQ(box->itemText(0), "4612 JGD2000");
    EXPECT_EQ(box->itemText(1), "6668 JGD2011");
    EXPECT_EQ(dialog.Facts.EPSG, 6668);
    EXPECT_EQ(box->currentText(), "6668 JGD2011");

    // Item 0 is 4612 after sorting. Setting the index does not emit activated(), so the user's
    // choice is signalled by hand.
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(dialog.Facts.EPSG, 4612);
    EXPECT_EQ(dialog.Facts.GcsName, "JGD2000");
    EXPECT_EQ(dialog.Facts.DatumCode, 6612);
    EXPECT_EQ(box->currentText(), "4612 JGD2000");
}

} // namespace

namespace {

// The file name comes from the picker alone: its field takes no typing and
// is drawn as such, so no typed path can seem to be taken.
TEST(NewMapFileDlgLook, TheFileFieldIsDrawnReadOnly)
{
    CNewMapFileDlg dialog;
    dialog.Create(nullptr);
    dialog.show();
    QLineEdit* field = dialog.Edit(CNewMapFileDlg::kFileNameId);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isReadOnly());
    // No file has been chosen, so the field is empty and its middle pixel shows plain background.
    // That has to be the window's colour, not the one of an editable field.
    const QImage shot = field->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() / 2), dialog.palette().color(QPalette::Window));
}

} // namespace
