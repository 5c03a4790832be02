// What a user reads of a Shape layer whose table is CP932 or UTF-8: the
// table pane of a real frame, the labels of a text layer with its field
// list, and the classification dialog's fields and class values with the
// classes the drawing then gives each record, each against what ogrinfo
// reads of the same files.
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"

#include "platform/desktop/grid_ctrl.h"
#include "platform/testing/test_hooks.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/shape/labels/shp_text.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/shape/shp_polygon_cf.h"
#include "viewer/shape/tests/shape_test_tools.h"
#include "viewer/style/classify/polygon_classify_dlg.h"
#include "viewer/style/classify/tests/classify_dlg_test_support.h"
#include "viewer/table/grid_view.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <map>

namespace workfiletest {
namespace {

// Three squares with a name, a number and a remark; the remark and the
// number of the second are NULL and the first name comes twice, so that a
// class holds two records.
QByteArray SquaresJson(const QStringList& names, const QStringList& remarks)
{
    QString features;
    for (int i = 0; i < names.size(); ++i) {
        // Squares start every 0.5 degrees and are 0.4 wide, so they never touch: 139.0 to 139.4,
        // then 139.5 to 139.9, and so on.
        const double x = 139.0 + 0.5 * i;
        // The first arg call fills %1 to %4 in one pass, so text put in is not searched again. The
        // two calls after it then take the lowest markers left: x goes to every %5 and x + 0.4 to
        // every %6.
        features += QStringLiteral("%1{\"type\":\"Feature\",\"properties\":{\"名称\":\"%2\",\"CODE\":%3,\"備考\":%4},"
                                   "\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[%5,35.0],[%6,35.0],[%6,35.4],"
                                   "[%5,35.4],[%5,35.0]]]}}")
                        .arg(i ? "," : "", names[i], i == 1 ? QStringLiteral("null") : QString::number(i + 1),
                             remarks[i].isEmpty() ? QStringLiteral("null") : "\"" + remarks[i] + "\"")
                        .arg(x)
                        .arg(x + 0.4);
    }
    return ("{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}").toUtf8();
}

// One table to build and how to read it back. names and remarks run in parallel, one entry per
// record, and an empty remark is written as NULL. codePage and languageByte are two separate
// declarations of the encoding, which may both be missing or disagree.
struct TableCase {
    const char* name;
    const char* encoding; // what ogr2ogr writes the table in
    QStringList names;
    QStringList remarks;
    const char* codePage;  // the .cpg left beside the table; none when null
    char languageByte;     // written into the header
    const char* ogrReading; // SHAPE_ENCODING for ogrinfo; empty: as the table declares
};

// The undeclared case has neither declaration, so the viewer must arrive at CP932 unaided while
// ogrinfo is told. In the last case the two contradict each other and the .cpg must win. Some
// UTF-8 values, such as 𠮷 and 😀, take two UTF-16 units in a QString.
const TableCase kCases[] = {
    {"CP932 by .cpg", "CP932", {"①丁目", "～−∥", "①丁目", "ｶﾅ 東京"}, {"髙島屋", "", "㈱№", "﨑"}, "CP932", 0, ""},
    {"CP932 by language byte", "CP932", {"①丁目", "～−∥", "①丁目", "ｶﾅ 東京"}, {"髙島屋", "", "㈱№", "﨑"}, nullptr,
     0x13, ""},
    {"CP932 undeclared", "CP932", {"①丁目", "～−∥", "①丁目", "ｶﾅ 東京"}, {"髙島屋", "", "㈱№", "﨑"}, nullptr, 0,
     "CP932"},
    {"UTF-8 by .cpg", "UTF-8", {"𠮷野", "东京", "𠮷野", "①丁目"}, {"髙", "", "😀", "Ａ"}, "UTF-8", 0, ""},
    {"UTF-8 .cpg over language byte CP932", "UTF-8", {"𠮷野", "东京", "𠮷野", "①丁目"}, {"髙", "", "😀", "Ａ"}, "UTF-8",
     0x13, ""},
};

// The data set of a case, made by ogr2ogr and then given its declarations.
std::string MakeTable(const QTemporaryDir& dir, const TableCase& c, const QString& base)
{
    const QString json = dir.filePath(base + ".geojson");
    shapetest::WriteFile(json, SquaresJson(c.names, c.remarks));
    const QString shp = dir.filePath(base + ".shp");
    shapetest::ToolOutput("ogr2ogr", {"-f", "ESRI Shapefile", "-lco", QStringLiteral("ENCODING=") + c.encoding, shp, json});
    // Whatever .cpg ogr2ogr left is removed first, so that only the declaration of the case
    // remains.
    QFile::remove(dir.filePath(base + ".cpg"));
    if (c.codePage)
        shapetest::WriteFile(dir.filePath(base + ".cpg"), c.codePage);
    QFile dbf(dir.filePath(base + ".dbf"));
    EXPECT_TRUE(dbf.open(QIODevice::ReadWrite));
    // Byte 29 of a dBASE header is the language driver. It is written in every case, so a 0 also
    // wipes out a value set by ogr2ogr. Opening for reading and writing keeps the rest of the
    // file.
    dbf.seek(29);
    dbf.write(&c.languageByte, 1);
    return shp.toStdString();
}

// ogrinfo's features by field, with a NULL as the empty text the viewer shows.
std::vector<std::vector<std::pair<QString, QString>>> OgrFeatures(const std::string& shp, const TableCase& c)
{
    auto features = shapetest::OgrInfoValues(shp, c.ogrReading);
    for (auto& feature : features)
        for (auto& [field, value] : feature)
            if (value == "(null)")
                value.clear();
    return features;
}

// Takes the names from the first feature, in file order; without features the list is empty.
QStringList FieldNames(const std::vector<std::vector<std::pair<QString, QString>>>& features)
{
    QStringList names;
    if (!features.empty())
        for (const auto& [field, value] : features.front())
            names << field;
    return names;
}

// A missing combo box gives an empty list, so the caller's comparison fails and nothing is
// dereferenced.
QStringList ComboItems(QComboBox* combo)
{
    QStringList items;
    for (int i = 0; combo && i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// An 800 x 200 view over all the squares.
class Canvas : public CDrawCtrl {
public:
    Canvas()
    {
        UpPlus = 1;
        resize(800, 200);
        EXPECT_TRUE(CreateBackBuffer(GetBackBufferDC(), RECT {0, 0, 800, 200}));
        // Left, top, right, bottom: the squares reach from 139.0 to 140.9 and from 35.0 to 35.4,
        // so all four lie within it.
        SetWorldRect(138.9, 35.6, 140.9, 34.9);
    }

protected:
    // Nothing is drawn on its own account; the tests draw their layer into the back buffer
    // themselves.
    void OnDraw(DeviceContext*) override {}
};

// Saves a picture only when the environment variable names a folder, so an ordinary run writes
// none.
void Screenshot(QWidget& widget, const QString& name)
{
    if (const char* folder = std::getenv("CHARTWISE_SCREENSHOTS"))
        widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name);
}

class TableEncodingTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterShapeLayers(m_factory);
    }
    CGridCtrl& Grid() { return *m_frame->Table()->GetGridCtrl(); }
    // Row 0 holds the field names and the fields start at column 1.
    QString Cell(int row, int column) { return QString::fromStdString(Grid().GetItemText(row, column)); }
};

// Loads each table into the frame's legend, shows it in the table pane and compares headings and
// cells with ogrinfo, one by one.
TEST_F(TableEncodingTest, TablePaneShowsWhatOgrinfoReads)
{
    for (const TableCase& c : kCases) {
        const std::string shp = MakeTable(m_dir, c, QStringLiteral("pane%1").arg(&c - kCases));
        const auto features = OgrFeatures(shp, c);
        // The loops below index features directly, so a wrong count has to stop the test here.
        ASSERT_EQ(features.size(), 4u) << c.name;
        CBaseObj* layer = Legend().CreateLayerFromFile(shp);
        ASSERT_NE(layer, nullptr) << c.name;
        ASSERT_TRUE(m_frame->Table()->ShowLayerTable(layer)) << c.name;
        // A heading row and four records; across, a leading column and three fields. Grid
        // positions are therefore one ahead of the indexes into features.
        ASSERT_EQ(Grid().GetRowCount(), 5) << c.name;
        ASSERT_EQ(Grid().GetColumnCount(), 4) << c.name;
        for (int column = 1; column < 4; ++column)
            EXPECT_EQ(Cell(0, column), features[0][column - 1].first) << c.name << ", column " << column;
        for (int row = 1; row <= 4; ++row)
            for (int column = 1; column < 4; ++column)
                EXPECT_EQ(Cell(row, column), features[row - 1][column - 1].second)
                    << c.name << ", row " << row << ", field " << features[0][column - 1].first.toStdString();
        m_frame->resize(1000, 500);
        QApplication::processEvents();
        Screenshot(*m_frame, QStringLiteral("table_pane_%1.png").arg(&c - kCases));
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

// Opens the text layer without the frame, reads the field list from its style dialog, then draws
// it once per field and compares the labels it logs.
TEST_F(TableEncodingTest, LabelsAndTheirFieldListShowWhatOgrinfoReads)
{
    for (const TableCase& c : kCases) {
        const std::string shp = MakeTable(m_dir, c, QStringLiteral("labels%1").arg(&c - kCases));
        const auto features = OgrFeatures(shp, c);
        ASSERT_EQ(features.size(), 4u) << c.name;
        CShpText layer;
        ASSERT_TRUE(layer.Open(shp)) << c.name;
        layer.MinObjectSize = 0;

        QStringList listed;
        // EditStyle blocks in a modal dialog, so reading the list and rejecting the dialog are
        // queued first and run in its event loop. If no dialog came up, listed would stay empty
        // and the comparison fail.
        QTimer::singleShot(0, [&listed] {
            auto* dialog = dynamic_cast<platform::TemplateDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            listed = ComboItems(dialog->ComboBox(1006));
            dialog->reject();
        });
        layer.EditStyle();
        EXPECT_EQ(listed, FieldNames(features)) << c.name;

        Canvas canvas;
        for (int field = 0; field < 3; ++field) {
            layer.FieldNo = field;
            canvas.ClearBackBuffer();
            std::vector<PlacedLabel> log;
            layer.LabelLog = &log;
            layer.Draw(&canvas);
            // The log is local to this round, so the layer must let go of it before it is
            // destroyed.
            layer.LabelLog = nullptr;
            QStringList drawn;
            QStringList expected;
            for (const PlacedLabel& label : log)
                drawn << label.text;
            for (const auto& feature : features)
                expected << feature[field].second;
            // The order counts, and so do empty texts: a NULL still has to log a label, with
            // nothing in it.
            EXPECT_EQ(drawn, expected) << c.name << ", field " << features[0][field].first.toStdString();
        }
    }
}

// Picks a field in the dialog, compares its classes and counts with ogrinfo, accepts it, and hands
// the result to a polygon layer to see which records land in which class.
TEST_F(TableEncodingTest, ClassificationDialogShowsWhatOgrinfoReads)
{
    for (const TableCase& c : kCases) {
        const std::string shp = MakeTable(m_dir, c, QStringLiteral("classes%1").arg(&c - kCases));
        const auto features = OgrFeatures(shp, c);
        ASSERT_EQ(features.size(), 4u) << c.name;
        // Steps over field 1, the number, and tests the two text fields, 0 and 2.
        for (int field = 0; field < 3; field += 2) {
            std::map<QString, int> expected;
            // Counts the records per value. In the first case ①丁目 gets 2 and the other two names 1
            // each; a NULL remark counts under the empty text.
            for (const auto& feature : features)
                ++expected[feature[field].second];
            CPolygonClassifyDlg dialog;
            // Set before the dialog runs, since its field list comes from this file.
            dialog.FileName = shp;
            QStringList listed;
            std::map<QString, int> shown;
            const int answer = classifytest::RunDialog(dialog, [&] {
                QComboBox* fields = dialog.ComboBox(IDC_PGCF_FIELD);
                listed = ComboItems(fields);
                // Choosing a field fills the class list, so the rows can be read only after it.
                classifytest::Choose(fields, field);
                for (int row = 0; row < dialog.ClassList()->topLevelItemCount(); ++row)
                    shown[dialog.CellText(row, 1)] += dialog.CellText(row, 2).toInt();
                Screenshot(dialog, QStringLiteral("classes_%1_%2.png").arg(&c - kCases).arg(field));
                dialog.Button(IDOK)->click();
            });
            EXPECT_EQ(listed, FieldNames(features)) << c.name;
            EXPECT_EQ(shown, expected) << c.name << ", field " << features[0][field].first.toStdString();

            // Drawn, each record falls into the class of its own value.
            ASSERT_EQ(answer, IDOK) << c.name;
            CShpPolygonCF layer;
            ASSERT_TRUE(layer.Open(shp)) << c.name;
            layer.Classification.FromDialog(dialog);
            Canvas canvas;
            std::vector<int> unclassified;
            // Four means that every record found a class, which the empty unclassified list
            // confirms.
            EXPECT_EQ(layer.Classification.AssignFeaturesToClasses(layer, &canvas, &unclassified), 4) << c.name;
            EXPECT_TRUE(unclassified.empty()) << c.name;
            // Records holds record numbers, which index ogrinfo's features because both follow the
            // order of the file.
            for (const ClassifyItem& item : layer.Classification.ClassItems)
                for (int record : item.Records)
                    EXPECT_EQ(QString::fromStdString(item.Text), features[record][field].second)
                        << c.name << ", record " << record;
        }
    }
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

} // namespace
} // namespace workfiletest
