/*
 * Drives the Hueramp dialog through its own controls and checks the message boxes, the class table
 * and the written pixels. The fixture lays out a temporary program folder with a scale and a small
 * raster, so it has to be ready before a dialog is built. Message boxes are answered from a script
 * and file pickers by a hook, which lets the modal steps run unattended. Results are read back
 * with GDAL's command-line tools, which must be installed.
 */
#include "apps/hueramp/hueramp_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/system/folders.h"
#include "platform/testing/test_hooks.h"
#include "tools/common/ui/tool_app.h"
#include "tools/conversion/tests/image_test_support.h"
#include "tools/raster/colorize_raster.h"
#include "tools/raster/colours/gradient_bar.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include <fstream>
#include <gtest/gtest.h>

namespace {

using conversion_test::ToolOutput;

// OnInitDialog is protected, so it takes a subclass to call it. Doing so in the constructor gives
// a filled dialog whose buttons can be clicked without entering a modal loop.
class Dialog : public hueramp::CHuerampDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Program folder with a scale.txt of three classes and a 3 x 2 Int16 source.
class HuerampFolder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void SetUp() override
    {
        // Set before any test body builds a dialog, since the starting class table comes from the
        // program folder.
        platform::SetProgramFolderOverride(dir.path());
        QFile scale(dir.filePath("scale.txt"));
        ASSERT_TRUE(scale.open(QIODevice::WriteOnly));
        scale.write("300,255,0,0\r\n200,0,255,0\r\n0,0,0,255\r\n");
        scale.close();
        std::ofstream asc(dir.filePath("src.asc").toStdString());
        asc << "ncols 3\nnrows 2\nxllcorner 139\nyllcorner 35\ncellsize 0.5\n150 250 400\n-5 0 10\n";
        asc.close();
        // The Int16 type matches the dialog's starting input kind, and the refusal of Float32
        // further down depends on it.
        ToolOutput("gdal_translate", {"-q", "-ot", "Int16", "-a_srs", "EPSG:6668", dir.filePath("src.asc"), Source()});
    }
    void TearDown() override { platform::SetProgramFolderOverride(QString()); }
    QString Source() const { return dir.filePath("src.tif"); }

    // Fills both paths, presses OK and returns the texts of the boxes shown meanwhile. The click
    // returns only when the handler is done, so a finished run already has its closing message in
    // the list.
    static QStringList PressOk(Dialog& dlg, const QString& source, const QString& output)
    {
        dlg.SetDlgItemText(hueramp::IDC_SOURCE, source);
        dlg.SetDlgItemText(hueramp::IDC_OUTPUT, output);
        platform::testing::ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        return boxes.Texts();
    }
};

TEST_F(HuerampFolder, StartsWithKindsAndClassesFromScaleTxt)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("数値TIFから彩色画像TIFへ変換"));
    EXPECT_EQ(dlg.m_inputKind, 1);
    EXPECT_EQ(dlg.m_outputKind, 3);
    EXPECT_TRUE(dlg.RadioButton(hueramp::IDC_SHORT16)->isChecked());
    EXPECT_TRUE(dlg.RadioButton(hueramp::IDC_PALETTE256)->isChecked());
    EXPECT_TRUE(dlg.RadioButton(hueramp::IDC_REDUCED_RGB)->isHidden());
    ASSERT_EQ(dlg.m_classes.size(), 3u);
    // Bar from the last class up to the first, one range per neighbouring pair.
    ASSERT_EQ(dlg.ColorBar()->Ranges().size(), 2u);
    // The file lists 300, 200, 0, and the bar starts from the end: the first range runs from 0 to
    // 200, which leaves 200 to 300 for the second.
    EXPECT_EQ(dlg.ColorBar()->Ranges()[0].low, 0);
    EXPECT_EQ(dlg.ColorBar()->Ranges()[0].high, 200);

    // The editor carries Hueramp's texts; its Cancel leaves table and path.
    const QString path = dlg.m_classFilePath;
    dlg.runEditor = [](hueramp::CColorSetDlg& editor) {
        // DoModal blocks, so the checks are queued first and run once the editor's own event loop
        // turns.
        QTimer::singleShot(0, &editor, [&editor] {
            EXPECT_EQ(editor.windowTitle(), QStringLiteral("数値・彩色の設定"));
            EXPECT_EQ(editor.List()->headerItem()->text(0), QStringLiteral("数値"));
            EXPECT_EQ(editor.List()->topLevelItemCount(), 3);
            std::string filter;
            // An empty optional stands for a cancelled picker; the list must still hold its three
            // classes afterwards.
            const auto previous = platform::SetFileDialogHook([&filter](const platform::FileDialogRequest& request) {
                filter = request.filter;
                return std::optional<QString>();
            });
            editor.Button(raster::IDC_CLASS_OPEN)->click();
            // The hook refers to the local filter string, so the previous hook goes back before
            // that string leaves scope.
            platform::SetFileDialogHook(previous);
            EXPECT_EQ(filter, "数値段階定義ファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*||");
            EXPECT_EQ(editor.List()->topLevelItemCount(), 3);
            // Ends the modal loop; without it DoModal would not return and the test would hang.
            editor.Button(IDCANCEL)->click();
        });
        return editor.DoModal();
    };
    dlg.Button(hueramp::IDC_COLOR_SETTINGS)->click();
    EXPECT_EQ(dlg.m_classes.size(), 3u);
    EXPECT_EQ(dlg.m_classFilePath, path);
}

