#include "apps/sheetwarp/sheetwarp_templates.h"

#include "platform/desktop/button_ids.h"
#include "tools/common/ui/tool_dialog.h"
#include "tools/sheetwarp/base_map.h"
#include "tools/sheetwarp/sheet_texts.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace sheetwarp_app {

namespace {

using platform::ControlKind;
namespace style = platform::style;

bool Japanese()
{
    return sheetwarp::SheetwarpLanguage() == sheetwarp::kLanguageJapanese;
}

// A control with its English and Japanese texts.
struct Control {
    int id;
    ControlKind kind;
    const char* english;
    const char* japanese;
    int x, y, cx, cy;
    std::uint32_t style = 0;
};

const Control kMain[] = {
    {IDC_STATIC, ControlKind::GroupBox, "Input Map Type", "変換数値地図の指定", 7, 4, 208, 24},
    {IDC_SCALE_25, ControlKind::RadioButton, "25,000", "2万5千地形図", 14, 14, 62, 10, style::Group},
    {IDC_SCALE_50, ControlKind::RadioButton, "50,000", "5万地形図", 80, 14, 62, 10},
    {IDC_SCALE_200, ControlKind::RadioButton, "200,000", "20万地形図", 146, 14, 62, 10},
    {IDC_STATIC, ControlKind::GroupBox, "Output Width/Height", "変換先画像の幅高の比率指定（単位：ピクセル）", 7, 30, 208, 26},
    {IDC_STATIC, ControlKind::Static, "W:", "幅：", 14, 42, 14, 8},
    {IDC_WIDTH, ControlKind::Edit, "", "", 30, 40, 40, 12, style::ReadOnly},
    {IDC_STATIC, ControlKind::Static, "H:", "高", 76, 42, 12, 8},
    {IDC_HEIGHT, ControlKind::Edit, "", "", 90, 40, 40, 12, style::ReadOnly},
    {IDC_STATIC, ControlKind::Static, "Rate:", "比率", 136, 42, 22, 8},
    {IDC_RATE, ControlKind::ComboBox, "", "", 160, 40, 48, 80, style::DropDownList},
    {IDC_STATIC, ControlKind::GroupBox, "Input Map Space", "変換元画像の周囲余白の指定", 7, 58, 208, 26},
    {IDC_STATIC, ControlKind::Static, "Left", "左：", 14, 70, 20, 8},
    {IDC_MARGIN_LEFT, ControlKind::Edit, "", "", 34, 68, 24, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "Top", "上：", 62, 70, 20, 8},
    {IDC_MARGIN_TOP, ControlKind::Edit, "", "", 82, 68, 24, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "Right", "右：", 110, 70, 22, 8},
    {IDC_MARGIN_RIGHT, ControlKind::Edit, "", "", 132, 68, 24, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "Bottom", "下：", 160, 70, 24, 8},
    {IDC_MARGIN_BOTTOM, ControlKind::Edit, "", "", 184, 68, 24, 12, style::Number},
    {IDC_STATIC, ControlKind::GroupBox, "Output Color", "変換先画像の色指定", 7, 86, 208, 24},
    {IDC_MODE_ORIGINAL, ControlKind::RadioButton, "Original", "元カラー", 14, 96, 62, 10, style::Group},
    {IDC_MODE_USER, ControlKind::RadioButton, "User Define", "設定カラー", 80, 96, 62, 10},
    {IDC_MODE_BLACKWHITE, ControlKind::RadioButton, "BlackWhite", "白黒", 146, 96, 62, 10},
    {IDC_STATIC, ControlKind::GroupBox, "Output Color Bit", "変換先画像の色数指定", 7, 112, 100, 24},
    {IDC_BITS_8, ControlKind::RadioButton, "8Bit", "元256色", 14, 122, 40, 10, style::Group},
    {IDC_BITS_24, ControlKind::RadioButton, "24Bit", "24ビットカラー", 56, 122, 48, 10},
    {IDC_STATIC, ControlKind::GroupBox, "Output Geosystem", "変換先の地理座標系", 111, 112, 104, 24},
    {IDC_GEO_JGD, ControlKind::RadioButton, "JGD2000", "JGD2000", 118, 122, 44, 10, style::Group},
    {IDC_GEO_TOKYO, ControlKind::RadioButton, "Tokyo", "Tokyo", 166, 122, 44, 10},
    {IDC_STATIC, ControlKind::GroupBox, "Output File", "変換先画像のファイルタイプ指定", 7, 138, 208, 24},
    {IDC_TYPE_PNG, ControlKind::RadioButton, "PNG", "PNG", 14, 148, 36, 10, style::Group},
    {IDC_TYPE_PNG + 1, ControlKind::RadioButton, "JPG(24Bit)", "JPG(24ビット)", 52, 148, 56, 10},
    {IDC_TYPE_PNG + 2, ControlKind::RadioButton, "TIF(GeoTIF)", "TIF（GeoTIF)", 110, 148, 60, 10},
    {IDC_TYPE_BMP, ControlKind::RadioButton, "BMP", "BMP", 172, 148, 36, 10},
    {IDC_STATIC, ControlKind::GroupBox, "Output Project System", "変換先の投影座標系", 7, 164, 208, 26},
    {IDC_PROJECTION, ControlKind::ComboBox, "", "", 14, 174, 120, 140, style::DropDownList},
    {IDC_STATIC, ControlKind::GroupBox, "Output Path", "変換先のディレクトリ", 7, 192, 208, 26},
    {IDC_OUTPUT_PATH, ControlKind::Edit, "", "", 14, 202, 170, 12},
    {IDC_BROWSE_OUTPUT, ControlKind::PushButton, "...", "...", 188, 202, 20, 12},
    {IDC_STATIC, ControlKind::GroupBox, "Files Select", "変換画像の選択", 222, 4, 211, 118},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", "...", 404, 11, 22, 12},
    {IDC_STATIC, ControlKind::Static, "File List:", "元画像：", 228, 15, 70, 8},
    {IDC_FILE_LIST, ControlKind::ListBox, "", "", 228, 26, 80, 90, style::MultiSelect},
    {IDC_ADD_ALL, ControlKind::PushButton, ">>", ">>", 312, 34, 28, 12},
    {IDC_ADD_SELECTED, ControlKind::PushButton, ">", ">", 312, 52, 28, 12},
    {IDC_REMOVE_SELECTED, ControlKind::PushButton, "<", "<", 312, 70, 28, 12},
    {IDC_REMOVE_ALL, ControlKind::PushButton, "<<", "<<", 312, 88, 28, 12},
    {IDC_STATIC, ControlKind::Static, "Selected List:", "変換画像：", 344, 15, 56, 8},
    {IDC_SELECTED_LIST, ControlKind::ListBox, "", "", 344, 26, 82, 90, style::MultiSelect},
    {IDC_STATIC, ControlKind::GroupBox, "Color List", "色指定の詳細", 222, 124, 211, 132},
    {IDC_PREVIEW, ControlKind::Custom, "", "", 342, 134, 86, 116, style::Border},
    {IDOK, ControlKind::DefPushButton, "Converter", "変換", 330, 262, 48, 14},
    {IDCANCEL, ControlKind::PushButton, "End", "閉じる", 384, 262, 48, 14},
};

const Control kProgress[] = {
    {sheetwarp::kSheetProgressTextId, ControlKind::Static, "Already...", "準備中...", 7, 7, 266, 18},
    {sheetwarp::kSheetProgressBarId, ControlKind::Progress, "", "", 7, 27, 266, 12},
    {sheetwarp::kStepProgressTextId, ControlKind::Static, "Already...", "準備中...", 7, 45, 266, 8},
    {sheetwarp::kStepProgressBarId, ControlKind::Progress, "", "", 7, 56, 266, 12},
    {IDOK, ControlKind::DefPushButton, "OK", "OK", 170, 76, 50, 14, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "Cancel", "キャンセル", 115, 76, 50, 14},
};

struct Built {
    std::vector<platform::DialogControl> controls;
    platform::DialogTemplate dialog;
};

template <std::size_t N>
Built Build(int id, const char* english, const char* japanese, int cx, int cy, const Control (&table)[N],
            bool withLayers)
{
    Built b;
    const bool ja = Japanese();
    for (const Control& c : table)
        b.controls.push_back({c.id, c.kind, ja ? c.japanese : c.english, c.x, c.y, c.cx, c.cy, c.style});
    if (withLayers) {
        for (int i = 0; i < 9; ++i) {
            b.controls.push_back({IDC_LAYER_FIRST + i, ControlKind::Static, "", 228, 136 + i * 13, 86, 10});
            b.controls.push_back({IDC_SWATCH_FIRST + i, ControlKind::Custom, "", 316, 135 + i * 13, 20, 11});
        }
    }
    b.dialog = {id, ja ? japanese : english, cx, cy, nullptr, 0, {}};
    return b;
}

Built& MainBuilt()
{
    static Built b = [] {
        Built built = Build(102, "VAD Odo Devur Arozadiro", "国土地理院　数値地図 地図画像の投影変換", 440, 282, kMain, true);
        built.dialog.controls = built.controls;
        return built;
    }();
    return b;
}

Built& ProgressBuilt()
{
    static Built b = [] {
        Built built = Build(132, "Converter Process ", "変換準備", 280, 96, kProgress, false);
        built.dialog.controls = built.controls;
        return built;
    }();
    return b;
}

struct TextPair {
    int id;
    const char* english;
    const char* japanese;
};
constexpr TextPair kTexts[] = {
    {1, "About Sheetwarp(&A)...", "Sheetwarp のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {IDS_LATILONG, "LatiLong", "緯度経度"},
    {IDS_RECPLANE, "RecPlane", "平面直角"},
    {IDS_BATCH_CANCEL, "User Cancel", "ユーザーがキャンセル"},
    {IDS_BATCH_FINISH, "Convert Finish", "変換済み"},
    {IDS_FINISH, "Convert Finish", "変換が終了しました"},
    {IDS_CANCEL, "User Cancel", "ユーザーがキャンセルしました"},
    {IDS_RESULT_CAPTION, "Convert Result", "変換結果メセージ"},
    {50, "Image file project convert", "画像ファイルの投影変換"},
    {49, "System already startup", "既に起動しています"},
    {IDS_MAP_FOLDER, "Map Folder Select", "数値地図データフォルターの選択"},
    {IDS_CONVERT_ERROR, "Convert Error", "変換エラーが発生しました"},
    {IDS_BATCH_ERROR, "Convert Error", "変換エラー"},
};

// A map sheet going through a grid into tiles.
const char kIconSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="2" y="4" width="16" height="20" fill="#f4f0d8" stroke="#6f5f30" stroke-width="1"/>
<path d="M4 18 C8 12 11 20 16 10" fill="none" stroke="#3f8f4f" stroke-width="2"/>
<path d="M4 9 L16 15" stroke="#4f7fd8" stroke-width="1.5"/>
<path d="M18 14 L22 14" stroke="#404040" stroke-width="2"/>
<rect x="20" y="8" width="10" height="10" fill="#d8e8f8" stroke="#1f4f8f" stroke-width="1" transform="rotate(8 25 13)"/>
<rect x="20" y="19" width="10" height="10" fill="#d8f0d8" stroke="#2f6f3a" stroke-width="1" transform="rotate(8 25 24)"/>
</svg>)svg";

} // namespace

