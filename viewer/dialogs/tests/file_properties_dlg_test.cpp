/*
 * Runs the file properties dialog on hand-made layers and checks which source fills its list: the
 * layer itself, a reader made from the layer's path, the dialog's reading of an image file, or
 * nothing. A recording layer counts the calls it gets, and the fixture's factory notes each path
 * for which a Shape reader is requested, so the routes can be told apart. That factory is static
 * state of the dialog: the fixture sets it before each of its tests and empties it afterwards. The
 * final test registers the real Shape reader instead and compares its record count with the one
 * ogrinfo prints.
 */
#include "viewer/dialogs/file_properties_dlg.h"

#include "platform/testing/test_hooks.h"
#include "viewer/crs/tests/new_map_fixtures.h"
#include "viewer/layer/base_obj.h"
#include "viewer/shape/shp_facts_reader.h"
#include "viewer/shape/shp_file.h"

#include <QFile>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

using crstest::Fixtures;

// Compared with the complete list of message box texts, so a second box or other wording fails a
// test as well.
const char* const kNoFile = "現在レイヤーの表示ファイルがありません。";

// A layer that lists one row of its own and counts the calls.
class ListingLayer : public CBaseObj {
public:
    ListingLayer(int kind, std::string file)
    {
        LayerKind = kind;
        FileName = std::move(file);
    }
    // The row leaves column 2 empty, where the tests look for property names, so it cannot be
    // mistaken for a row read from an image. The list owns the item through the constructor's
    // parent argument.
    BOOL FillInfoList(QTreeWidget* list, QDialog* owner) override
    {
        ++calls;
        owner_ = owner;
        new QTreeWidgetItem(list, {"1", "layer"});
        return answer;
    }
    int calls = 0;
    BOOL answer = TRUE;
    QDialog* owner_ = nullptr;
};

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Reads top-level rows only and adds one cell per row, even an empty one. Index i therefore means
// the same row in two calls for different columns, which lets a key be matched with its value.
QStringList Column(const QTreeWidget* list, int column)
{
    QStringList cells;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        cells << list->topLevelItem(i)->text(column);
    return cells;
}

class FilePropertiesDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stands in for the real reader and returns a layer of kind 0 that also adds a row. The
        // lambda holds this fixture's address, so it may stay installed only as long as the
        // fixture lives.
        CFilePropertiesDlg::SetShapeReaderFactory([this](const std::string& path) -> std::unique_ptr<CBaseObj> {
            shapePaths.push_back(path);
            return std::make_unique<ListingLayer>(0, path);
        });
    }
    // Replaces the lambda with an empty function before the fixture is destroyed; otherwise a
    // dialog in a later test could call into a dead object.
    void TearDown() override { CFilePropertiesDlg::SetShapeReaderFactory({}); }

    std::vector<std::string> shapePaths;
    Fixtures files;
};