TEST_F(HuerampFolder, OkRefusesEmptyPathsAndReportsRunsAndFailures)
{
    Dialog dlg;
    EXPECT_EQ(PressOk(dlg, Source(), ""), QStringList{"データ出力パスを設定ください"});
    EXPECT_EQ(PressOk(dlg, "", dir.filePath("out.tif")), QStringList{"変換元データパスを設定ください"});
    EXPECT_FALSE(QFile::exists(dir.filePath("out.tif")));

    const QString out = dir.filePath("out.tif");
    EXPECT_EQ(PressOk(dlg, Source(), out), QStringList{"変換が終了しました。"});
    // Pixel (0, 0) holds 150, between classes 0 and 200, and is expected to get index 1, the
    // zero-based place of 200 in scale.txt. Pixel (2, 0) holds 400, above the top class 300, and
    // is expected to get 255.
    EXPECT_EQ(QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", out, "0", "0"})).simplified(), "1");
    EXPECT_EQ(QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", out, "2", "0"})).simplified(), "255");

    // A typed output that exists is asked about first; No leaves it alone.
    {
        dlg.SetDlgItemText(hueramp::IDC_SOURCE, Source());
        dlg.SetDlgItemText(hueramp::IDC_OUTPUT, out);
        // Cutting the file to 10 bytes marks it: the size stays 10 if the run is declined and
        // grows once the output is written again.
        QFile::resize(out, 10);
        platform::testing::ScriptedMessageBoxes boxes({IDNO});
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"変換先ファイルがあります、上書きよろしいでしょうか"});
        EXPECT_EQ(QFileInfo(out).size(), 10);
    }
    {
        platform::testing::ScriptedMessageBoxes boxes({IDYES});
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), (QStringList{"変換先ファイルがあります、上書きよろしいでしょうか", "変換が終了しました。"}));
        EXPECT_GT(QFileInfo(out).size(), 10);
    }
    // One the picker confirmed is not asked about again.
    {
        // Answers the picker with the existing output, as if the user had chosen it there and
        // agreed to replace it.
        const auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest&) {
            return std::optional<QString>(out);
        });
        dlg.Button(hueramp::IDC_BROWSE_OUTPUT)->click();
        platform::SetFileDialogHook(previous);
        platform::testing::ScriptedMessageBoxes boxes;
        dlg.Button(IDOK)->click();
        EXPECT_EQ(boxes.Texts(), QStringList{"変換が終了しました。"});
    }

    // The Int16 file given as Float32 is refused, and says so.
    dlg.RadioButton(hueramp::IDC_FLOAT32)->click();
    const QStringList texts = PressOk(dlg, Source(), dir.filePath("bad.tif"));
    // Stops here if the count is wrong, because the next check indexes the list.
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("処理エラー、継続処理ができません。"))) << texts[0].toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath("bad.tif")));
}

TEST_F(HuerampFolder, ProgramRunsItsDialog)
{
    int dialogs = 0;
    toolcommon::CToolApp app("Hueramp", [&dialogs]() -> std::unique_ptr<platform::TemplateDialog> {
        ++dialogs;
        // The steps below are queued on the dialog, so they wait until its event loop runs. The
        // raw pointer stays good when the unique_ptr is handed over, as only the ownership moves.
        auto dlg = std::make_unique<hueramp::CHuerampDlg>();
        // Converts once, then leaves as the user would.
        QMetaObject::invokeMethod(
            dlg.get(),
            [d = dlg.get()] {
                d->SetDlgItemText(hueramp::IDC_SOURCE, QDir(platform::ProgramFolder()).filePath("src.tif"));
                d->SetDlgItemText(hueramp::IDC_OUTPUT, QDir(platform::ProgramFolder()).filePath("run.tif"));
                d->RadioButton(hueramp::IDC_RGB)->click();
                d->Button(IDOK)->click();
                // Closes the dialog, which lets InitInstance return.
                d->Button(IDCANCEL)->click();
            },
            Qt::QueuedConnection);
        return dlg;
    });
    platform::testing::ScriptedMessageBoxes boxes;
    // FALSE is expected after a good run too: the dialog has already ended, so no main loop is to
    // follow.
    EXPECT_EQ(app.InitInstance(), FALSE);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(boxes.Texts(), QStringList{"変換が終了しました。"});
    // With RGB output the same value 150 reads as the green of class 200 itself, not as a blend
    // with the blue of class 0.
    EXPECT_EQ(QString::fromUtf8(ToolOutput("gdallocationinfo", {"-valonly", dir.filePath("run.tif"), "0", "0"})).simplified(),
              "0 255 0");
}

TEST(CHuerampDlg, StartsWithTheInstalledScale)
{
    platform::SetProgramFolderOverride(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools"));
    {
        // The inner scope destroys the dialog before the folder override is taken away.
        Dialog dlg;
        // Two classes are the least that make a neighbouring pair, and so a range on the bar.
        EXPECT_GE(dlg.m_classes.size(), 2u);
        EXPECT_FALSE(dlg.ColorBar()->Ranges().empty());
    }
    platform::SetProgramFolderOverride(QString());
}

} // namespace
