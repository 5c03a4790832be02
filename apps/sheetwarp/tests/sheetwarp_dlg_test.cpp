// The main dialog offscreen (sizes, colours and preview, settings, the
// refused empty output path) and the program itself: the "/c" batch from a
// fixture home folder, "/C" as an interactive start, and the second start.
#include "apps/sheetwarp/gsi_image_dlg.h"
#include "apps/sheetwarp/sheetwarp_templates.h"
#include "platform/desktop/single_instance.h"
#include "platform/system/folders.h"
#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/common/ui/tool_app.h"
#include "tools/sheetwarp/sheet_texts.h"
#include "tools/sheetwarp/tests/sheet_fixtures.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QListWidget>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace sheetwarp_app {
namespace {

using namespace sheetwarp_test;

const SheetRecord kSheet{"533946", "東京", 139.75, 35 + 50 / 60.0, 140.0, 35 + 40 / 60.0, {}, {}};

// A 1:50,000 data folder: KANRI2K.CSV with the islands flag and one sheet.
void WriteDataFolder(const QString& folder)
{
    QDir().mkpath(folder + "/5339");
    std::ofstream out((folder + "/KANRI2K.CSV").toStdString(), std::ios::binary);
    out << platform::Cp932FromQString(QStringLiteral("a,b,c,d,e,北方四島ﾌﾗｸﾞ")) << "\r\n"
        << platform::Utf8ToCp932Lenient(RecordLine(kSheet)) << "\r\n";
    out.close();
    WriteQuadrantSheet((folder + "/5339/533946.tif").toStdString());
}

void WriteText(const QString& path, const std::string& text)
{
    QDir().mkpath(QFileInfo(path).path());
    std::ofstream out(path.toStdString(), std::ios::binary);
    out << platform::Utf8ToCp932Lenient(text);
}

// The built-in 1:50,000 rows, as a saved file holds them.
std::string Palettes()
{
    const sheetwarp::ColourTables tables = sheetwarp::ColourTables::BuiltIn();
    std::string text;
    const char* keys[3] = {"OrgPal", "UserPal", "BKPal"};
    for (int m = 0; m < 3; ++m) {
        text += keys[m];
        for (DWORD c : tables.Row(m, 50))
            text += "," + platform::HexPrefixedText(c);
        text += "\n";
    }
    return text;
}

std::string Settings(const QString& index, int rate, int projectionKind, int zone)
{
    return "Sheetwarp Initial Set\nKanriFileName," + index.toStdString() + "\nDestMap,50\nDestImgRate," +
           std::to_string(rate) + "\nSrcMapSpace,75,75,75,75\nDestColor,0\nDestColorNo,8\nDestFileType,2\n"
           "DestGeoPrj,0\nDestSysPrj," + std::to_string(projectionKind) + "\nDestZone," + std::to_string(zone) +
           "\n" + Palettes();
}

class SheetwarpDlg : public ::testing::Test {
protected:
    void SetUp() override
    {
        sheetwarp::SetSheetwarpLanguage(sheetwarp::kLanguageEnglish);
        work_ = platform::UserDataFolder();
        QDir(work_).removeRecursively();
        ASSERT_TRUE(data_.isValid());
    }
    void TearDown() override { QDir(work_).removeRecursively(); }

    QString work_;
    QTemporaryDir data_;
};

TEST_F(SheetwarpDlg, SizesFollowRateAndProjection)
{
    WriteDataFolder(data_.path());
    WriteText(work_ + "/Sheetwarp.ini", Settings(data_.filePath("KANRI2K.CSV"), 80, 1, 54));
    CGSIImageDlg dlg(false);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_WIDTH), "3200");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_HEIGHT), "3200");
        EXPECT_EQ(dlg.ComboBox(IDC_PROJECTION)->currentText(), "UTM54");
        dlg.ComboBox(IDC_PROJECTION)->setCurrentIndex(0);
        dlg.ComboBox(IDC_RATE)->setCurrentIndex(0);
        dlg.OnRateOrProjectionChanged();
        EXPECT_EQ(dlg.ComboBox(IDC_PROJECTION)->currentText(), "LatiLong");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_WIDTH), "2200");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_HEIGHT), "1850");
        EXPECT_EQ(dlg.ListBox(IDC_FILE_LIST)->count(), 1);
        EXPECT_EQ(dlg.ListBox(IDC_FILE_LIST)->item(0)->text(), QStringLiteral("533946 東京"));
        dlg.grab().save(QDir::temp().filePath("sheetwarp_dialog.png"));
        dlg.Button(IDCANCEL)->click();
    });
    dlg.DoModal();
}

