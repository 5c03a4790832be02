// Map view commands that reach the layers of a module above the workspace:
// which root layers a registered command reaches, in what order, and what
// the movie command does when it reaches none.
#include "viewer/view/layer_command.h"

#include "platform/testing/test_hooks.h"
#include "viewer/view/tests/map_view_fixtures.h"

#include <vector>

namespace {

using mapviewtest::BoxLayer;

constexpr int kMovieKind = 155;

class LayerCommandTest : public mapviewtest::MapViewFixture {
protected:
    void TearDown() override
    {
        SetLayerCommand(62043, kMovieKind, {});
        MapViewFixture::TearDown();
    }

    // Registers the movie command so that it only notes the layers it reaches.
    void RecordMovieStarts()
    {
        SetLayerCommand(62043, kMovieKind, [this](CBaseObj& layer, CMapView* view) {
            EXPECT_EQ(view, &view_);
            reached.push_back(&layer);
        });
    }

    std::vector<CBaseObj*> reached;
};

TEST_F(LayerCommandTest, ReachesEachRootLayerOfItsKindFromTheLastUp)
{
    BoxLayer* bottom = AddBox(0, 100, 50, 50, Qt::red);
    AddBox(0, 100, 60, 40, Qt::green);
    BoxLayer* top = AddBox(0, 100, 70, 30, Qt::blue);
    bottom->LayerKind = top->LayerKind = kMovieKind;
    RecordMovieStarts();

    view_.OnMapCommand(62043);
    EXPECT_EQ(reached, (std::vector<CBaseObj*> {bottom, top}));
    EXPECT_EQ(view_.MouseMode, MouseTool::MovieRunning) << "each run gives the pan tool back itself";
    EXPECT_EQ(RunLayerCommand(62118, &view_), 0) << "nobody registered the receiver command";
}

TEST_F(LayerCommandTest, MovieWithoutALayerToRunKeepsThePanTool)
{
    static const struct {
        const char* name;
        bool registered;
        int kind;
    } cases[] = {
        // In this order: the legend keeps the boxes of earlier rows.
        {"no_layer_of_its_kind", true, 103},
        {"command_not_registered", false, kMovieKind},
    };
    for (const auto& c : cases) {
        SetLayerCommand(62043, kMovieKind, {});
        if (c.registered)
            RecordMovieStarts();
        AddBox(0, 100, 50, 50, Qt::red)->LayerKind = c.kind;
        platform::testing::ScriptedMessageBoxes boxes;
        view_.OnMapCommand(62043);
        EXPECT_TRUE(reached.empty()) << c.name;
        EXPECT_EQ(view_.MouseMode, MouseTool::Pan) << c.name;
        EXPECT_EQ(boxes.Texts(),
                  QStringList {"動画レイヤーがありません。\n新規動画レイヤー追加でレイヤーを追加してください。"})
            << c.name << ": the user is told why nothing runs";
    }
}

// Commands that cannot run say why instead of doing nothing.
TEST_F(LayerCommandTest, ReceiverAndSelectionImageWithoutWhatTheyNeedSayWhy)
{
    static const struct {
        const char* name;
        UINT id;
        const char* text;
    } cases[] = {
        {"gps_receiver_without_a_serial_layer", 62118,
         "シリアルGPSレイヤーがありません。\n新規シリアルGPSレイヤー追加でレイヤーを追加してください。"},
        {"selection_image_without_a_selection", 42782, "選択範囲がありません。\n選択実行で保存する範囲を選択してください。"},
    };
    for (const auto& c : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        view_.OnMapCommand(c.id);
        EXPECT_EQ(boxes.Texts(), QStringList {QString::fromUtf8(c.text)}) << c.name;
    }
}

} // namespace
