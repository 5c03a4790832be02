// The batch mesh-image save dialog offscreen over tables made by dbfcreate
// and dbfadd.

#include "viewer/view/view_clip_set_dlg.h"

#include <QLineEdit>

#include "platform/desktop/button_ids.h"
#include "platform/testing/tool_run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

using platform::testing::ToolOutput;

namespace {

class ViewClipSetDlgTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no table is written to an
    // invalid directory.
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    // A table "<name>.dbf" with the fields ("-s NAME 10", "-n CODE 5 0", ...) and records.
    std::string Table(const QString& name, const QStringList& fields, const std::vector<QStringList>& records)
    {
        const QString dbf = dir_.filePath(name + ".dbf");
        ToolOutput("dbfcreate", QStringList {dbf} + fields);
        for (const QStringList& record : records)
            ToolOutput("dbfadd", QStringList {dbf} + record);
        // The .shp named here is never created. The dialog opens the path with DBFOpen, which
        // swaps the extension for .dbf, so the attribute table alone is enough.
        return dir_.filePath(name + ".shp").toStdString();
    }
    QString Example(CViewClipSetDlg& dialog) { return dialog.GetDlgItemText(CViewClipSetDlg::kExampleId); }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(ViewClipSetDlgTest, ListsDefaultsAndTheExampleOfTheFirstRecord)
{
    const std::string none = Table("none", {}, {});
    // Two records, so that an example built from 533945 proves the first one was taken.
    const std::string one = Table("one", {"-s", "MESH", "10"}, {{"533945"}, {"533946"}});
    const std::string three =
        Table("three", {"-s", "PREF", "10", "-n", "AREA", "8", "2", "-n", "CODE", "6", "0"}, {{"tokyo", "12.6", "7"}});

    static const struct {
        const char* name;
        int table; // 0 none, 1 one field, 2 three fields
        // -1 means no field is chosen; other values count the table's fields from 0.
        int folder1, folder2, nameIndex;
        const char* name1;
        const char* name2;
        const char* example;
    } cases[] = {
        {"no_field_clears_both_folders", 0, -1, -1, -1, "", "", ""},
        {"one_field_in_every_list", 1, 0, -1, 0, "MESH", "", "C:\\out\\533945\\533945.tif"},
        {"two_or_more_take_the_second", 2, 0, 1, 0, "PREF", "AREA", "C:\\out\\tokyo\\13\\tokyo.tif"},
    };
    // The order must follow the numbers in the table column of the cases, which index this array.
    const std::string tables[] = {none, one, three};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CViewClipSetDlg dialog;
        // Replacing both choosers keeps real file and folder windows, which would wait for a user,
        // out of the test.
        dialog.ChooseShapeFile = [&](const std::string&) { return tables[c.table]; };
        dialog.ChooseFolder = [](const std::string&) { return std::string("C:\\out"); };
        dialog.OnShapeButton();
        EXPECT_EQ(dialog.FolderFieldIndex1, c.folder1);
        EXPECT_EQ(dialog.FolderFieldIndex2, c.folder2);
        EXPECT_EQ(dialog.NameFieldIndex, c.nameIndex);
        EXPECT_EQ(dialog.FolderFieldName1, c.name1);
        EXPECT_EQ(dialog.FolderFieldName2, c.name2);
        EXPECT_EQ(dialog.UseFolderField2, c.folder2 >= 0 ? 1 : 0);
        EXPECT_EQ(dialog.ComboBox(CViewClipSetDlg::kNameListId)->count(), c.table == 0 ? 0 : c.table == 1 ? 1 : 3);
        // The example needs an output folder as well as a name field. For the table without fields
        // the name stays empty, so the text stays empty too. With three fields, AREA's 12.6
        // becomes the folder 13.
        dialog.OnFolderButton();
        EXPECT_EQ(Example(dialog).toStdString(), c.example);
        // Set by the buttons only, and drawn so that they do not look typable.
        for (const int id : {CViewClipSetDlg::kShapeEditId, CViewClipSetDlg::kFolderEditId}) {
            const QLineEdit* edit = dialog.Edit(id);
            EXPECT_TRUE(edit->isReadOnly()) << id;
            EXPECT_EQ(edit->palette().color(QPalette::Base), edit->palette().color(QPalette::Window)) << id;
        }
    }

    // Clearing the first box drops its folder and answers -1; a second file
    // replaces the lists; OK appends ".tif" only when missing.
    CViewClipSetDlg dialog;
    // The lambda holds this by reference, so assigning it later changes the answer of the next
    // OnShapeButton call.
    std::string next = three;
    dialog.ChooseShapeFile = [&](const std::string&) { return next; };
    dialog.ChooseFolder = [](const std::string&) { return std::string("C:\\out"); };
    dialog.OnShapeButton();
    dialog.OnFolderButton();
    // The click turns the first folder off, so tokyo drops out of the path and only 13 remains
    // between the output folder and the file name.
    dialog.CheckBox(CViewClipSetDlg::kUseFolder1Id)->click();
    EXPECT_EQ(Example(dialog).toStdString(), "C:\\out\\13\\tokyo.tif");
    EXPECT_EQ(dialog.Settings().FolderFieldIndex1, -1);
    next = one;
    dialog.OnShapeButton();
    // One entry, not four: the three names of the earlier table were removed before the new one
    // was added.
    EXPECT_EQ(dialog.ComboBox(CViewClipSetDlg::kFolderList1Id)->count(), 1);
    for (const auto& [given, kept] : {std::pair {"MESH", "MESH.tif"}, std::pair {"A.TIF", "A.TIF"}}) {
        CViewClipSetDlg ok;
        ok.NameFieldName = given;
        // DoModal blocks until the dialog ends, so the acceptance is queued beforehand and runs
        // once the dialog's event loop starts.
        QTimer::singleShot(0, &ok, [&ok] { ok.accept(); });
        EXPECT_EQ(ok.DoModal(), IDOK);
        EXPECT_EQ(ok.NameFieldName, kept);
    }
}