TEST_F(SheetwarpDlg, SwatchChangesOnlyItsRowAndThePreviewFollowsTheTable)
{
    WriteDataFolder(data_.path());
    WriteText(work_ + "/Sheetwarp.ini", Settings(data_.filePath("KANRI2K.CSV"), 100, 0, 0));
    CGSIImageDlg dlg(false);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dlg.Scale(), 50);
        dlg.SetColourMode(sheetwarp::kModeBlackWhite);
        const sheetwarp::ColourTables before = dlg.Tables();
        int calls = 0;
        dlg.SetColourPicker([&](unsigned initial, const std::array<unsigned, 16>& custom) -> std::optional<unsigned> {
            ++calls;
            EXPECT_EQ(initial, calls == 1 ? 0x4c4c4cu : 0x0000ffu);
            EXPECT_EQ(custom[8], 0u);
            EXPECT_EQ(custom[1], 0xdcdcdcu);
            return calls == 1 ? std::optional<unsigned>(0x0000ff) : std::nullopt;
        });
        dlg.Button(IDC_SWATCH_FIRST + 5)->click();
        sheetwarp::ColourTables expected = before;
        expected.Row(sheetwarp::kModeBlackWhite, 50)[5] = 0x0000ff;
        EXPECT_EQ(dlg.Tables().pal, expected.pal) << "only BlackWhite's 1:50,000 layer 5";
        dlg.Button(IDC_SWATCH_FIRST + 5)->click(); // cancelled
        EXPECT_EQ(dlg.Tables().pal, expected.pal);
        dlg.SetColourMode(sheetwarp::kModeOriginal);
        dlg.SetColourMode(sheetwarp::kModeBlackWhite);
        EXPECT_EQ(dlg.CurrentColourTable()[16].rgbRed, 255) << "the changed colour is back";
        // Where the sample holds 4 the preview shows layer 3's colour.
        const QImage& preview = dlg.PreviewImage();
        bool found = false;
        for (int y = 0; y < preview.height() && !found; ++y)
            for (int x = 0; x < preview.width() && !found; ++x)
                if (preview.pixelIndex(x, y) == 4) {
                    EXPECT_EQ(QColor(preview.pixel(x, y)), QColor(230, 230, 230));
                    found = true;
                }
        EXPECT_TRUE(found);
        dlg.Button(IDCANCEL)->click();
    });
    dlg.DoModal();
}

TEST_F(SheetwarpDlg, SettingsWrittenReadAndWrittenAgainAreTheSame)
{
    WriteDataFolder(data_.path());
    WriteText(work_ + "/Sheetwarp.ini", Settings(data_.filePath("KANRI2K.CSV"), 70, 2, 9));
    for (const char* copy : {"first.ini", "second.ini"}) {
        CGSIImageDlg dlg(false);
        QTimer::singleShot(0, [&] { dlg.Button(IDCANCEL)->click(); });
        dlg.DoModal();
        QFile::copy(work_ + "/Sheetwarp.ini", work_ + "/" + copy);
    }
    const std::string first = ReadAll((work_ + "/first.ini").toStdString());
    EXPECT_NE(first.find("DestZone,9\nOrgPal,0xffffff,0xff00,"), std::string::npos) << first;
    EXPECT_EQ(ReadAll((work_ + "/second.ini").toStdString()), first);
}

// Margins typed and not yet converted with are saved on closing, the one
// still being typed included.
TEST_F(SheetwarpDlg, TypedMarginsAreSavedOnClosing)
{
    WriteDataFolder(data_.path());
    WriteText(work_ + "/Sheetwarp.ini", Settings(data_.filePath("KANRI2K.CSV"), 50, 0, 0));
    CGSIImageDlg dlg(false);
    QTimer::singleShot(0, [&] {
        QApplication::setActiveWindow(&dlg);
        const struct {
            int id;
            const char* typed;
        } margins[] = {{IDC_MARGIN_LEFT, "60"}, {IDC_MARGIN_TOP, "70"}, {IDC_MARGIN_BOTTOM, "80"}};
        for (const auto& margin : margins) {
            platform::testing::TypeInto(dlg.Edit(margin.id), margin.typed);
        }
        dlg.Button(IDCANCEL)->click();
    });
    dlg.DoModal();
    const std::string saved = ReadAll((work_ + "/Sheetwarp.ini").toStdString());
    EXPECT_NE(saved.find("SrcMapSpace,60,70,75,80\n"), std::string::npos) << saved;
}

