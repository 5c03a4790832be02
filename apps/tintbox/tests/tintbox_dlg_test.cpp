/*
 * Drives the Tintbox dialog and its palette editor through their real controls and checks the
 * files they write. The TintboxFolder fixture gives each test its own program and user folders,
 * which must be in place before a dialog is built, as the dialog takes its default paths from
 * them. File pickers are answered by PickerAnswers and message boxes are collected by
 * ScriptedMessageBoxes, so no test waits for a user. Results are judged by outside tools (GDAL,
 * tiffinfo) rather than by the program's own readers, and python3 and ImageMagick make some of the
 * inputs.
 */
#include "apps/tintbox/tintbox_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/spin_button.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "tools/common/ui/tool_app.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/raster/colours/colour_picker.h"
#include "tools/raster/jasc_palette.h"
#include "tools/raster/tests/land_use_fixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using conversion_test::GdalBounds;
using conversion_test::GdalInfo;
using conversion_test::ToolOutput;
using land_use_test::WriteFile;

// Answers the file pickers with the given paths in turn.
struct PickerAnswers {
    // Installs the hook while `previous` is initialised. The hook uses `answers` and `requests`,
    // so both must stay declared before `previous`. It also captures `this`, so the object must
    // not be copied or moved while installed. Once the answers run out it returns an empty
    // optional, which the callers treat as a cancelled picker.
    explicit PickerAnswers(std::vector<QString> paths)
        : answers(std::move(paths)),
          previous(platform::SetFileDialogHook([this](const platform::FileDialogRequest& request) {
              requests.push_back(request);
              std::optional<QString> answer;
              if (!answers.empty()) {
                  answer = answers.front();
                  answers.erase(answers.begin());
              }
              return answer;
          }))
    {
    }
    // Puts the earlier hook back, so nested instances must end in reverse order, as local
    // variables do.
    ~PickerAnswers() { platform::SetFileDialogHook(previous); }
    std::vector<QString> answers;
    std::vector<platform::FileDialogRequest> requests;
    platform::FileDialogHook previous;
};

// Initialises in the constructor, so the controls are filled and can be clicked without running
// the dialog modally.
class Dialog : public tintbox::CTintboxDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Only makes OnInitDialog callable: unlike Dialog, the editor needs m_palette and m_palettePath
// set between construction and initialisation.
class Editor : public tintbox::CPaletteEditorDlg {
public:
    using tintbox::CPaletteEditorDlg::OnInitDialog;
};

// Program and user folders of a test's own, with Pal.pal (256 ramp colours).
class TintboxFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Runs before the test body, so dialogs built there already see the overridden folders and
    // find Pal.pal as their default palette.
    void SetUp() override
    {
        platform::SetProgramFolderOverride(dir.filePath("program"));
        platform::SetUserFoldersOverride(dir.filePath("user"));
        QDir().mkpath(dir.filePath("program"));
        QDir().mkpath(dir.filePath("user/Documents"));
        ASSERT_TRUE(WriteFile(dir.filePath("program/Pal.pal"), land_use_test::RampPalette()));
    }
    // `dir` is deleted with the fixture, so the overrides must not go on pointing into it for the
    // next test.
    void TearDown() override
    {
        platform::SetProgramFolderOverride(QString());
        platform::SetUserFoldersOverride(QString());
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    // A zip of (entry name, content) made by python3's zipfile, in that order.
    void MakeZip(const QString& zip, const std::vector<std::pair<QString, QByteArray>>& entries)
    {
        // The archive's folder has to exist before python3 opens the zip for writing.
        QDir().mkpath(QFileInfo(zip).path());
        QStringList args{"-c",
                         "import sys, zipfile\n"
                         "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                         "    for i in range(2, len(sys.argv), 2):\n"
                         "        z.write(sys.argv[i + 1], sys.argv[i])\n",
                         zip};
        // Contents are staged under neutral names (stage0, stage1, ...) so that an entry name such
        // as ../escape.xml goes into the archive without ever being used as a path on disk. The
        // count restarts with each call and overwrites earlier staged files, whose archive is
        // finished by then.
        int n = 0;
        for (const auto& [name, content] : entries) {
            const QString staged = Path(QStringLiteral("stage%1").arg(n++));
            ASSERT_TRUE(WriteFile(staged, content));
            args << name << staged;
        }
        ToolOutput("python3", args);
    }

    // Fills in the two folders, clicks OK and returns the texts of the message boxes shown
    // meanwhile. Mode and palette file stay as the dialog has them, so a test can set those first.
    static QStringList PressOk(Dialog& dlg, const QString& source, const QString& save)
    {
        dlg.SetDlgItemText(tintbox::IDC_SOURCE, QDir::toNativeSeparators(source));
        dlg.SetDlgItemText(tintbox::IDC_SAVE, QDir::toNativeSeparators(save));
        // Has to exist before the click, since the boxes appear while click() is still running.
        platform::testing::ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        return boxes.Texts();
    }
    // Gives the stored pixel value, which is the palette index and not the colour. simplified()
    // drops the line end that the tool prints.
    static QString At(const QString& path, int x, int y)
    {
        return QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", path, QString::number(x), QString::number(y)}))
            .simplified();
    }
    // Missing JSON keys turn into empty values, so a picture without a reference system yields an
    // empty string.
    static QString Wkt(const QString& path)
    {
        return GdalInfo(path.toStdString())["coordinateSystem"].toObject()["wkt"].toString();
    }
};

