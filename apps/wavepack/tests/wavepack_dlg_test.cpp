/*
 * Runs the dialog through its checks by pressing the start button and comparing the message texts.
 * Each step supplies what the previous message asked for, so the steps depend on their order.
 */
#include "apps/wavepack/wavepack_dlg.h"

#include "platform/testing/test_hooks.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace wavepack;

namespace {

// Deriving gives access to the protected OnInitDialog, which fills the controls without a modal
// loop.
class Dialog : public CWavepackDlg {
public:
    Dialog() { OnInitDialog(); }
};

// The recorder must exist before the click, and being local it returns the texts of this press
// alone.
QStringList PressStart(Dialog& dlg)
{
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.Button(IDOK)->click();
    return boxes.Texts();
}

TEST(CWavepackDlg, StartChecksTheFoldersAndWritesNothing)
{
    QTemporaryDir tmp;
    const fs::path src = fs::path(tmp.path().toStdString()) / "src";
    const fs::path out = fs::path(tmp.path().toStdString()) / "out";
    fs::create_directories(src / "sub");
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), "Wavepack");
    EXPECT_EQ(dlg.GetDlgItemText(IDC_RATIO), "25");
    EXPECT_EQ(dlg.Button(IDOK)->text(), "圧縮開始");
    EXPECT_TRUE(dlg.GetDlgItemText(IDC_NOTE).startsWith("注：圧縮元ファイルサイズが500MBまでに制限されます。"));

    EXPECT_EQ(PressStart(dlg), QStringList{"変換元フォルターを設定ください"});
    dlg.SetDlgItemText(IDC_SOURCE_FOLDER, QString::fromStdString(src.string()));
    EXPECT_EQ(PressStart(dlg), QStringList{"変換先フォルターを設定ください"});
    dlg.SetDlgItemText(IDC_OUTPUT_FOLDER, QString::fromStdString(out.string()));
    EXPECT_EQ(PressStart(dlg), QStringList{"変換元フォルターにはtif/png/jpg/bmpファイルがありません。"});

    // An upper-case extension in a sub-folder is found, ".tiff" is not, hence exactly one image.
    std::ofstream(src / "sub/a.TIF") << "x";
    std::ofstream(src / "b.tiff") << "x";
    EXPECT_EQ(PressStart(dlg), QStringList{"ECWファイルを作成する機能がありません。"});
    ASSERT_EQ(dlg.Images().size(), 1u);
    EXPECT_EQ(dlg.Images()[0].name, "a.TIF");
    EXPECT_FALSE(fs::exists(out)) << "nothing is started or written";
    dlg.show();
    // Saves a picture only if the variable is set.
    if (const QString shot = qEnvironmentVariable("WAVEPACK_SCREENSHOT"); !shot.isEmpty())
        dlg.grab().save(shot);
}

} // namespace
