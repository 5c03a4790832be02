/*
 * Exercises how the main frame reads and saves XML work files. Most tests put the round-trip map
 * into a folder of the test, read it, and then read, save or damage a further file. They compare
 * the frame's state with what it was: layer aliases, map path, window title and the recent-file
 * list in the profile. Message boxes are caught by a recorder or a hook, which has to be in place
 * before the call that may raise one. Files refused up front must leave the shown map alone, while
 * a read that fails midway must leave the frame without a path to save to.
 */
#include "viewer/frame/main_frame.h"

#include "viewer/frame/chartwise_app.h"
#include "viewer/frame/tests/work_file_fixtures.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/table/grid_view.h"

#include "platform/desktop/message_box.h"
#include "platform/testing/test_hooks.h"

#include <QAction>
#include <QCryptographicHash>
#include <QProcess>
#include <QPushButton>
#include <QSlider>

namespace workfiletest {
namespace {

using Names = std::vector<std::string>;

// Compared as a whole, line break included, so a change to the program's wording has to be made
// here too. Expected for text that is not well formed and for text nested too deep.
constexpr const char* kUnreadable =
    "Chartwiseのワークファイルは読めません。\r\nXML形式は正しくありません。タグが編集した場合、前後対応を確認ください";
// Expected when a well-formed file of the right version lacks an element the reader needs. By then
// the old map is already gone, unlike with the refusals above.
constexpr const char* kSectionError = "XMLファイルの読み込みエラーです、正しいXMLファイルを確かめください。";

// Top layer first, the reverse of the order in the file: a read that stops at the third layer from
// the bottom keeps the last two names. Index 2, the photo layer, is the middle one in both orders.
const Names kRoundTripLayers {"GPS受信", "メッシュ画像", "写真", "地形図", "日本索引図"};

// Taken before and after an operation to show that the file on disk was not rewritten.
QByteArray Sha256(const QString& path) { return QCryptographicHash::hash(ReadBytes(path), QCryptographicHash::Sha256); }

// Entries count from 1, newest first, and an unused one reads as empty. Asking the profile instead
// of the frame shows that the list was really stored.
QString RecentFile(int entry) { return platform::GetProfileString("Recent File List", QStringLiteral("File%1").arg(entry)); }

// Damaged maps are made by a text edit of the good one, so the rest of the file stays valid and a
// refusal can be put down to that edit.
class WorkFileTest : public FrameTest {
protected:
    // The round-trip map with `from` replaced by `to` in its text.
    QString EditedCopy(const QString& map, const QString& name, const QString& from, const QString& to)
    {
        QString text = QString::fromUtf8(ReadBytes(map));
        // If the fixture's text changed, the replacement would silently do nothing and the test
        // would run on an unedited map. It is an EXPECT because ASSERT macros cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        // Replaces every occurrence, so `from` has to be specific enough to hit just the intended
        // element.
        text.replace(from, to);
        // The copy stays in the original's folder, so its relative image paths still resolve.
        const QString path = QFileInfo(map).absolutePath() + "/" + name;
        EXPECT_TRUE(WriteBytes(path, text.toUtf8()));
        return path;
    }
};

TEST_F(WorkFileTest, ReadAndSavedAgainTheFileIsUnchangedButItsSaveTime)
{
    const QString map = PlaceRoundTripMap("maps");
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();

    EXPECT_EQ(Aliases(), kRoundTripLayers) << "bottom layer first in the file";
    // One layer is stored hidden and one visible; a read that gave both the same state would fail
    // on one of them.
    EXPECT_EQ(Legend().topLevelItem(3)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Legend().topLevelItem(2)->checkState(0), Qt::Checked);
    const std::string folder = QFileInfo(map).absolutePath().toStdString() + "/";
    EXPECT_EQ(g_log.opened, (std::vector<std::string> {folder + "images/sheet1.tif", folder + "images/photo.tif", ""}))
        << "relative paths with either separator resolve against the map's folder; the mesh layer is not opened";
    EXPECT_EQ(m_frame->Table()->RememberedFileName, folder + "images/photo.tif");
    EXPECT_EQ(m_frame->MapPath(), map);
    EXPECT_TRUE(m_frame->windowTitle().startsWith(map));
    EXPECT_EQ(RecentFile(1), map);
    EXPECT_EQ(m_frame->DefinedLayerButton()->text(), "日本索引図");
    EXPECT_TRUE(m_frame->LevelSlider()->isEnabled());
    EXPECT_EQ(m_frame->LevelSlider()->maximum(), 5);
    EXPECT_EQ(m_frame->LevelSlider()->value(), 2);
    EXPECT_EQ(m_frame->WorkFileVersion(), WorkFileVersionNumber(GetProgramVersion()));

    // Saved beside the original, so the relative paths can come out as the same text. Saving to
    // another folder has its own test.
    const QString saved = Path("maps/saved.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(saved));
    const QString expected = CanonicalWithoutUpdate(map);
    // A failed conversion yields empty text. Without this check two failures would compare equal
    // and the test would pass.
    ASSERT_FALSE(expected.isEmpty()) << "xmllint is needed (libxml2-utils)";
    EXPECT_EQ(CanonicalWithoutUpdate(saved).toStdString(), expected.toStdString());
    EXPECT_EQ(m_frame->MapPath(), saved);
    // A save under a new name goes to the front of the list and pushes the map that was read to
    // second place.
    EXPECT_EQ(RecentFile(1), saved);
    EXPECT_EQ(RecentFile(2), map);
}

// A layer whose file does not open stays on the map, is named once the map
// is read and laid out (not from inside the reading), and a save writes it
// back as it was read.
TEST_F(WorkFileTest, ALayerThatDoesNotOpenIsNamedAfterReadingAndSavedBack)
{
    const QString map = PlaceRoundTripMap("maps");
    const QString edited = EditedCopy(map, "broken.xml", "images/sheet1.tif", "images/broken.tif");
    // The file exists but holds three bytes, a TIFF signature cut short, so this is not the case
    // of a missing file.
    ASSERT_TRUE(WriteBytes(Path("maps/images/broken.tif"), "II*"));
    QStringList told;
    QString pathWhileTold;
    // A hook of its own rather than the recorder, because the map path has to be sampled at the
    // moment the box appears.
    const platform::MessageBoxHook previous = platform::SetMessageBoxHook([&](const platform::MessageBoxCall& call) {
        told << call.text;
        pathWhileTold = m_frame->MapPath();
        return IDOK;
    });
    const bool read = m_frame->ReadWorkFile(edited);
    // Restored before the first ASSERT after the read: a failing ASSERT returns at once, and the
    // hook refers to local variables that would then be gone.
    platform::SetMessageBoxHook(previous);
    ASSERT_TRUE(read);
    ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
    EXPECT_TRUE(told[0].contains("images/broken.tif")) << told[0].toStdString();
    EXPECT_EQ(pathWhileTold, edited) << "told after the map was read";
    EXPECT_EQ(Aliases(), kRoundTripLayers);

    const QString saved = Path("maps/saved.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(saved));
    const QString expected = CanonicalWithoutUpdate(edited);
    ASSERT_FALSE(expected.isEmpty()) << "xmllint is needed (libxml2-utils)";
    EXPECT_EQ(CanonicalWithoutUpdate(saved).toStdString(), expected.toStdString());
}

TEST_F(WorkFileTest, AMapWithoutBackgroundLeavesTheDialogBarButtonItsLabel)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    // Counts down so that deleting an item does not shift the ones still to be visited.
    for (int i = Legend().topLevelItemCount() - 1; i >= 0; --i) {
        if (CLegendView::LayerOf(Legend().topLevelItem(i)) == Legend().DefinedLayer())
            Legend().DeleteLayerItem(Legend().topLevelItem(i));
    }
    const QString bare = Path("maps/bare.xml");
    ASSERT_TRUE(m_frame->WriteWorkFile(bare));
    // After the first read the button carried the background layer's name. A map without such a
    // layer must bring back the button's own label.
    ASSERT_TRUE(m_frame->ReadWorkFile(bare));
    EXPECT_EQ(m_frame->DefinedLayerButton()->text(), "定義済みレイヤー選択");
}

TEST_F(WorkFileTest, SavedIntoAnotherFolderTheDataKeepTheirFullPaths)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    // Copied unchanged, `images/sheet1.tif` would now mean `backup/images/sheet1.tif`, which does
    // not exist. Hence the full paths expected below.
    const QString copy = Path("backup/copy.xml");
    // Saving does not create folders; the test of the failed save relies on that.
    QDir().mkpath(Path("backup"));
    ASSERT_TRUE(m_frame->WriteWorkFile(copy));
    CXml document;
    ASSERT_TRUE(document.Open(copy.toStdString()));
    EXPECT_EQ(document.SelectSingleNode("//Table/FileName").Text(), Path("maps/images/photo.tif").toStdString());
    EXPECT_EQ(document.SelectNodes("//Layer/FileName")[0].Text(), Path("maps/images/sheet1.tif").toStdString());

    // Emptied first, so the aliases found afterwards must come from the copy and not from the
    // earlier read.
    m_frame->Legend()->ClearLayers();
    ASSERT_TRUE(m_frame->ReadWorkFile(copy));
    EXPECT_EQ(Aliases(), kRoundTripLayers);
}

TEST_F(WorkFileTest, RefusedFilesChangeNothing)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    const QString title = m_frame->windowTitle();
    const QString version = QString::fromStdString(GetProgramVersion());
    ASSERT_TRUE(WriteBytes(Path("maps/broken.xml"), "<ChartwiseWorkFile><Map></ChartwiseWorkFile>"));
    // Well formed and with a version element, so the foreign root name is what has to cause the
    // refusal.
    ASSERT_TRUE(WriteBytes(Path("maps/other.xml"), "<?xml version=\"1.0\"?><gpx><Version>1.0</Version></gpx>"));
    // Far deeper than a recursive walk of the text survives.
    const QString version0 = "<Version>" + QString::fromStdString(GetProgramVersion());
    // The 200000 elements are opened and closed correctly inside the version element, so the text
    // is well formed and only its depth can be the reason to refuse it.
    const QString deep = EditedCopy(map, "deep.xml", version0,
                                    version0 + QString("<v>").repeated(200000) + QString("</v>").repeated(200000));
    // A folder gets the same answer as a missing file. The last case holds as long as the
    // program's own version is below 99.0.0.1.
    const struct {
        const char* name;
        QString path;
        QString message;
    } cases[] = {
        {"missing_file", Path("maps/none.xml"), "ワークファイル「" + Path("maps/none.xml") + "」は存在しません。"},
        {"a_folder", Path("maps"), "ワークファイル「" + Path("maps") + "」は存在しません。"},
        {"not_well_formed", Path("maps/broken.xml"), kUnreadable},
        {"nested_200000_deep", deep, kUnreadable},
        {"other_root", Path("maps/other.xml"), "Chartwiseのワークファイルではありません。"},
        {"no_version", EditedCopy(map, "noversion.xml", "<Version>" + version + "</Version>", ""),
         "Chartwiseのワークファイルではありません。"},
        {"newer_version", EditedCopy(map, "newer.xml", "<Version>" + version + "</Version>", "<Version>99.0.0.1</Version>"),
         "XMLマップファイルバージョンは99.0.0.1、新バージョンソフト使用ください。"},
    };
    // The frame is not reset between cases, so damage done by one refusal would also show in those
    // that follow. The recorder is new each time and must hold exactly one text.
    for (const auto& c : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_FALSE(m_frame->ReadWorkFile(c.path)) << c.name;
        EXPECT_EQ(boxes.Texts(), QStringList {c.message}) << c.name;
        EXPECT_EQ(Aliases(), kRoundTripLayers) << c.name << ": the map shown stays";
        EXPECT_EQ(m_frame->MapPath(), map) << c.name << ": Save still writes the map shown to its file";
        EXPECT_EQ(m_frame->windowTitle(), title) << c.name;
        EXPECT_EQ(RecentFile(1), map) << c.name;
    }
}

// A map saved on Windows in CP932 without an encoding declaration reads with
// its Japanese names; bytes that are neither UTF-8 nor CP932 are refused
// before anything changes, and the file itself is left alone.
TEST_F(WorkFileTest, UndeclaredCp932IsReadAndOtherBytesRefused)
{
    const QString map = PlaceRoundTripMap("maps");
    // XML without a declared encoding counts as UTF-8, so the reader has to find out by itself
    // that the converted copy is something else.
    const QString undeclared = EditedCopy(map, "undeclared.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                          "<?xml version=\"1.0\"?>");
    const QString cp932 = Path("maps/cp932.xml");
    QProcess iconv;
    iconv.setStandardInputFile(undeclared);
    iconv.setStandardOutputFile(cp932);
    iconv.start("iconv", {"-f", "UTF-8", "-t", "CP932"});
    ASSERT_TRUE(iconv.waitForFinished(20000) && iconv.exitCode() == 0) << "iconv is needed";
    // Pure ASCII would come out of the conversion byte for byte the same, and the test would then
    // prove nothing about CP932.
    ASSERT_NE(ReadBytes(cp932), ReadBytes(undeclared)) << "the fixture holds Japanese text";
    {
        platform::testing::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(m_frame->ReadWorkFile(cp932));
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join("\n").toStdString();
        EXPECT_EQ(Aliases(), kRoundTripLayers);
        EXPECT_EQ(m_frame->DefinedLayerButton()->text(), "日本索引図");
    }

    // Fixed "random" bytes: neither UTF-8 nor CP932.
    QByteArray noise;
    quint32 state = 36;
    for (int i = 0; i < 4096; ++i) {
        // A linear congruential generator in wrapping 32-bit arithmetic: the fixed start value
        // gives the same 4096 bytes on every run. The top byte is used because the low bits of
        // such a generator repeat after a short period.
        state = state * 1664525u + 1013904223u;
        noise.append(static_cast<char>(state >> 24));
    }
    // The generator's first byte is 0x40, a plain "@" (36 * 1664525 + 1013904223 = 1073827123,
    // shifted right by 24 is 64). 0x81 is a UTF-8 continuation byte, which cannot start a text, so
    // UTF-8 is ruled out from the first byte.
    noise[0] = '\x81';
    const QString random = Path("maps/random.xml");
    ASSERT_TRUE(WriteBytes(random, noise));
    const QByteArray before = Sha256(random);
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(m_frame->ReadWorkFile(random));
    EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8("「random.xml」の文字コードはUTF-8でもShift_JISでもないので読めません。")});
    EXPECT_EQ(Aliases(), kRoundTripLayers) << "the map shown stays";
    EXPECT_EQ(m_frame->MapPath(), cp932);
    EXPECT_EQ(Sha256(random), before);
}