TEST_F(SheetwarpDlg, EmptyOutputPathIsRefused)
{
    WriteDataFolder(data_.path());
    WriteText(work_ + "/Sheetwarp.ini", Settings(data_.filePath("KANRI2K.CSV"), 50, 0, 0));
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    CGSIImageDlg dlg(false);
    QTimer::singleShot(0, [&] {
        dlg.Button(IDC_ADD_ALL)->click();
        dlg.SetDlgItemText(IDC_OUTPUT_PATH, "  ");
        dlg.Button(IDOK)->click();
        EXPECT_FALSE(dlg.LastOutcome().has_value());
        dlg.Button(IDCANCEL)->click();
    });
    dlg.DoModal();
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("変換先のディレクトリを指定ください。")});
    EXPECT_EQ(QDir(data_.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{"5339"});
}

TEST_F(SheetwarpDlg, CancelledConversionIsNotReportedAsFinished)
{
    WriteDataFolder(data_.path());
    WriteText(work_ + "/Sheetwarp.ini", Settings(data_.filePath("KANRI2K.CSV"), 50, 1, 56));
    platform::testing::ScriptedMessageBoxes boxes({IDOK});
    CGSIImageDlg dlg(false);
    QTimer::singleShot(0, [&] {
        dlg.Button(IDC_ADD_ALL)->click();
        dlg.SetDlgItemText(IDC_OUTPUT_PATH, data_.filePath("out"));
        dlg.Button(IDOK)->click();
        dlg.Button(IDCANCEL)->click();
    });
    dlg.DoModal();
    // UTM zone 56 has no tiles: the job fails and says so.
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Convert Error")});
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].caption, QStringLiteral("Convert Result"));
}

TEST_F(SheetwarpDlg, BatchCancelLogsUserCancelAndStops)
{
    const QString first = data_.filePath("d1"), second = data_.filePath("d2");
    WriteDataFolder(first);
    WriteDataFolder(second);
    WriteText(work_ + "/Sheetwarp.ini", Settings(first + "/KANRI2K.CSV", 100, 0, 0));
    WriteText(work_ + "/Sheetwarp.csv", (first + "/KANRI2K.CSV\n" + second + "/KANRI2K.CSV\n").toStdString());
    // Cancel, again and again, while the first progress dialog shows (a
    // click before the worker has started would be overwritten by its start).
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* progress = qobject_cast<toolcommon::ProgressDlg*>(QApplication::activeModalWidget()))
            progress->Button(IDCANCEL)->click();
    });
    poll.start(1);
    platform::testing::ScriptedMessageBoxes boxes;
    CGSIImageDlg dlg(true);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL) << "the batch closes the dialog";
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "nothing waits for a click";
    const std::string log = ReadAll((first + "/GSICD50KC/Sheetwarp.log").toStdString());
    EXPECT_NE(log.find("\t" + first.toStdString() + "/KANRI2K.CSVUser Cancel\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Convert Finish"), std::string::npos);
    EXPECT_FALSE(QDir(second + "/GSICD50KC").exists()) << "the batch stops";
}

// The program as installed, run with a fixture home folder.
class SheetwarpProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        work_ = home_.filePath("Documents/Chartwise");
        QDir().mkpath(work_);
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home_.path());
        env.insert("XDG_CONFIG_HOME", home_.filePath(".config"));
        env.insert("XDG_DATA_HOME", home_.filePath(".local/share"));
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("LANG", "C.UTF-8");
        env.insert("LC_ALL", "C.UTF-8");
        return env;
    }
    QString Program() const { return QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools/Sheetwarp"); }

    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QString work_;
};