TEST_F(FilePropertiesDlgTest, LayerKindChoosesWhoLists)
{
    // Tiff means that the dialog reads the file itself, which shows as a "Width x Height" row.
    enum class By { Layer, ShapeReader, Tiff, Nothing };
    static const struct {
        const char* name;
        int kind;
        const char* file;
        By by;
        // Separate from `by`, because an empty list does not settle whether a message appears:
        // kind 155 with "r.txt" stays silent, while kind 241 with "x.gif" reports.
        bool message;
    } cases[] = {
        {"point layer", 101, "a.shp", By::Layer, false},
        {"GPS layer without a file", 201, "", By::Layer, false},
        {"text layer", 157, "t.shp", By::Layer, false},
        {"mesh-tiled Shape", 107, "m.shp", By::ShapeReader, false},
        {"mesh-tiled Shape without a file", 108, "", By::Nothing, true},
        {"route movie over Shape", 155, "r.SHP", By::ShapeReader, false},
        {"route movie over GPX", 155, "r.gpx", By::Layer, false},
        {"route movie over another file", 155, "r.txt", By::Nothing, false},
        {"TIFF layer", 211, "x.tif", By::Layer, false},
        {"MrSID layer without a file", 213, "", By::Nothing, true},
        {"background TIFF in capitals", 99, "IMG.TIF", By::Tiff, false},
        {"background without a file", 99, "", By::Nothing, true},
        {"background of another type", 99, "x.gif", By::Nothing, false},
        {"tiled TIFF", 231, "IMG.TIF", By::Tiff, false},
        {"tiled layer without a file", 221, "", By::Nothing, false},
        {"tiled layer of another type", 241, "x.gif", By::Nothing, true},
        {"unknown kind", 300, "IMG.TIF", By::Nothing, true},
    };
    const std::string tif = files.Image("IMG.TIF", 8, 4, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shapePaths.clear();
        // Only "IMG.TIF" is swapped for the path of a real image; the other names reach the dialog
        // as they stand in the table. Kind 300 gets the real image too, so its empty list comes
        // from the kind and not from an absent file.
        const std::string file = std::string(c.file) == "IMG.TIF" ? tif : c.file;
        ListingLayer layer(c.kind, file);
        CFilePropertiesDlg dialog;
        dialog.Layer = &layer;
        platform::testing::ScriptedMessageBoxes boxes;
        EXPECT_EQ(dialog.ListProperties(), TRUE);

        EXPECT_EQ(layer.calls, c.by == By::Layer ? 1 : 0);
        if (c.by == By::Layer) {
            EXPECT_EQ(layer.owner_, &dialog);
        }
        // One request with the path unchanged is expected, so "r.SHP" must arrive with its
        // capitals. The layer's own count stays 0 on this route.
        EXPECT_EQ(shapePaths, c.by == By::ShapeReader ? std::vector<std::string>{file} : std::vector<std::string>{});
        const QStringList keys = Column(dialog.List(), 2);
        EXPECT_EQ(keys.contains("Width x Height"), c.by == By::Tiff) << keys.join(',').toStdString();
        if (c.by == By::Nothing) {
            EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
        }
        EXPECT_EQ(boxes.Texts(), c.message ? QStringList{kNoFile} : QStringList{});
        // The path box is filled in every case, including those that list nothing or show the
        // message.
        EXPECT_EQ(dialog.PathBox()->toPlainText(), Q(file));
    }
}

// The table above expects TRUE even where nothing is listed, so a FALSE here can only be the
// layer's own answer passed on.
TEST_F(FilePropertiesDlgTest, ListingLayerAnswerIsTheResult)
{
    ListingLayer layer(102, "line.shp");
    layer.answer = FALSE;
    CFilePropertiesDlg dialog;
    dialog.Layer = &layer;
    EXPECT_EQ(dialog.ListProperties(), FALSE);
}

TEST_F(FilePropertiesDlgTest, ReaderRowsAreNumberedInFiveColumns)
{
    const QString bmp = Q(files.Path("pic.bmp"));
    // BMP3 and TrueColor ask for a plain Windows bitmap without a palette. Its compression field
    // is then 0, which the sixth row must show with its name.
    crstest::ToolOutput("convert", {"-size", "5x3", "plasma:", "-type", "TrueColor", "BMP3:" + bmp});
    ListingLayer layer(99, bmp.toStdString());
    CFilePropertiesDlg dialog;
    dialog.Layer = &layer;
    dialog.ListProperties();

    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->columnCount(), 5);
    const QTreeWidgetItem* header = list->headerItem();
    EXPECT_EQ((QStringList{header->text(0), header->text(1), header->text(2), header->text(3), header->text(4)}),
              (QStringList{"No", "名前", "項目", "値", "値名"}));
    EXPECT_EQ(Column(list, 0), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(list->topLevelItem(5)->text(3), "0");
    EXPECT_EQ(list->topLevelItem(5)->text(4), "非圧縮 RGB");
    // Sized to their contents: the longest name of a value shows whole.
    EXPECT_GE(list->columnWidth(4), list->fontMetrics().horizontalAdvance("ビット数/ピクセル"));
    EXPECT_EQ(dialog.PathBox()->toPlainText(), bmp);
}