// A refused file whose map section ends after an extent beyond measure
// leaves the view without a scale; the scale pane shows none rather than a
// wrapped value, both while the read's box is open and after it.
TEST_F(WorkFileTest, TheScalePaneNeverShowsAnImpossibleScale)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    // Repaints and lets pending events run first, so that the text read is the one a user would
    // see at that moment.
    const auto pane = [&] {
        View().repaint();
        QApplication::processEvents();
        return m_frame->StatusBar()->GetPaneText(m_frame->StatusBar()->CommandToIndex(ID_INDICATOR_SCALE));
    };
    const QString good = pane();
    ASSERT_GT(good.toInt(), 0) << good.toStdString();

    // Carries the program's own version so that the file gets past the version check and its map
    // section is really read.
    const QString head = "<ChartwiseWorkFile><Version>" + QString::fromStdString(GetProgramVersion())
        + "</Version><Map><ViewLeft>0</ViewLeft><ViewTop>0</ViewTop>";
    // Each section breaks off after the values given, so the read fails with the extent partly
    // taken over. In the first case 800 pixels cover 1e300 units. In the second the width, 1e308 -
    // (-1e308), exceeds the range of a double and becomes infinite. In the third the view is 0
    // pixels wide.
    const struct {
        const char* name;
        QString map;
    } cases[] = {
        {"infinite_scale", "<ViewRight>800</ViewRight><ViewBottom>600</ViewBottom><WorldLeft>0</WorldLeft>"
                           "<WorldTop>1e300</WorldTop><WorldRight>1e300</WorldRight>"},
        {"scale_not_a_number", "<ViewRight>800</ViewRight><ViewBottom>600</ViewBottom><WorldLeft>-1e308</WorldLeft>"
                               "<WorldTop>1</WorldTop><WorldRight>1e308</WorldRight>"},
        {"no_view_width", "<ViewRight>0</ViewRight><ViewBottom>0</ViewBottom>"},
    };
    for (const auto& c : cases) {
        // Brings back a known scale, so each case starts from the same pane text and not from what
        // the previous one left.
        ASSERT_TRUE(m_frame->ReadWorkFile(map)) << c.name;
        ASSERT_EQ(pane(), good) << c.name;
        const QString path = Path(QString("maps/%1.xml").arg(c.name));
        ASSERT_TRUE(WriteBytes(path, (head + c.map + "</Map></ChartwiseWorkFile>").toUtf8()));
        QStringList shown;
        // The pane is sampled inside the hook because the window can be repainted while a box is
        // open, when the read has not yet returned.
        const platform::MessageBoxHook previous = platform::SetMessageBoxHook([&](const platform::MessageBoxCall&) {
            shown << pane();
            return IDOK;
        });
        EXPECT_FALSE(m_frame->ReadWorkFile(path)) << c.name;
        shown << pane();
        platform::SetMessageBoxHook(previous);
        // One sample is taken after the read, so a second one proves that the hook ran. Otherwise
        // the loop below could pass without having looked at the pane during the box.
        ASSERT_GE(shown.size(), 2) << c.name << ": the read's box was shown";
        for (const QString& text : shown)
            EXPECT_TRUE(text.isEmpty() || text == good) << c.name << ": " << text.toStdString();
    }
}

