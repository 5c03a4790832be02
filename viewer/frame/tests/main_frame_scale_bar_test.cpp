// The scale bar over the map of a real frame.
#include "viewer/frame/main_frame.h"

#include "viewer/frame/tests/work_file_fixtures.h"

#include "platform/testing/test_hooks.h"

namespace workfiletest {
namespace {

using ScaleBarFrameTest = FrameTest;

// Keeps the order of the layout, so the comparison covers the sequence of labels as well as their
// texts.
std::vector<std::string> LabelTexts(const CWScaleBar::Layout& layout)
{
    std::vector<std::string> texts;
    for (const auto& label : layout.labels)
        texts.push_back(label.text);
    return texts;
}

TEST_F(ScaleBarFrameTest, KilometresThatWouldReadZeroAreShownInMetres)
{
    CMapView& view = View();
    view.RebuildViewBuffer();
    // A map in metres without a system: its scale is metres per centimetre.
    view.ProjModel = -1;
    view.ShowScaleBar = true;
    ASSERT_EQ(view.ScaleBar.GetBarUnit(), 9036) << "kilometres by default";
    static const struct {
        const char* name;
        double metresPerCm;
        // The middle label is the rounded length of one centimetre and the last is twice that.
        // 1600 m is 1.6 km, giving 2 and 4 km; 296.66 m is about 0.3 km, which would round to 0,
        // so metres are used: 297 and 594.
        std::vector<std::string> labels;
    } cases[] = {
        {"1:29,666", 296.66, {"0", "297", "594 m"}},
        {"1:160,000", 1600, {"0", "2", "4 km"}},
    };
    for (const auto& c : cases) {
        const platform::testing::ScriptedMessageBoxes boxes;
        view.ApplyScale(c.metresPerCm);
        view.RedrawNow();
        // A hundred centimetres to the metre turns 296.66 into the scale 1:29,666.
        EXPECT_NEAR(view.ScaleBar.GetScale(), c.metresPerCm * 100, 1.0) << c.name;
        const RECT area {0, 0, view.width(), view.height()};
        EXPECT_EQ(LabelTexts(view.ScaleBar.ComputeLayout(area, 96, 96)), c.labels) << c.name;
    }
    // Closing writes the settings. The fall back to metres must not have replaced the user's unit.
    m_frame->close();
    EXPECT_EQ(platform::GetProfileInt("scalebar", "BarUnit", 0), 9036) << "the chosen unit is kept";
}

} // namespace
} // namespace workfiletest