// Each mode brings its own folder pair, and the folder that mode 1 saves to (R3Tif) is the one
// that mode 2 reads from. Switching back has to restore the first pair.
TEST_F(TintboxFolder, StartsInCreateModeAndSwitchesFolders)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("土地利用細分　新規作成・パレット交換"));
    EXPECT_EQ(dlg.m_mode, 1);
    EXPECT_TRUE(dlg.RadioButton(tintbox::IDC_CREATE_MODE)->isChecked());
    const QString documents = platform::DocumentsFolder();
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_SOURCE)), documents + "/R3Zip");
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_SAVE)), documents + "/R3Tif");
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_PALETTE_FILE)), Path("program/Pal.pal"));
    dlg.RadioButton(tintbox::IDC_REPLACE_MODE)->click();
    EXPECT_EQ(dlg.m_mode, 2);
    EXPECT_FALSE(dlg.RadioButton(tintbox::IDC_CREATE_MODE)->isChecked());
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_SOURCE)), documents + "/R3Tif");
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_SAVE)), documents + "/R3Tif2");
    dlg.RadioButton(tintbox::IDC_CREATE_MODE)->click();
    EXPECT_EQ(dlg.m_mode, 1);
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_SOURCE)), documents + "/R3Zip");
    EXPECT_EQ(dlg.AboutAction()->text(), QStringLiteral("Tintboxのﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    EXPECT_FALSE(dlg.ProgramIcon().isNull());
    dlg.show();
    // Pictures of the window are saved only when the environment variable names a path prefix.
    if (const QString shot = qEnvironmentVariable("TINTBOX_SCREENSHOT"); !shot.isEmpty())
        dlg.grab().save(shot + "-main.png");
}

// Follows one colour from the list to the saved file: row 9 turns red in the list and in the file,
// while the palette in memory keeps its old value.
TEST_F(TintboxFolder, EditorChangesOnlyItsListAndSavesIt)
{
    tintbox::Palette palette;
    ASSERT_TRUE(tintbox::LoadJascPalette(Path("program/Pal.pal"), palette, nullptr));
    QString path = Path("program/Pal.pal");
    Editor editor;
    editor.m_palette = &palette;
    editor.m_palettePath = &path;
    editor.OnInitDialog();
    QTreeWidget* list = editor.List();
    ASSERT_EQ(list->topLevelItemCount(), 256);
    // The ramp starts at 0, 255, 0; red rises and green falls by one per entry, so entry 9 has red
    // 9 and green 255 - 9 = 246.
    EXPECT_EQ(editor.RowTexts(0), (std::vector<std::string>{"1", "0", "255", "0", ""}));
    EXPECT_EQ(editor.PathCopy(), path);

    // Nothing remembered yet: no change.
    editor.Spin(tintbox::IDC_RED_SPIN)->SetPos(1);
    editor.Button(tintbox::IDC_CHANGE_COLOR)->click();
    EXPECT_EQ(editor.RowTexts(9)[1], "9");

    list->topLevelItem(9)->setSelected(true);
    // Called directly, in place of the mouse click on the row that would lead here.
    editor.OnClickList();
    EXPECT_EQ(editor.GetDlgItemText(tintbox::IDC_PALETTE_NO), "10");
    EXPECT_EQ(editor.Spin(tintbox::IDC_GREEN_SPIN)->GetPos(), 246);
    editor.OnColourChanged(RGB(255, 0, 0)); // as the picker's OK
    EXPECT_EQ(editor.Picker()->GetColour(), RGB(255, 0, 0));
    editor.Button(tintbox::IDC_CHANGE_COLOR)->click();
    EXPECT_EQ(editor.RowTexts(9), (std::vector<std::string>{"10", "255", "0", "0", ""}));
    EXPECT_EQ(palette[9].rgbRed, 9); // the palette in memory stays
    editor.show();
    list->scrollToItem(list->topLevelItem(9));
    if (const QString shot = qEnvironmentVariable("TINTBOX_SCREENSHOT"); !shot.isEmpty())
        editor.grab().save(shot + "-editor.png");

    const QString saved = Path("saved.pal");
    PickerAnswers pickers({saved});
    editor.Button(tintbox::IDC_SAVE_PALETTE)->click();
    ASSERT_EQ(pickers.requests.size(), 1u);
    EXPECT_EQ(pickers.requests[0].filter, "パレットファイル (*.pal)|*.pal|全てのファイル(*.*)|*.*||");
    // The editor hands the new path back through m_palettePath.
    EXPECT_EQ(path, saved);
    std::vector<raster::PaletteColour> read;
    // Read back from disk to show that the list's colour was written, not the one in `palette`.
    ASSERT_EQ(raster::ReadJascPaletteFile(saved, read), raster::PaletteFileStatus::Read);
    ASSERT_EQ(read.size(), 256u);
    EXPECT_EQ(read[9], (raster::PaletteColour{255, 0, 0}));
}

// Runs loads that succeed and loads that are refused on one editor. m_palettePath is left null,
// which the editor has to accept.
TEST_F(TintboxFolder, EditorLoadsPalettesFromPaletteFilesAndImages)
{
    ToolOutput("convert", {"-size", "16x1", "gradient:red-blue", "-colors", "16", "PNG8:" + Path("p16.png")});
    // PNG24 forces a true-colour file, so there is no palette to take from it.
    ToolOutput("convert", {"-size", "8x8", "gradient:red-blue", "PNG24:" + Path("rgb.png")});
    // The smallest useful palette file: signature, version, a count of 1 and one line in the order
    // red, green, blue.
    ASSERT_TRUE(WriteFile(Path("one.pal"), "JASC-PAL\r\n0100\r\n1\r\n0 5 255\r\n"));
    tintbox::Palette palette;
    Editor editor;
    editor.m_palette = &palette;
    editor.OnInitDialog();
    // One answer per click below, in this order. The capital letters in none.PAL also check that
    // the ending is compared without regard to case.
    PickerAnswers pickers({Path("p16.png"), Path("one.pal"), Path("rgb.png"), Path("none.PAL")});
    editor.Button(tintbox::IDC_LOAD_PALETTE)->click();
    EXPECT_EQ(editor.List()->topLevelItemCount(), 16);
    editor.Button(tintbox::IDC_LOAD_PALETTE)->click();
    ASSERT_EQ(editor.List()->topLevelItemCount(), 1);
    EXPECT_EQ(editor.RowTexts(0), (std::vector<std::string>{"1", "0", "5", "255", ""}));
    {
        // A true-colour picture has no palette: said, and the palette kept.
        platform::testing::ScriptedMessageBoxes boxes;
        editor.Button(tintbox::IDC_LOAD_PALETTE)->click();
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts().front().contains("rgb.png")) << boxes.Texts().front().toStdString();
        EXPECT_TRUE(boxes.Texts().front().contains("パレットを持たない")) << boxes.Texts().front().toStdString();
    }
    EXPECT_EQ(editor.List()->topLevelItemCount(), 1);
    EXPECT_EQ(palette.size(), 1u);
    // A missing palette file says so and keeps the palette.
    palette.assign(3, RGBQUAD{1, 2, 3, 0});
    // The palette was just set to three entries behind the list's back, so three rows after the
    // refused load show that the list is refilled from the palette. These boxes stay in place to
    // the end of the test, hence the indexes 1 and 2 further down.
    platform::testing::ScriptedMessageBoxes boxes;
    editor.Button(tintbox::IDC_LOAD_PALETTE)->click();
    EXPECT_EQ(boxes.Texts(), QStringList{"変換用パレットファイルがありません。"});
    EXPECT_EQ(editor.List()->topLevelItemCount(), 3);
    // So do a palette file cut short and a picture that does not read.
    QByteArray cut = "JASC-PAL\r\n0100\r\n256\r\n";
    // The header promises 256 colours but only 37 lines follow; the message must name both
    // numbers.
    for (int i = 0; i < 37; ++i)
        cut += "1 2 3\r\n";
    ASSERT_TRUE(WriteFile(Path("cut.pal"), cut));
    // A valid PNG signature with no picture behind it: the name selects the PNG reader, and the
    // reader has to fail.
    ASSERT_TRUE(WriteFile(Path("broken.png"), "\x89PNG\r\n\x1a\nnot a picture"));
    // Takes over from `pickers`, whose four answers are used up by now.
    PickerAnswers more({Path("cut.pal"), Path("broken.png")});
    editor.Button(tintbox::IDC_LOAD_PALETTE)->click();
    editor.Button(tintbox::IDC_LOAD_PALETTE)->click();
    ASSERT_EQ(boxes.Texts().size(), 3);
    EXPECT_TRUE(boxes.Texts()[1].contains("256 色と書かれていますが、37 色")) << boxes.Texts()[1].toStdString();
    EXPECT_TRUE(boxes.Texts()[2].contains("broken.png")) << boxes.Texts()[2].toStdString();
    EXPECT_EQ(editor.List()->topLevelItemCount(), 3);
    EXPECT_EQ(palette.size(), 3u);
}

