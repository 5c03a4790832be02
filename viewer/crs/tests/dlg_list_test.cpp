/*
 * Drives the coordinate-system picker through its own controls and compares what it lists with
 * entries read straight from the same EPSG list, or with PROJ's catalogue. A test creates the
 * dialog, acts through Choose or Search, and reads the result back with Entries and SelectedText.
 * The dialog takes its list paths from the "Settings" profile section, and the program folder can
 * be overridden, so the fixture resets both to keep one test from steering the next. The last test
 * needs no dialog: it checks the reading of a typed code against that list.
 */
#include "viewer/crs/dlg_list.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"
#include "viewer/crs/crs_lists.h"
#include "viewer/crs/proj_info_dlg.h"
#include "viewer/crs/tests/crs_test_tools.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kEpsgList = crstest::ProgramDir() + "/csv/epsg";

// Keeps the order shown on screen, so comparing two results checks the order as well as the
// content.
std::vector<std::string> Entries(const DlgList& dialog)
{
    std::vector<std::string> entries;
    const QListWidget* list = dialog.ListBox(DlgList::kEntryListId);
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(list->item(i)->text().toStdString());
    return entries;
}

// Filters are applied in the given order into one vector, which makes the order of the arguments
// part of the expectation. EXPECT is used because gtest's ASSERT macros need a function that
// returns void.
std::vector<std::string> EntriesOf(std::initializer_list<const char*> filters)
{
    std::vector<std::string> entries;
    for (const char* filter : filters)
        EXPECT_TRUE(AddMatchingEntries(kEpsgList, filter, &entries)) << filter;
    return entries;
}

// Qt keeps "current" and "selected" apart: an item can be current without being selected. The
// result is empty unless one item is both.
std::string SelectedText(const DlgList& dialog)
{
    const QListWidgetItem* item = dialog.ListBox(DlgList::kEntryListId)->currentItem();
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

// A missing text ends only this helper; the calling test carries on after the recorded failure.
void Choose(DlgList& dialog, int comboId, const QString& text)
{
    QComboBox* combo = dialog.ComboBox(comboId);
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    combo->setCurrentIndex(index);
    // Qt sends activated() for a user's choice, not for setCurrentIndex(), so it is emitted by
    // hand to reach the dialog's handler.
    emit combo->activated(index);
}

// The group box doubles as the search field: the text is typed into it without choosing one of its
// items.
void Search(DlgList& dialog, const QString& text)
{
    dialog.ComboBox(DlgList::kGroupId)->setEditText(text);
    dialog.Button(DlgList::kSearchId)->click();
}

class DlgListTest : public ::testing::Test {
protected:
    void SetUp() override { platform::DeleteProfileSection("Settings"); }
    void TearDown() override
    {
        platform::DeleteProfileSection("Settings");
        // ReprojectorsBuildReadsTheListBesideItsToolsFolder points the override at "/Tools";
        // without this line later tests in the same process would start from that folder.
        platform::SetProgramFolderOverride(QString::fromStdString(crstest::ProgramDir()));
    }
};

TEST_F(DlgListTest, OpensOnJapanListingItsThreeDatums)
{
    DlgList dialog;
    dialog.Create(nullptr);
    EXPECT_EQ(dialog.windowTitle(), "地理座標系/投影座標系の選択");
    QComboBox* mode = dialog.ComboBox(DlgList::kModeId);
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), "国");
    EXPECT_EQ(mode->itemText(1), "投影");
    EXPECT_EQ(mode->currentText(), "国");
    EXPECT_EQ(dialog.ComboBox(DlgList::kGroupId)->count(), 90);
    EXPECT_EQ(dialog.ComboBox(DlgList::kGroupId)->currentText(), "Japan");

    const std::vector<std::string> expected = EntriesOf({"JGD2011", "JGD2000", "Tokyo"});
    // Two empty lists would compare equal and prove nothing, and front() below needs at least one
    // entry.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Entries(dialog), expected);
    EXPECT_EQ(SelectedText(dialog), expected.front());

    // Opening settles where the lists are.
    EXPECT_EQ(platform::GetProfileString("Settings", "EPSGFile").toStdString(), kEpsgList);
    EXPECT_EQ(platform::GetProfileString("Settings", "WKTFile").toStdString(),
              crstest::ProgramDir() + "/csv/esri_epsg.wkt");
}