TEST_F(WorkFileTest, AReadEndedEarlyLeavesNoFileForSaveToOverwrite)
{
    const QString good = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(good));
    // `kept` lists the layers expected after the failure. Without its table section the file
    // yields none, and the layers of the good map do not come back.
    const struct {
        const char* name;
        QString from;
        QString to;
        Names kept;
    } cases[] = {
        // The third layer from the bottom misses a key of its own.
        {"layer_without_a_key", "<LayerAlias>写真</LayerAlias>", "", {"地形図", "日本索引図"}},
        {"no_table", "<Table>", "<Tabelle>", {}},
    };
    for (const auto& c : cases) {
        // The closing tag has to be renamed together with the opening one. Otherwise the text
        // would not be well formed and would be refused before the reading begins, which is
        // another case.
        QString edited = c.from == "<Table>" ? QString::fromUtf8(ReadBytes(good)).replace("</Table>", "</Tabelle>")
                                             : QString::fromUtf8(ReadBytes(good));
        edited.replace(c.from, c.to);
        const QString broken = Path("maps/broken.xml");
        ASSERT_TRUE(WriteBytes(broken, edited.toUtf8()));
        const QByteArray goodHash = Sha256(good);
        const QByteArray brokenHash = Sha256(broken);

        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_FALSE(m_frame->ReadWorkFile(broken)) << c.name;
        EXPECT_EQ(Aliases(), c.kept) << c.name << ": what was read stays";
        EXPECT_EQ(m_frame->MapPath(), "") << c.name;
        EXPECT_EQ(RecentFile(1), good) << c.name;
        // With no map path set, this command has to ask for a name instead of writing. The texts
        // below are in order, the read's error first and then the save's answer, and the hashes
        // show that neither file was touched.
        ASSERT_TRUE(m_frame->Commands().Execute(57603));
        EXPECT_EQ(boxes.Texts(), (QStringList {kSectionError, "保存マップ名が設定されません。\r\n名前付けで保存ください。"}))
            << c.name;
        EXPECT_EQ(Sha256(broken), brokenHash) << c.name;
        EXPECT_EQ(Sha256(good), goodHash) << c.name;
    }
}

