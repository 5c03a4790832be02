#pragma once
// The map settings dialog (template 176, "マップ情報/設定"): shows the view's
// extent in pixels and map units and edits the compass, the scale bar, the
// map background, the selection highlight and the new-figure colours. It
// only moves its public members to its controls and back on OK; the view's
// command fills them and applies them (CMapView::OnMapSettings). Texts
// that are not numbers become 0; there is no other validation.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <string>

class CColorButton;

class CMapSetupSettings : public platform::TemplateDialog {
public:
    explicit CMapSetupSettings(QWidget* parent = nullptr);

    std::string DeviceLeftTopText;     // control 1109
    std::string DeviceRightBottomText; // 1110
    std::string WorldLeftTopText;      // 1111
    std::string WorldRightBottomText;  // 1112
    bool CompassVisible = false;
    int CompassPosition = 0; // 0 to 3 (corner names)
    int CompassType = 1;     // 1 "三角", 2 "矢印"
    int CompassOffsetX = 0;
    int CompassOffsetY = 0;
    bool ScaleBarVisible = false;
    bool WithoutFrame = false; // "枠なし"
    int ScaleBarPosition = 0;
    int ScaleBarUnit = 9001; // EPSG unit code
    int ScaleBarOffsetX = 0;
    int ScaleBarOffsetY = 0;
    COLORREF BackgroundColor = 0;
    COLORREF SelectionLineColor = 0;
    COLORREF SelectionFillColor = 0;
    int NewFigureLineWidth = 0;
    COLORREF NewFigureLineColor = 0;
    COLORREF NewFigureFillColor = 0;

    static constexpr int kCompassCheck = 1101;
    static constexpr int kScaleBarCheck = 1102;
    static constexpr int kCompassCorner = 1118;
    static constexpr int kCompassStyle = 1059;
    static constexpr int kCompassOffsetX = 1114;
    static constexpr int kCompassOffsetY = 1115;
    static constexpr int kFrame = 1058;
    static constexpr int kScaleBarCorner = 1011;
    static constexpr int kUnit = 1057;
    static constexpr int kScaleBarOffsetX = 1116;
    static constexpr int kScaleBarOffsetY = 1117;
    static constexpr int kBackground = 1099;
    static constexpr int kSelectionLine = 1060;
    static constexpr int kSelectionFill = 1061;
    static constexpr int kLineWidth = 1119;
    static constexpr int kFigureLine = 1062;
    static constexpr int kFigureFill = 1063;

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    CColorButton* Colour(int id) const;
    void OnCompassCheck();
    void OnScaleBarCheck();
};