// Compares sets of codes, since the dialog and projinfo need not agree on order.
TEST_F(DlgListTest, Jgd2011ListsTheSystemsPROJNames)
{
    DlgList dialog;
    dialog.Create(nullptr);
    Search(dialog, "JGD2011");
    std::set<int> listed;
    for (const std::string& entry : Entries(dialog))
        listed.insert(EpsgOfEntry(entry));

    std::set<int> named;
    // Deprecated systems are asked for too, so the list has to hold them as well. Other kinds,
    // such as vertical systems, are not requested and do not count.
    const QString rows = QString::fromUtf8(
        crstest::ToolOutput("projinfo", {"--list-crs", "geodetic,projected,allow_deprecated"}));
    // The multiline option lets ^ and $ match at each row. A row such as EPSG:6677 "JGD2011 /
    // Japan Plane Rectangular CS IX" gives the code 6677 and the name without its quotes.
    const QRegularExpression row(R"re(^EPSG:(\d+) "(.*)"$)re", QRegularExpression::MultilineOption);
    for (auto it = row.globalMatch(rows); it.hasNext();) {
        const auto match = it.next();
        if (match.captured(2).contains("JGD2011"))
            named.insert(match.captured(1).toInt());
    }
    ASSERT_FALSE(named.empty());
    EXPECT_EQ(listed, named);
}

TEST_F(DlgListTest, ModesAndGroupsNarrowTheList)
{
    DlgList dialog;
    dialog.Create(nullptr);

    // Changing the mode refills the group box, chooses its first group and lists that group's
    // entries, with no further action by the user.
    Choose(dialog, DlgList::kModeId, "投影");
    QComboBox* group = dialog.ComboBox(DlgList::kGroupId);
    ASSERT_EQ(group->count(), 7);
    EXPECT_EQ(group->currentText(), "Cylindrical");
    EXPECT_EQ(Entries(dialog), EntriesOf({"Mercator"}));
    EXPECT_FALSE(SelectedText(dialog).empty());

    // A kind of projection lists its entries but selects none.
    Choose(dialog, DlgList::kGroupId, "WGS84 WGS72");
    EXPECT_EQ(Entries(dialog), EntriesOf({"WGS 84", "WGS 72"}));
    EXPECT_EQ(SelectedText(dialog), "");

    // Going back does not restore an earlier choice: the country mode starts at Japan again, as on
    // opening.
    Choose(dialog, DlgList::kModeId, "国");
    EXPECT_EQ(group->count(), 90);
    EXPECT_EQ(group->currentText(), "Japan");
    EXPECT_EQ(Entries(dialog), EntriesOf({"JGD2011", "JGD2000", "Tokyo"}));

    // A country lists its filters in order and selects the first entry.
    Choose(dialog, DlgList::kGroupId, "Taiwan");
    const std::vector<std::string> taiwan = EntriesOf({"TWD97", "TWD67"});
    ASSERT_FALSE(taiwan.empty());
    EXPECT_EQ(Entries(dialog), taiwan);
    EXPECT_EQ(SelectedText(dialog), taiwan.front());
}