TEST_F(WorkFileTest, ExternalEntitiesAreNotExpanded)
{
    const QString secret = Path("secret.txt");
    ASSERT_TRUE(WriteBytes(secret, "TOPSECRET"));
    const QString map = PlaceRoundTripMap("maps");
    QString text = QString::fromUtf8(ReadBytes(map));
    // The declaration is put directly before the root element, where XML wants it, so the file
    // stays well formed.
    text.replace("<ChartwiseWorkFile>", "<!DOCTYPE ChartwiseWorkFile [\n<!ENTITY leak SYSTEM \"file://" + secret
                                             + "\">\n]>\n<ChartwiseWorkFile>");
    // The reference is used in two places, the projection name and a layer alias, so that both the
    // view and the legend are checked. A parser that resolved it would put the other file's text
    // there.
    text.replace("<ProjName>JGD2011 / 緯度経度</ProjName>", "<ProjName>&leak;</ProjName>");
    text.replace("<LayerAlias>写真</LayerAlias>", "<LayerAlias>&leak;</LayerAlias>");
    const QString hostile = Path("maps/hostile.xml");
    ASSERT_TRUE(WriteBytes(hostile, text.toUtf8()));

    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(m_frame->ReadWorkFile(hostile)) << "the declaration itself does no harm";
    EXPECT_EQ(Aliases()[2], "&leak;") << "the reference stays text";
    EXPECT_EQ(View().ProjName.find("TOPSECRET"), std::string::npos);
    for (const std::string& alias : Aliases())
        EXPECT_EQ(alias.find("TOPSECRET"), std::string::npos);
    for (const QString& message : boxes.Texts())
        EXPECT_FALSE(message.contains("TOPSECRET"));
}

