// The bundled sample map opens with the layer classes the program is built
// with and draws its offices where the canvas transform puts them.
#include "viewer/workspace/main_frame.h"

#include "viewer/workspace/tests/work_file_fixtures.h"

#include "platform/testing/test_hooks.h"
#include "viewer/shape/shape_layers.h"

namespace workfiletest {
namespace {

class SampleMapTest : public FrameTest {
protected:
    void SetUp() override
    {
        FrameTest::SetUp();
        RegisterShapeLayers(m_factory);
    }
};

TEST_F(SampleMapTest, TokyoOfficeIsDrawnWhereTheTransformPutsIt)
{
    const QString map = QStringLiteral(CHARTWISE_PROGRAM_DIR "/sample/sample_map.xml");
    ASSERT_TRUE(QFile::exists(map)) << "the sample map is built with the program";
    platform::testing::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(m_frame->ReadWorkFile(map));
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
    EXPECT_EQ(Aliases(), (std::vector<std::string> {"都道府県名", "都道府県庁", "1次メッシュ番号", "1次メッシュ"}));

    // The test frame's view is smaller than the map was saved for; the
    // Kanto plain, where the labels of the neighbours leave Tokyo's marker free.
    View().SetWorldRect(138.5, 36.5, 142, 34.8);
    View().RedrawAll = 1;
    View().Invalidate();
    View().repaint();
    const QImage buffer = View().BackBuffer();
    int x = 0, y = 0;
    View().WorldToDevice(139.6917, 35.6895, &x, &y);
    ASSERT_TRUE(buffer.rect().contains(x, y)) << x << "," << y;
    EXPECT_EQ(buffer.pixel(x, y) & 0xFFFFFF, 0xFF0000u) << "the office's red marker at " << x << ", " << y;
    // Mesh cell 5340 is filled; 5241, far from any place, is not a cell.
    int cx = 0, cy = 0;
    View().WorldToDevice(140.8, 35.4, &cx, &cy);
    EXPECT_EQ(buffer.pixel(cx, cy) & 0xFFFFFF, qRgb(0xdc, 0xf0, 0xd8) & 0xFFFFFF);
    int sx = 0, sy = 0;
    View().WorldToDevice(141.5, 35.1, &sx, &sy);
    EXPECT_EQ(buffer.pixel(sx, sy) & 0xFFFFFF, qRgb(0xe6, 0xef, 0xf7) & 0xFFFFFF);
}

} // namespace
} // namespace workfiletest