TEST_F(DlgListTest, SearchFindsNamesCaseSensitivelyAndHintsAtCountryNames)
{
    DlgList dialog;
    dialog.Create(nullptr);
    const std::vector<std::string> before = Entries(dialog);
    {
        // Supplies the one answer the hint box needs. The block ends the script before the
        // searches that follow, which are expected to show no box.
        platform::testing::ScriptedMessageBoxes boxes{IDOK};
        Search(dialog, "Japan");
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, "測地系の名前を入力ください。例: WGS 84, JGD2011, 北京54...");
        EXPECT_EQ(boxes.Calls()[0].caption, "測地系の検索");
        // The hint replaces the search: the entries listed before it stay.
        EXPECT_EQ(Entries(dialog), before);
    }

    // The text may stand anywhere in an entry, so one search finds the same zone under both
    // JGD2011 and JGD2000.
    Search(dialog, "Japan Plane Rectangular CS IX");
    const std::vector<std::string> found = Entries(dialog);
    EXPECT_NE(std::find(found.begin(), found.end(), "6677 JGD2011 / Japan Plane Rectangular CS IX"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "2451 JGD2000 / Japan Plane Rectangular CS IX"), found.end());
    EXPECT_EQ(SelectedText(dialog), found.front());

    // "Tokyo" is one of the filters that fill the opening list, so finding nothing here comes from
    // the lower-case letter alone.
    Search(dialog, "tokyo");
    EXPECT_TRUE(Entries(dialog).empty());


    // Nothing selected: OK leaves the dialog open.
    dialog.Button(IDOK)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.SelectedEntry, "");

    // An empty search lists nothing, rather than matching every entry.
    Search(dialog, "");
    EXPECT_TRUE(Entries(dialog).empty());

    // A code finds its system, as users know NAD27 by 4267.
    Search(dialog, "4267");
    ASSERT_FALSE(Entries(dialog).empty());
    // Takes the first word of the entry, its code: "6677 JGD2011 / ..." would give "6677".
    EXPECT_EQ(QString::fromStdString(Entries(dialog).front()).section(' ', 0, 0), "4267");
}

TEST_F(DlgListTest, OkTakesTheSelectedEntryAndItsProj4AsListed)
{
    DlgList dialog;
    dialog.Create(nullptr);
    Search(dialog, "JGD2011 / Japan Plane Rectangular CS IX");
    ASSERT_EQ(SelectedText(dialog), "6677 JGD2011 / Japan Plane Rectangular CS IX");
    dialog.Button(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.SelectedEpsg, 6677);
    EXPECT_EQ(dialog.SelectedEntry, "6677 JGD2011 / Japan Plane Rectangular CS IX");
    std::string proj4;
    GetProj4OfCode(kEpsgList, "6677", &proj4);
    // Compared untrimmed: the blank before "+proj" comes from the list and is kept. The 12
    // characters checked next are that blank and the 11 of "+proj=tmerc".
    EXPECT_EQ(dialog.SelectedProj4, proj4);
    EXPECT_EQ(dialog.SelectedProj4.substr(0, 12), " +proj=tmerc");
}

TEST_F(DlgListTest, DoubleClickShowsTheProj4AndDetailsTheDescription)
{
    DlgList dialog;
    dialog.Create(nullptr);
    Search(dialog, "JGD2011 / Japan Plane Rectangular CS IX");
    QListWidget* list = dialog.ListBox(DlgList::kEntryListId);
    {
        platform::testing::ScriptedMessageBoxes boxes{IDOK};
        // Emitted by hand with the current item, which the search has just selected.
        emit list->itemDoubleClicked(list->currentItem());
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].caption, "選択した座標系のPROJ定義");
        // A double click also fills SelectedProj4, although the dialog has not been closed with
        // OK.
        EXPECT_EQ(boxes.Calls()[0].text.toStdString(), "6677 / " + dialog.SelectedProj4 + "\n");
        EXPECT_TRUE(dialog.isVisible());
    }

    QString firstLine, caption;
    // Queues itself again until the details dialog is the active modal window, then reads it and
    // closes it. The references stay valid because the click below returns only after that dialog
    // is closed.
    std::function<void()> answer = [&] {
        auto* details = dynamic_cast<CProjInfoDlg*>(QApplication::activeModalWidget());
        if (!details) {
            QTimer::singleShot(0, answer);
            return;
        }
        caption = details->windowTitle();
        firstLine = details->ListBox(CProjInfoDlg::kListId)->item(0)->text();
        details->Button(IDOK)->click();
    };
    // Has to be queued before the click, which blocks in the details dialog's own event loop.
    QTimer::singleShot(0, answer);
    dialog.Button(DlgList::kDetailsId)->click();
    EXPECT_EQ(caption, "地理座標系/投影座標系の詳細");
    EXPECT_EQ(firstLine, "投影座標系(Projected Coordinate System)：EPSG 6677");
    EXPECT_EQ(dialog.SelectedEpsg, 6677);
}