QString AppText(int id)
{
    for (const TextPair& t : kTexts)
        if (t.id == id)
            return QString::fromUtf8(Japanese() ? t.japanese : t.english);
    return sheetwarp::LoadResourceText(id);
}

const platform::DialogTemplate& MainDialogTemplate()
{
    return MainBuilt().dialog;
}

const platform::DialogTemplate& ProgressDialogTemplate()
{
    return ProgressBuilt().dialog;
}

const toolcommon::ToolAboutInfo& AboutInfo()
{
    static const toolcommon::ToolAboutInfo about{AppText(1),
                                                 Japanese() ? QStringLiteral("Sheetwarp のバージョン情報")
                                                            : QStringLiteral("About Sheetwarp"),
                                                 QStringLiteral("Sheetwarp Version 1.0.0")};
    return about;
}

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

QImage SampleSheet(int scale)
{
    const int width = scale == 50 ? 423 : scale == 200 ? 468 : 414;
    const int height = scale == 50 ? 293 : scale == 200 ? 376 : 369;
    QImage image(width, height, QImage::Format_Indexed8);
    image.setColorCount(256);
    // A small landscape: sea in the south-west, forest and fields, contours
    // round a hill, roads, a railway and a place name on its text ground.
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            int value = 0;
            if (v > 0.62 + 0.25 * u)
                value |= 2; // water
            else if ((u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3) < 0.05)
                value |= 4; // forest
            else if (u < 0.35 && v < 0.45)
                value |= 16; // paddies
            const double r = std::sqrt((u - 0.7) * (u - 0.7) + (v - 0.3) * (v - 0.3));
            if (static_cast<int>(r * 400) % 12 == 0)
                value |= 8; // contours
            if (std::abs(y - static_cast<int>(0.5 * height + 0.2 * (x - width / 2))) < 2)
                value |= 1; // highway
            if (std::abs(x - width / 3) < 2 || std::abs(y - height / 5) < 1)
                value |= 32; // roads and railway
            const bool label = x > width / 10 && x < width / 10 + 60 && y > height * 7 / 10 && y < height * 7 / 10 + 16;
            if (label)
                value = ((x / 3 + y / 4) % 3 == 0) ? 128 : 64; // word on its ground
            row[x] = static_cast<uchar>(value);
        }
    }
    return image;
}

} // namespace sheetwarp_app