// Goes the whole way from the main dialog: the button opens the editor on the palette file named
// there, and the path saved in the editor comes back into that field.
TEST_F(TintboxFolder, PaletteButtonOpensTheEditorOnTheNamedFile)
{
    Dialog dlg;
    const QString saved = Path("edited.pal");
    dlg.runEditor = [&](tintbox::CPaletteEditorDlg& editor) {
        // Queued before DoModal, so it runs inside the modal loop. It has to end with OK, or
        // DoModal would not return.
        QTimer::singleShot(0, &editor, [&] {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("カラー設定"));
            EXPECT_EQ(editor.List()->topLevelItemCount(), 256);
            PickerAnswers pickers({saved});
            editor.Button(tintbox::IDC_SAVE_PALETTE)->click();
            editor.Button(IDOK)->click();
        });
        return editor.DoModal();
    };
    dlg.Button(tintbox::IDC_EDIT_PALETTE)->click();
    EXPECT_EQ(QDir::fromNativeSeparators(dlg.GetDlgItemText(tintbox::IDC_PALETTE_FILE)), saved);
    EXPECT_TRUE(QFile::exists(saved));
}

// Three archives in subfolders cover the places a reference system can have: after the mesh,
// before it, and absent.
TEST_F(TintboxFolder, CreatesPaletteTiffsFromZippedMeshes)
{
    // One code per column. The pixels expected below are the codes divided by ten, as in 700 to 70
    // and 1600 to 160, except that 901 and 902 keep their last digit and become 91 and 92.
    const int codes[] = {0, 100, 700, 901, 902, 1600};
    const QByteArray mesh = land_use_test::MeshXml(6, 2, [&](int x, int) { return codes[x]; });
    // The reference system is listed after the mesh.
    MakeZip(Path("zips/a/L03-b-14_5339.zip"), {{"L03-b-14_5339/L03-b-14_5339.xml", mesh},
                                               {"L03-b-14_5339/KS-META-L03-b-14_5339.xml",
                                                land_use_test::MetaXml("JGD2011 / (B, L)")},
                                               {"../escape.xml", mesh}});
    MakeZip(Path("zips/b/L03-b-14_5340.zip"),
            {{"KS-META-L03-b-14_5340.xml", land_use_test::MetaXml("TD / (B, L)")}, {"L03-b-14_5340.xml", mesh}});
    MakeZip(Path("zips/c/L03-b-14_5440.zip"), {{"L03-b-14_5440.xml", mesh}});

    Dialog dlg;
    const QString save = Path("out");
    const QStringList texts = PressOk(dlg, Path("zips"), save);
    ASSERT_EQ(texts.size(), 1);
    // The entry that climbs out is refused and named; the rest converts.
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("変換が終了しました。"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("escape.xml"));
    EXPECT_FALSE(QFile::exists(Path("zips/a/escape.xml")));

    const QString a = save + "/5339.tif";
    for (int x = 0; x < 6; ++x)
        EXPECT_EQ(At(a, x, 0), QString::number(std::array{0, 10, 70, 91, 92, 160}[x]));
    // EPSG 6668 is JGD2011 in latitude and longitude, matching the name in the metadata entry.
    EXPECT_TRUE(Wkt(a).contains("ID[\"EPSG\",6668]"));
    // The order is west, north, east, south: one degree wide and half a degree high.
    const std::vector<double> bounds = GdalBounds(GdalInfo(a.toStdString()));
    EXPECT_NEAR(bounds[0], 139.0, 1e-9);
    EXPECT_NEAR(bounds[1], 35.5, 1e-9);
    EXPECT_NEAR(bounds[2], 140.0, 1e-9);
    EXPECT_NEAR(bounds[3], 35.0, 1e-9);
    // tiffinfo prints 16-bit colours, which are the 8-bit ones times 257: 2570 is 10, 62965 is 245
    // and 1285 is 5, the ramp's entry 10.
    EXPECT_TRUE(QString::fromUtf8(ToolOutput("tiffinfo", {"-c", a})).contains("  10:  2570 62965  1285"));
    // EPSG 4301 is the Tokyo datum, named TD in the metadata.
    EXPECT_TRUE(Wkt(save + "/5340.tif").contains("ID[\"EPSG\",4301]"));
    // An archive without a reference system does not inherit the one before.
    EXPECT_TRUE(Wkt(save + "/5440.tif").isEmpty());
    // The run must leave no working files behind; a folder that does not exist lists as empty too.
    EXPECT_EQ(QDir(Path("user/Documents/Chartwise")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList());
    EXPECT_EQ(dlg.GetDlgItemText(tintbox::IDC_TOTAL_TEXT), QStringLiteral("変換状況: 3/3 変換完了"));
}

// OK runs the conversion inside click(), so the cancel can only arrive when the dialog handles
// events between archives. One TIFF of two, no message box and a run flag of -1 show that the run
// stopped there.
TEST_F(TintboxFolder, CancelStopsACreateRunAfterTheArchiveInWork)
{
    const QByteArray mesh = land_use_test::MeshXml(3, 3, [](int, int) { return 100; });
    MakeZip(Path("zips/1/a.zip"), {{"L03-b-14_1111.xml", mesh}});
    MakeZip(Path("zips/2/b.zip"), {{"L03-b-14_2222.xml", mesh}});
    Dialog dlg;
    dlg.SetDlgItemText(tintbox::IDC_SOURCE, Path("zips"));
    dlg.SetDlgItemText(tintbox::IDC_SAVE, Path("out"));
    // The click waits in the queue until the first archive is done.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.Button(IDCANCEL)->click(); });
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.Button(IDOK)->click();
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_EQ(dlg.m_runFlag, -1);
    EXPECT_EQ(QDir(Path("out")).entryList({"*.tif"}).size(), 1);
}

// Each refusal must give exactly one message that tells its cause: no source folder, no zip in it,
// a mesh that does not convert, and a missing palette file.
TEST_F(TintboxFolder, CreateRefusesAndReportsFailures)
{
    Dialog dlg;
    QDir().mkpath(Path("empty"));
    EXPECT_EQ(PressOk(dlg, "", Path("out")), QStringList{"変換元データパスを設定ください"});
    EXPECT_EQ(PressOk(dlg, Path("empty"), Path("out")), QStringList{"変換元フォルターにはzipファイルがありません。"});
    // The entry has a grid size but no mesh data, so the archive opens and the failure comes from
    // the conversion, which names the entry.
    MakeZip(Path("zips/bad.zip"), {{"L03-b-14_5339.xml", "<gml:high>1 1</gml:high>\r\n"}});
    const QStringList texts = PressOk(dlg, Path("zips"), Path("out"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("処理エラー、継続処理ができません。\nL03-b-14_5339.xml: ")))
        << texts[0].toStdString();
    // The bad archive is still in place, so getting only the palette message shows that the
    // palette is checked before any conversion.
    dlg.SetDlgItemText(tintbox::IDC_PALETTE_FILE, Path("none.pal"));
    EXPECT_EQ(PressOk(dlg, Path("zips"), Path("out")), QStringList{"パレットファイルがありません。"});
}

TEST_F(TintboxFolder, ReplacesPalettesIntoMirroredFoldersAndReportsEveryFailure)
{
    QDir().mkpath(Path("src/sub"));
    // The matching subfolder is made by hand, because the run does not create subfolders; the last
    // part of this test relies on that.
    QDir().mkpath(Path("dst/sub"));
    QFile::copy(TINTBOX_FIXTURES "/small_palette.tif", Path("src/sub/p.tif"));
    Dialog dlg;
    dlg.RadioButton(tintbox::IDC_REPLACE_MODE)->click();
    EXPECT_EQ(PressOk(dlg, Path("src"), Path("dst")), QStringList{"変換が終了しました。"});
    const QString target = Path("dst/sub/p.tif");
    EXPECT_EQ(At(target, 3, 0), "3");
    EXPECT_EQ(At(target, 0, 6), "3");
    // Entry 3 of the ramp, again times 257: 771 is 3, 64764 is 252 and 257 is 1. The pixels
    // checked above keep their indexes; only the colours behind them are exchanged.
    EXPECT_TRUE(QString::fromUtf8(ToolOutput("tiffinfo", {"-c", target})).contains("   3:   771 64764   257"));
    EXPECT_EQ(GdalInfo(target.toStdString())["geoTransform"], GdalInfo(Path("src/sub/p.tif").toStdString())["geoTransform"]);
    EXPECT_TRUE(Wkt(target).contains("ID[\"EPSG\",6668]"));

    // The same folder, or one written as another path to it, is refused.
    const qint64 size = QFileInfo(Path("src/sub/p.tif")).size();
    // src/sub/.. leads back to src, so comparing the two texts would not be enough. The unchanged
    // size below shows that the source was not written over.
    EXPECT_EQ(PressOk(dlg, Path("src"), Path("src/sub/..")),
              QStringList{"保存フォルダーに元フォルダーと別のフォルダーを設定ください。"});
    EXPECT_EQ(QFileInfo(Path("src/sub/p.tif")).size(), size);

    // Every failed file is named, not only the last.
    ASSERT_TRUE(WriteFile(Path("src/a.tif"), "not a tiff"));
    // A good file next to the two failing ones: it must still be converted into dst2, which the
    // run itself creates.
    QFile::copy(TINTBOX_FIXTURES "/small_palette.tif", Path("src/z.tif"));
    const QStringList texts = PressOk(dlg, Path("src"), Path("dst2"));
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("処理エラー、継続処理ができません。"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains("a.tif"));
    EXPECT_TRUE(texts[0].contains(QDir::toNativeSeparators("sub/p.tif"))); // dst2/sub is missing
    EXPECT_TRUE(QFile::exists(Path("dst2/z.tif")));
}

// Starts the dialog through CToolApp as main does, with a script of clicks in place of the user.
TEST_F(TintboxFolder, ProgramRunsItsDialog)
{
    QDir().mkpath(Path("src"));
    QFile::copy(TINTBOX_FIXTURES "/small_palette.tif", Path("src/p.tif"));
    int dialogs = 0;
    toolcommon::CToolApp app("Tintbox", [&]() -> std::unique_ptr<platform::TemplateDialog> {
        ++dialogs;
        auto dlg = std::make_unique<tintbox::CTintboxDlg>();
        // Queued, so the script waits until the application runs the dialog's event loop. The
        // final IDCANCEL closes the dialog and lets InitInstance return.
        QMetaObject::invokeMethod(
            dlg.get(),
            [&, d = dlg.get()] {
                d->RadioButton(tintbox::IDC_REPLACE_MODE)->click();
                d->SetDlgItemText(tintbox::IDC_SOURCE, Path("src"));
                d->SetDlgItemText(tintbox::IDC_SAVE, Path("dst"));
                d->Button(IDOK)->click();
                d->Button(IDCANCEL)->click();
            },
            Qt::QueuedConnection);
        return dlg;
    });
    platform::testing::ScriptedMessageBoxes boxes;
    // FALSE is the usual result of a dialog-based application: the work is over once the dialog
    // closes, and no main loop should follow.
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(boxes.Texts(), QStringList{"変換が終了しました。"});
    EXPECT_EQ(At(Path("dst/p.tif"), 3, 0), "3");
}

} // namespace