TEST_F(SheetwarpProgram, BatchConvertsEveryListAndEndsByItself)
{
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString first = home_.filePath("data1"), second = home_.filePath("data2"), out = home_.filePath("out1");
    WriteDataFolder(first);
    WriteDataFolder(second);
    WriteText(work_ + "/Sheetwarp.ini", Settings(first + "/KANRI2K.CSV", 50, 0, 0));
    WriteText(work_ + "/Sheetwarp.csv", (first + "/KANRI2K.CSV," + out + "\n" + second + "/KANRI2K.CSV\nxx\n" +
                                         first + "/KANRI2K.CSV\n").toStdString());
    QProcess program;
    program.setProcessEnvironment(Environment());
    program.start(Program(), {"/c"});
    ASSERT_TRUE(program.waitForFinished(120000)) << "the batch ends by itself";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);

    for (const QString& folder : {out, second}) {
        SCOPED_TRACE(folder.toStdString());
        const std::string tile = (folder + "/GSICD50KC/5339/533946.tif").toStdString();
        ASSERT_TRUE(QFile::exists(QString::fromStdString(tile)));
        const std::vector<double> b = conversion_test::GdalBounds(conversion_test::GdalInfo(tile));
        EXPECT_NEAR(b[0], 139.75, 1e-7);
        EXPECT_NEAR(b[1], 35 + 50 / 60.0, 1e-7);
        EXPECT_NEAR(b[2], 140.0, 1e-7);
        EXPECT_NEAR(b[3], 35 + 40 / 60.0, 1e-7);
        const QJsonObject info = conversion_test::GdalInfo(tile);
        EXPECT_EQ(info["size"].toArray()[0].toInt(), 2200);
        EXPECT_EQ(info["size"].toArray()[1].toInt(), 1850);
    }
    const std::string log1 = ReadAll((out + "/GSICD50KC/Sheetwarp.log").toStdString());
    const std::string log2 = ReadAll((second + "/GSICD50KC/Sheetwarp.log").toStdString());
    // The log speaks the suite's Japanese whatever the locale, in the code page.
    const std::string finished = platform::Utf8ToCp932Lenient("変換済み");
    EXPECT_NE(log1.find("\t" + first.toStdString() + "/KANRI2K.CSV" + finished + "\n"), std::string::npos) << log1;
    EXPECT_EQ(std::count(log1.begin(), log1.end(), '\n'), 1) << "the line after \"xx\" is not run";
    EXPECT_NE(log2.find("\t" + second.toStdString() + "/KANRI2K.CSV" + finished + "\n"), std::string::npos) << log2;
    EXPECT_FALSE(QFile::exists("/GSICD50KC"));
    EXPECT_FALSE(QDir(first + "/GSICD50KC").exists()) << "the first line named its folder";
    EXPECT_TRUE(QFile::exists(work_ + "/Sheetwarp.ini"));
}

TEST_F(SheetwarpProgram, UpperCaseSwitchStartsInteractively)
{
    QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString first = home_.filePath("data1");
    WriteDataFolder(first);
    WriteText(work_ + "/Sheetwarp.ini", Settings(first + "/KANRI2K.CSV", 50, 0, 0));
    WriteText(work_ + "/Sheetwarp.csv", (first + "/KANRI2K.CSV\n").toStdString());
    QProcess program;
    program.setProcessEnvironment(Environment());
    program.start(Program(), {"/C"});
    ASSERT_TRUE(program.waitForStarted(10000));
    EXPECT_FALSE(program.waitForFinished(3000)) << "the dialog waits for the user";
    EXPECT_FALSE(QDir(first + "/GSICD50KC").exists());
    program.kill();
    program.waitForFinished(10000);
}

TEST(SheetwarpStart, SecondStartShowsTheMessage)
{
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        platform::SingleInstance first(QStringLiteral("VORERID_Instance"));
        ASSERT_TRUE(first.TryAcquire());
        platform::testing::ScriptedMessageBoxes boxes;
        int dialogs = 0;
        toolcommon::CToolApp app("Sheetwarp", [&dialogs] {
            ++dialogs;
            return std::unique_ptr<platform::TemplateDialog>();
        });
        EXPECT_EQ(app.InitInstance(), FALSE);
        EXPECT_EQ(dialogs, 0);
        ASSERT_EQ(boxes.Texts().size(), 1);
        EXPECT_TRUE(boxes.Texts()[0] == "System already startup" || boxes.Texts()[0] == QStringLiteral("既に起動しています"));
    }
    qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace sheetwarp_app
