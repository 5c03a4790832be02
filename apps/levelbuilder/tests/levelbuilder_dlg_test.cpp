/*
 * Tests Levelbuilder's main dialog through its widgets: the start state, when a folder text is
 * scanned, and the overviews a job builds. Files that only need to be listed are one-byte stubs
 * from Touch, while WriteTiff makes real rasters for the job. PressOk clicks OK and returns the
 * message texts, and Overviews asks the gdalinfo command what a file contains afterwards. Both
 * that command and GDAL itself are needed to run these tests.
 */
#include "apps/levelbuilder/levelbuilder_dlg.h"

#include "platform/testing/test_hooks.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gdal.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace levelbuilder;

namespace {

// OnInitDialog is protected, so a derived class is needed to call it. Doing so here gives the
// start state without a modal loop.
class Dialog : public CLevelbuilderDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Sorted, so the order in which the scan finds files does not matter.
QStringList Lines(const QListWidget* list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    lines.sort();
    return lines;
}

// The content is no TIFF, which is enough for the scan because it lists files by their extension.
void Touch(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x";
}

// Writes a square, tiled, one-band raster with every pixel set to 7.
void WriteTiff(const std::string& path, int size)
{
    fs::create_directories(fs::path(path).parent_path());
    GDALAllRegister();
    // GDAL reads the options up to the null entry, so that must stay last.
    const char* options[] = {"TILED=YES", nullptr};
    GDALDatasetH ds = GDALCreate(GDALGetDriverByName("GTiff"), path.c_str(), size, size, 1, GDT_Byte,
                                 const_cast<char**>(options));
    GDALFillRaster(GDALGetRasterBand(ds, 1), 7, 0);
    // Closing flushes the raster to disk; before that the file may be incomplete for another
    // reader.
    GDALClose(ds);
}

// Returns the rest of the first "Overviews: " line, or a null string if there is none. The label
// is 11 characters long: for "Overviews: 512x512, 256x256" at position 0 the line ends at 27, so
// 27 - 0 - 11 = 16 characters are taken.
QString Overviews(const std::string& path)
{
    QProcess info;
    info.start("gdalinfo", {QString::fromStdString(path)});
    info.waitForFinished();
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const int at = text.indexOf("Overviews: ");
    return at < 0 ? QString() : text.mid(at + 11, text.indexOf('\n', at) - at - 11);
}

// This dialog asks no question before a job, so the calls here can leave the answers empty.
QStringList PressOk(Dialog& dlg, std::initializer_list<int> answers = {})
{
    platform::testing::ScriptedMessageBoxes boxes(answers);
    dlg.Button(IDOK)->click();
    return boxes.Texts();
}

TEST(CLevelbuilderDlg, StartStateAndTypedFolderScan)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("TIFFのピラミット作成"));
    EXPECT_TRUE(dlg.RadioButton(IDC_INTERNAL)->isChecked());
    EXPECT_EQ(dlg.OverviewMode(), 1);
    EXPECT_EQ(dlg.ComboBox(IDC_RESAMPLING)->currentText(), "平均");
    EXPECT_EQ(dlg.ComboBox(IDC_RESAMPLING)->currentData().toString(), "AVERAGE") << "the method the job is given";
    EXPECT_EQ(dlg.ComboBox(IDC_RESAMPLING)->count(), 5);
    dlg.RadioButton(IDC_EXTERNAL)->click();
    EXPECT_EQ(dlg.OverviewMode(), 2);

    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    // Only the first two are expected: case is ignored and subfolders are searched, but .tiff does
    // not count as tif.
    for (const char* name : {"a.TIF", "sub/b.tif", "c.tiff", "d.png"})
        Touch(root / name);
    dlg.Edit(IDC_SOURCE_FOLDER)->setText(tmp.path());
    EXPECT_EQ(Lines(dlg.ListBox(IDC_CANDIDATES)), (QStringList{"a.TIF", "b.tif"}));
    dlg.Edit(IDC_SOURCE_FOLDER)->setText("ab");
    EXPECT_EQ(dlg.ListBox(IDC_CANDIDATES)->count(), 2) << "two characters change nothing";
    dlg.show();
    if (const QString shot = qEnvironmentVariable("LEVELBUILDER_SCREENSHOT"); !shot.isEmpty())
        dlg.grab().save(shot);
}