TEST_F(WorkFileTest, FailedSaveIsReportedAndChangesNothing)
{
    const QString map = PlaceRoundTripMap("maps");
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    const QString title = m_frame->windowTitle();
    // None of these folders exists, so the file cannot be created.
    const QString target = Path("no/such/folder/map.xml");
    platform::testing::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(m_frame->WriteWorkFile(target));
    EXPECT_EQ(boxes.Texts(),
              QStringList {"「" + target + "」に書き込めません。保存先のフォルダーと書き込みの権限を確認ください。"});
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_EQ(m_frame->MapPath(), map);
    EXPECT_EQ(m_frame->windowTitle(), title);
    EXPECT_EQ(RecentFile(1), map);
    // Had the failed target been entered in the list, the map would have moved down to this place.
    EXPECT_EQ(RecentFile(2), "");
}

TEST_F(WorkFileTest, RecentFilesFollowEveryReadAndSave)
{
    const QString first = PlaceRoundTripMap("one");
    const QString second = PlaceRoundTripMap("two");
    ASSERT_TRUE(m_frame->ReadWorkFile(first));
    ASSERT_TRUE(m_frame->ReadWorkFile(second));
    EXPECT_EQ(RecentFile(1), second);
    EXPECT_EQ(RecentFile(2), first);
    platform::CommandTable& commands = m_frame->Commands();
    // Command 57616 stands for the first entry and 57617 for the second. In the action's text the
    // "&" marks the digit as the shortcut key.
    EXPECT_EQ(commands.Action(57616)->text(), "&1 " + second);
    EXPECT_EQ(commands.Action(57617)->text(), "&2 " + first);
    EXPECT_FALSE(commands.Action(57618)->isVisible());

    // Opening the second entry moves it to the front, so the two entries change places.
    ASSERT_TRUE(commands.Execute(57617));
    EXPECT_EQ(m_frame->MapPath(), first);
    EXPECT_EQ(RecentFile(1), first);
    EXPECT_EQ(RecentFile(2), second);

    // A listed file that was deleted since: the reader says so, the map stays.
    QFile::remove(second);
    platform::testing::ScriptedMessageBoxes boxes;
    // After that swap the deleted file is the second entry, hence the same command again. Execute
    // returns true because the command ran, even though the read it started was refused.
    ASSERT_TRUE(commands.Execute(57617));
    EXPECT_EQ(boxes.Texts(), QStringList {"ワークファイル「" + second + "」は存在しません。"});
    EXPECT_EQ(m_frame->MapPath(), first);
    EXPECT_EQ(Aliases(), kRoundTripLayers);
    EXPECT_FALSE(commands.Execute(57618)) << "an empty entry does nothing";

    // The list is the profile's: a new frame starts with it.
    m_frame.reset();
    CMainFrame next(nullptr, QSize(1200, 900));
    EXPECT_EQ(next.RecentFiles().File(0), first);
    EXPECT_EQ(next.Commands().Action(57616)->text(), "&1 " + first);
}

TEST_F(WorkFileTest, CommandLineWorkFileIsReadWhateverTheCaseOfItsExtension)
{
    ASSERT_TRUE(m_frame->WriteWorkFile(Path("MAP.XML")));
    // The fixture's frame was needed just to write the file; the application creates a main frame
    // of its own.
    m_frame.reset();
    QTemporaryDir runtime;
    CChartwiseApp app;
    // The file name arrives as a command-line argument, and the temporary runtime folder keeps
    // this instance apart from others.
    ASSERT_TRUE(app.InitInstance({Path("MAP.XML")}, "ChartwiseWorkFileTest", runtime.path()));
    EXPECT_EQ(app.MainFrame()->MapPath(), Path("MAP.XML"));
}

} // namespace
} // namespace workfiletest
