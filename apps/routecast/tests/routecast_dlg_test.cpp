/*
 * Drives the dialog through its own fields and buttons and checks the field texts, the message
 * boxes and the files left on disk. A hook answers the file dialogs with a fixed path, and
 * ScriptedMessageBoxes collects the texts of boxes that would otherwise wait for a click. Convert
 * is the common path: it fills both fields, presses OK and returns the texts shown. The last test
 * goes through the application object and its modal loop instead.
 */
#include "apps/routecast/routecast_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/testing/test_hooks.h"
#include "platform/testing/typing.h"
#include "tools/common/ui/tool_app.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <fstream>
#include <gtest/gtest.h>

using routecast::CRoutecastDlg;

namespace {

// Calls OnInitDialog itself, so the controls are ready for use without a modal loop.
class Dialog : public CRoutecastDlg {
public:
    Dialog() { OnInitDialog(); }
};

// Two track points, the first with an escaped ampersand in its name and the second without a name.
// The round trip below counts on two points and on the first elevation being 10.
const char kGpx[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="t" xmlns="http://www.topografix.com/GPX/1/1"><trk><trkseg>
<trkpt lat="35.5" lon="139.5"><ele>10</ele><name>A&amp;B</name></trkpt>
<trkpt lat="35.6" lon="139.6"><ele>11</ele></trkpt>
</trkseg></trk></gpx>
)";

void Write(const QString& path, const char* text)
{
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test reads it. Binary mode keeps the line ends as written.
    std::ofstream(path.toStdString(), std::ios::binary) << text;
}

QStringList Convert(Dialog& dlg, const QString& source, const QString& destination)
{
    dlg.SetDlgItemText(routecast::IDC_SOURCE, source);
    dlg.SetDlgItemText(routecast::IDC_DESTINATION, destination);
    // Created just before the click, so the returned list holds the boxes of this one conversion.
    platform::testing::ScriptedMessageBoxes boxes;
    dlg.Button(IDOK)->click();
    return boxes.Texts();
}

TEST(CRoutecastDlg, BrowsingTheSourceProposesTheOtherKind)
{
    Dialog dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("GPSルート　GPX->Shapeファイル(線図形/点属性)->GPX 整形変換"));
    // The extension is compared without regard to case, as x.SHP shows, and an .xml source is
    // treated like a .gpx one. From the second case on, the destination still holds the previous
    // proposal and may therefore be replaced.
    const struct {
        QString chosen;
        QString proposed;
    } cases[] = {{"/d/x.gpx", "/d/x.shp"}, {"/d/x.SHP", "/d/x.gpx"}, {"/d/x.xml", "/d/x.shp"}};
    for (const auto& c : cases) {
        // The hook refers to the current case, so the previous hook is put back before the loop
        // moves on.
        auto previous = platform::SetFileDialogHook([&](const platform::FileDialogRequest& request) {
            EXPECT_TRUE(request.fileMustExist);
            return std::optional<QString>(c.chosen);
        });
        dlg.Button(routecast::IDC_BROWSE_SOURCE)->click();
        platform::SetFileDialogHook(previous);
        EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_SOURCE), c.chosen);
        EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), c.proposed);
    }
    auto previous = platform::SetFileDialogHook([](const platform::FileDialogRequest&) { return std::optional<QString>("/d/y.gpx"); });
    dlg.Button(routecast::IDC_BROWSE_DESTINATION)->click();
    platform::SetFileDialogHook(previous);
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), "/d/y.gpx");
    // Picking a destination leaves the source of the last case in place.
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_SOURCE), "/d/x.xml");
}

using platform::testing::TypeInto;

// A typed source counts as a picked one: Enter (which converts nothing) or
// leaving the field proposes the other kind while the destination is empty
// or still proposed, a destination the user typed stays whether the next
// source is typed or picked, and a source typed without leaving the field is
// read before the conversion.
TEST(CRoutecastDlg, ATypedSourceProposesTheOtherKindAndKeepsATypedDestination)
{
    QTemporaryDir dir;
    Write(dir.filePath("walk.gpx"), kGpx);
    Write(dir.filePath("run.gpx"), kGpx);
    Dialog dlg;
    dlg.show();
    // Leaving a field is a focus change, which needs a shown and active window.
    QApplication::setActiveWindow(&dlg);
    QLineEdit* source = dlg.Edit(routecast::IDC_SOURCE);
    QLineEdit* destination = dlg.Edit(routecast::IDC_DESTINATION);
    // Lives until the end of the test, so the last check can count the boxes of the whole
    // sequence.
    platform::testing::ScriptedMessageBoxes boxes;
    TypeInto(source, dir.filePath("walk.gpx"));
    QTest::keyClick(source, Qt::Key_Return);
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), dir.filePath("walk.shp"));
    EXPECT_TRUE(boxes.Texts().isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("walk.shp")));
    // The destination still holds the proposed walk.shp, so moving the focus away replaces it with
    // walk.gpx. A proposal depends on the name alone; no walk.SHP was written here.
    TypeInto(source, dir.filePath("walk.SHP"));
    destination->setFocus();
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), dir.filePath("walk.gpx"));

    TypeInto(destination, dir.filePath("mine.shp"));
    TypeInto(source, dir.filePath("walk.gpx"));
    QTest::keyClick(source, Qt::Key_Return);
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), dir.filePath("mine.shp"));
    dlg.Button(IDOK)->click();
    // The point shapes go to a file with "Pt" added to the base name, so mine.shp comes with
    // minePt.shp.
    EXPECT_TRUE(QFile::exists(dir.filePath("minePt.shp")));
    auto previous = platform::SetFileDialogHook(
        [&](const platform::FileDialogRequest&) { return std::optional<QString>(dir.filePath("walk.SHP")); });
    dlg.Button(routecast::IDC_BROWSE_SOURCE)->click();
    platform::SetFileDialogHook(previous);
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_SOURCE), dir.filePath("walk.SHP"));
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), dir.filePath("mine.shp")) << "a picked source too";

    dlg.SetDlgItemText(routecast::IDC_DESTINATION, QString());
    TypeInto(source, dir.filePath("run.gpx"));
    // click() does not move the focus, so the typed source has not been taken over by leaving the
    // field. OK has to read it first, or the destination would still be empty.
    dlg.Button(IDOK)->click();
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), dir.filePath("run.shp"));
    EXPECT_TRUE(QFile::exists(dir.filePath("runPt.shp")));

    // The same source with the destination emptied: the proposal comes back
    // before the run instead of the run writing a bare ".shp".
    QFile::remove(dir.filePath("runPt.shp"));
    dlg.SetDlgItemText(routecast::IDC_DESTINATION, QString());
    dlg.Button(IDOK)->click();
    EXPECT_EQ(dlg.GetDlgItemText(routecast::IDC_DESTINATION), dir.filePath("run.shp"));
    EXPECT_TRUE(QFile::exists(dir.filePath("runPt.shp")));
    // Three presses of OK, one for mine.shp and two for run.shp, give three boxes; Enter added
    // none.
    EXPECT_EQ(boxes.Texts(), QStringList(3, "変換は完了しました"));
}