// A typed folder is listed as a picked one, a short one too once the user
// presses Enter (which does not start the job) or leaves the field.
TEST(CLevelbuilderDlg, ATypedShortFolderIsListedOnEnterOrLeaving)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    Touch(root / "t/a.tif");
    Touch(root / "t/sub/b.TIF");
    const QString before = QDir::currentPath();
    // Makes the single letter "t" a valid relative path, which is short enough to stay below the
    // scan-while-typing limit.
    ASSERT_TRUE(QDir::setCurrent(tmp.path()));
    for (const bool enter : {true, false}) {
        SCOPED_TRACE(enter ? "Enter" : "leaving the field");
        Dialog dlg;
        dlg.show();
        // Focus changes reach a widget only in the active window, and the second round depends on
        // the field losing focus.
        QApplication::setActiveWindow(&dlg);
        QLineEdit* edit = dlg.Edit(IDC_SOURCE_FOLDER);
        edit->setFocus();
        platform::testing::ScriptedMessageBoxes boxes;
        QTest::keyClicks(edit, "t");
        EXPECT_EQ(dlg.ListBox(IDC_CANDIDATES)->count(), 0) << "not while it is typed";
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
        else
            dlg.ComboBox(IDC_RESAMPLING)->setFocus();
        EXPECT_EQ(Lines(dlg.ListBox(IDC_CANDIDATES)), (QStringList{"a.tif", "b.TIF"}));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('|').toStdString();
    }
    // Restored while the temporary folder still exists, so later tests do not run in a deleted
    // directory.
    QDir::setCurrent(before);
}

// Sizes are halved down to 256: a 1024 raster gets 512 and 256, a 512 raster only 256. The two
// files share the name a.tif in different folders, and both must be processed.
TEST(CLevelbuilderDlg, OkBuildsTheOverviewsOfEveryChosenFile)
{
    QTemporaryDir tmp;
    const std::string root = tmp.path().toStdString();
    WriteTiff(root + "/one/a.tif", 1024);
    WriteTiff(root + "/two/a.tif", 512);
    Dialog dlg;
    EXPECT_EQ(PressOk(dlg), QStringList{"変換元データパスを設定ください"});
    dlg.Edit(IDC_SOURCE_FOLDER)->setText(tmp.path());
    EXPECT_EQ(PressOk(dlg), QStringList{"変換データを選択ください"});
    // Both files of the name move and are converted.
    dlg.ListBox(IDC_CANDIDATES)->item(0)->setSelected(true);
    dlg.Button(IDC_ADD_SELECTED)->click();
    ASSERT_EQ(dlg.ListBox(IDC_CHOSEN)->count(), 2);
    EXPECT_EQ(PressOk(dlg), QStringList{"変換が終了しました。"});
    EXPECT_EQ(Overviews(root + "/one/a.tif"), "512x512, 256x256");
    EXPECT_EQ(Overviews(root + "/two/a.tif"), "256x256");

    // External mode writes beside the file; a damaged file fails the job.
    WriteTiff(root + "/three/b.tif", 512);
    std::ofstream(root + "/three/c.tif") << "damaged";
    // The new text triggers a scan that also empties the chosen list, so the second job gets only
    // the files in this folder.
    dlg.Edit(IDC_SOURCE_FOLDER)->setText(QString::fromStdString(root + "/three"));
    dlg.RadioButton(IDC_EXTERNAL)->click();
    dlg.Button(IDC_ADD_ALL)->click();
    const QStringList texts = PressOk(dlg);
    EXPECT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.contains("画像開くに失敗，ファイルを確認ください！（フォルター名は漢字を使用するかもしれません\n"
                               + QString::fromStdString(root + "/three/c.tif")));
    // The error naming the damaged file may come with any text around it, but the closing failure
    // message must be last.
    EXPECT_EQ(texts.back(), "処理エラー、継続処理ができません。");
}

} // namespace