TEST_F(DlgListTest, MissingListLeavesTheListEmptyWithoutAMessage)
{
    // Stored before the dialog is created, because the list is already read on opening.
    platform::WriteProfileString("Settings", "EPSGFile", "/nonexistent/epsg");
    // No answers are scripted, since no box is expected; the count is checked at the end, after OK
    // as well.
    platform::testing::ScriptedMessageBoxes boxes;
    DlgList dialog;
    dialog.Create(nullptr);
    EXPECT_TRUE(Entries(dialog).empty());
    dialog.Button(IDOK)->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(DlgListTest, ReprojectorsBuildReadsTheListBesideItsToolsFolder)
{
    // With the program folder at "<dir>/Tools" the entries must still come from "<dir>/csv/epsg",
    // one level up.
    platform::SetProgramFolderOverride(QString::fromStdString(crstest::ProgramDir() + "/Tools"));
    DlgList dialog(nullptr, PickerBuild::Reprojector);
    dialog.Create(nullptr);
    EXPECT_EQ(Entries(dialog), EntriesOf({"JGD2011", "JGD2000", "Tokyo"}));
    EXPECT_EQ(dialog.Button(IDCANCEL)->text(), QStringLiteral("キャンセル"));
    Choose(dialog, DlgList::kModeId, "投影");
    EXPECT_EQ(dialog.ComboBox(DlgList::kGroupId)->currentText(), "Mercator");
    // The default comes back only when the key is absent, so this build stores no list path,
    // unlike the default build in the first test.
    EXPECT_EQ(platform::GetProfileString("Settings", "EPSGFile", "untouched"), "untouched");
}

TEST(PickerEntryOfTypedCode, GivesWhatOkOnTheListedEntryGives)
{
    // Blanks around the text and an "EPSG:" prefix are dropped, so "  EPSG:6677 " gives 6677, and
    // a whole entry gives its leading code. Digits that run into a letter, as in "6677x", are
    // refused.
    static const struct {
        const char* name;
        const char* typed;
        const char* code; // nullptr: refused
    } cases[] = {
        {"plane_code", "6677", "6677"},
        {"geographic_code", "6668", "6668"},
        {"prefixed_and_padded", "  EPSG:6677 ", "6677"},
        {"entry_text", "2451 JGD2000 / Japan Plane Rectangular CS IX", "2451"},
        {"empty", "", nullptr},
        {"name_alone", "JGD2011", nullptr},
        {"digits_then_letters", "6677x", nullptr},
        {"unlisted_code", "999999", nullptr},
    };
    std::vector<std::string> listed;
    // The accepted cases are all JGD systems, so this one filter holds every entry they can give.
    ASSERT_TRUE(AddMatchingEntries(kEpsgList, "JGD", &listed));
    for (const auto& c : cases) {
        std::string entry = "untouched";
        std::string proj4 = "untouched";
        const bool found = PickerEntryOfTypedCode(kEpsgList, c.typed, &entry, &proj4);
        if (!c.code) {
            EXPECT_FALSE(found) << c.name;
            // A refusal must leave the caller's entry as it was.
            EXPECT_EQ(entry, "untouched") << c.name;
            continue;
        }
        ASSERT_TRUE(found) << c.name;
        EXPECT_EQ(CodeTextOfEntry(entry), c.code) << c.name;
        EXPECT_NE(std::find(listed.begin(), listed.end(), entry), listed.end()) << c.name << ": " << entry;
        std::string expected;
        GetProj4OfCode(kEpsgList, c.code, &expected);
        EXPECT_EQ(proj4, expected) << c.name;
    }
    std::string entry, proj4;
    EXPECT_FALSE(PickerEntryOfTypedCode("/nonexistent/epsg", "6677", &entry, &proj4));
}

} // namespace