// The files hold 64 filler bytes, and still neither a row nor a message may appear. The widths
// tell the two formats apart: the value column is 60 for both, the value name column 120 for ECW
// and 220 for MrSID. "image.SID" also shows that the extension's case does not matter.
TEST_F(FilePropertiesDlgTest, EcwAndMrSidFilesListNothing)
{
    static const struct {
        const char* name;
        const char* file;
        int valueWidth;
        int valueNameWidth;
    } cases[] = {
        {"ECW", "image.ecw", 60, 120},
        {"MrSID", "image.SID", 60, 220},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.Write(c.file, QByteArray(64, 'x'));
        ListingLayer layer(99, path);
        CFilePropertiesDlg dialog;
        dialog.Layer = &layer;
        platform::testing::ScriptedMessageBoxes boxes;
        dialog.ListProperties();
        EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
        EXPECT_EQ(dialog.List()->columnCount(), 5);
        EXPECT_EQ(dialog.List()->columnWidth(3), c.valueWidth);
        EXPECT_EQ(dialog.List()->columnWidth(4), c.valueNameWidth);
        EXPECT_EQ(dialog.PathBox()->toPlainText(), Q(path));
        EXPECT_TRUE(boxes.Texts().isEmpty());
    }
}

TEST_F(FilePropertiesDlgTest, DoModalListsBeforeShowing)
{
    const std::string tif = files.Image("page.tif", 6, 2, {});
    ListingLayer layer(99, tif);
    CFilePropertiesDlg dialog;
    dialog.Layer = &layer;
    // A row count cannot be -1, so this value remaining would mean that the timer never ran.
    int rowsWhenShown = -1;
    // Queued before DoModal because that call blocks. The callback runs inside the dialog's event
    // loop, counts the rows already there, and ends the loop with the code DoModal returns.
    QTimer::singleShot(0, &dialog, [&] {
        rowsWhenShown = dialog.List()->topLevelItemCount();
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(rowsWhenShown, 12);
    EXPECT_EQ(dialog.windowTitle(), "ファイル属性");
}

// The Shape module's own reader behind the mesh-tiled kinds, and a Shape
// layer listing itself: the same facts as ogrinfo gives.
TEST(FilePropertiesDlgShape, ShapeFilesListThroughTheirReader)
{
    Fixtures files;
    const std::string shp = files.Shape("places", crstest::kTwoPoints, "EPSG:6677");
    const QString info = QString::fromUtf8(crstest::ToolOutput("ogrinfo", {"-so", "-al", Q(shp)}));
    const QString featureCount = QRegularExpression(R"re(Feature Count: (\d+))re").match(info).captured(1);
    ASSERT_FALSE(featureCount.isEmpty()) << info.toStdString();
    RegisterShpFactsReader();
    // A failing ASSERT returns from the test at once; the destructor empties the static factory on
    // that path too.
    struct Unregister {
        ~Unregister() { CFilePropertiesDlg::SetShapeReaderFactory({}); }
    } unregister;

    CShpFile opened;
    ASSERT_TRUE(opened.OpenShape(shp, "rb"));
    opened.FileName = shp;
    opened.LayerKind = 101;
    // Kind 106 sends the dialog to the registered reader by path, so this layer's own count must
    // stay 0, whereas `opened` with kind 101 lists itself.
    ListingLayer meshTiled(106, shp);
    ListingLayer missing(106, files.Path("missing.shp"));
    for (CBaseObj* layer : std::initializer_list<CBaseObj*>{&opened, &meshTiled}) {
        SCOPED_TRACE(layer->LayerKind);
        CFilePropertiesDlg dialog;
        dialog.Layer = layer;
        dialog.ListProperties();
        const QStringList keys = Column(dialog.List(), 2);
        const QStringList values = Column(dialog.List(), 3);
        const int records = keys.indexOf("Record Count");
        // indexOf gives -1 when the key is absent, so the test must stop here before -1 is used as
        // an index into `values`.
        ASSERT_GE(records, 0) << keys.join(',').toStdString();
        EXPECT_EQ(values[records], featureCount);
        EXPECT_TRUE(Column(dialog.List(), 4).contains("SHPT_POINT"));
        EXPECT_EQ(meshTiled.calls, 0);
    }
    CFilePropertiesDlg dialog;
    dialog.Layer = &missing;
    platform::testing::ScriptedMessageBoxes boxes;
    // A path that is set but cannot be opened gives an empty list without the message, unlike a
    // mesh-tiled layer with no path.
    dialog.ListProperties();
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 0);
    EXPECT_TRUE(boxes.Texts().isEmpty());
}

} // namespace