TEST(CRoutecastDlg, ConvertsBothWaysAndStaysOpen)
{
    QTemporaryDir dir;
    Write(dir.filePath("walk.gpx"), kGpx);
    Dialog dlg;
    dlg.show();
    EXPECT_EQ(Convert(dlg, dir.filePath("walk.gpx"), dir.filePath("walk.shp")), QStringList{"変換は完了しました"});
    EXPECT_TRUE(QFile::exists(dir.filePath("walk.shp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("walkPt.shp")));
    // The point file is the source of the way back, so its two points return as two waypoints, and
    // the elevation 10 is written with two decimals.
    EXPECT_EQ(Convert(dlg, dir.filePath("walkPt.shp"), dir.filePath("back.gpx")), QStringList{"変換は完了しました"});
    QFile back(dir.filePath("back.gpx"));
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    const QByteArray text = back.readAll();
    EXPECT_EQ(text.count("<wpt "), 2);
    EXPECT_TRUE(text.contains("<ele>10.00</ele>"));
    EXPECT_TRUE(dlg.isVisible());
}

TEST(CRoutecastDlg, ReportsFailures)
{
    QTemporaryDir dir;
    Write(dir.filePath("broken.gpx"), "<gpx><trk>");
    Write(dir.filePath("walk.gpx"), kGpx);
    Dialog dlg;
    // The text for unreadable GPX is left open: one box, not the success text, and no b.shp on
    // disk.
    const QStringList broken = Convert(dlg, dir.filePath("broken.gpx"), dir.filePath("b.shp"));
    ASSERT_EQ(broken.size(), 1);
    EXPECT_NE(broken.front(), "変換は完了しました");
    EXPECT_FALSE(QFile::exists(dir.filePath("b.shp")));
    EXPECT_EQ(Convert(dlg, dir.filePath("walk.gpx"), dir.filePath("walk.gpx")),
              QStringList{"変換先が変換元と同じファイルです。別の名前を指定してください"});
    EXPECT_EQ(Convert(dlg, dir.filePath("walk.gpx"), dir.filePath("none/w.shp")),
              QStringList{"変換先のファイルが作成できません。変換できませんでした\n" + dir.filePath("none/w.shp")
                          + "\n原因: 出力先のフォルダーがありません。"});
    // No walk.txt was written and its extension is neither kind, so just the number of boxes is
    // checked.
    EXPECT_EQ(Convert(dlg, dir.filePath("walk.txt"), dir.filePath("w.shp")).size(), 1);
}

// The program's own path: the application object shows the dialog modally,
// a conversion runs through it and ｷｬﾝｾﾙ ends the program.
TEST(RoutecastProgram, ConvertsAndEndsOnCancel)
{
    QTemporaryDir dir;
    Write(dir.filePath("walk.gpx"), kGpx);
    QStringList texts;
    toolcommon::CToolApp app("Routecast", [] { return std::make_unique<CRoutecastDlg>(); });
    // InitInstance blocks in the modal loop, so the steps are queued beforehand and run once that
    // loop handles events.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<CRoutecastDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->SetDlgItemText(routecast::IDC_SOURCE, dir.filePath("walk.gpx"));
        dlg->SetDlgItemText(routecast::IDC_DESTINATION, dir.filePath("walk.shp"));
        platform::testing::ScriptedMessageBoxes boxes;
        dlg->Button(IDOK)->click();
        // Copied out because the box collector ends with this lambda, while the check follows
        // after InitInstance returns.
        texts = boxes.Texts();
        dlg->Button(IDCANCEL)->click();
    });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(texts, QStringList{"変換は完了しました"});
    EXPECT_TRUE(QFile::exists(dir.filePath("walkPt.shp")));
}

} // namespace
