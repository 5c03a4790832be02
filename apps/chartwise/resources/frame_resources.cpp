/*
 * Holds the viewer's main menu, toolbar, shortcuts and command pictures as constant tables. They
 * are joined by numeric command IDs: 57607 is one command in the menu, on the toolbar, in the key
 * table and in the picture list. Changing an ID therefore means changing it in each table that
 * uses it. The accessors return views of static data, so nothing is copied and a view stays valid
 * while the program runs.
 */
#include "apps/chartwise/resources/frame_resources.h"

#include <vector>

namespace chartwise {
namespace {

using platform::MenuEntry;
constexpr const char* SEP = platform::MENU_SEPARATOR;

// The first number is the depth and the order gives the nesting: an entry belongs to the nearest
// earlier one of smaller depth. Thus 62089 at depth 2 sits in the submenu of 新規オブジェクト作成, which has
// ID 0 because it opens a menu instead of running a command. Separators also carry 0. The four
// recent-file rows share one text and are told apart only by their IDs, 57616 to 57619.
const MenuEntry kMenu[] = {
    {0, "ファイル(&F)", 0},
    {1, "マップ新規作成(&N)", 57600},
    {1, "マップ読込(&L)\tCtrl+L", 42801},
    {1, "マップ上書保存", 57603},
    {1, "マップ名前をつけて保存", 57604},
    {1, SEP, 0},
    {1, "表示範囲画像保存", 42783},
    {1, "選択範囲画像保存", 42782},
    {1, "メッシュ画像一括保存", 62144},
    {1, SEP, 0},
    {1, "動画作成開始", 62043},
    {1, "GPS受信開始", 62118},
    {1, SEP, 0},
    {1, "印刷(&P)...\tCtrl+P", 57607},
    {1, "印刷プレビュー(&V)", 57609},
    {1, "プリンタの設定(&R)...", 57606},
    {1, "ページ設定", 62003},
    {1, SEP, 0},
    {1, "定義レイヤー設定", 62072},
    {1, "標高取得方法", 62209},
    {1, SEP, 0},
    {1, "最近使ったファイル", 57616},
    {1, "最近使ったファイル", 57617},
    {1, "最近使ったファイル", 57618},
    {1, "最近使ったファイル", 57619},
    {1, SEP, 0},
    {1, "終了(&X)", 57665},
    {0, "編集(&E)", 0},
    {1, "定義済みレイヤー追加/変更(&O)\tCtrl+O", 57601},
    {1, SEP, 0},
    {1, "新規レイヤー追加(&A)\tCtrl+A", 62017},
    {1, "新規テキストレイヤー追加", 62018},
    {1, "新規分類段階レイヤー追加", 62085},
    {1, "新規動画レイヤー追加", 62121},
    {1, "新規シリアルGPSレイヤー追加", 62126},
    {1, "新規標準メッシュレイヤー追加", 62036},
    {1, "新規標準メッシュテキストレイヤー追加", 62035},
    {1, SEP, 0},
    {1, "選択レイヤーのスタイル変更", 62019},
    {1, "選択レイヤー表示設定の変更", 62020},
    {1, "選択レイヤーの削除", 62021},
    {1, SEP, 0},
    {1, "ファイル属性表表示", 62134},
    {1, "属性表データ表示", 62029},
    {1, SEP, 0},
    {1, "新規オブジェクト作成", 0},
    {2, "ポイント", 62089},
    {2, "2点ラン", 62156},
    {2, "四角ラン", 62145},
    {2, "円ラン", 62146},
    {2, "ポリラン", 62090},
    {2, "四角ポリゴン", 62153},
    {2, "円ポリゴン", 62154},
    {2, "ポリゴン", 62091},
    {2, "テキスト", 62159},
    {1, SEP, 0},
    {1, "オブジェクト編集", 62188},
    {1, "オブジェクト頂点編集", 62190},
    {1, "選択図形削除", 62197},
    {1, "選択図形頂点削除", 62198},
    {1, "選択図形コピー", 62202},
    {1, "コピー図形貼り付け", 62204},
    {1, "編集レイヤー保存", 62207},
    {1, SEP, 0},
    {1, "作成オブジェクト読み込み", 62162},
    {1, "作成オブジェクト保存", 62113},
    {1, "全作成データ削除（メモリークリア）", 62123},
    {0, "画面操作(&V)", 0},
    {1, "画面コピー(&C)\tCtrl+C", 57634},
    {1, SEP, 0},
    {1, "選択解除", 33770},
    {1, "画面移動", 33771},
    {1, "画面拡大縮小", 33772},
    {1, "画面拡大", 33773},
    {1, "画面縮小", 33774},
    {1, "画面範囲", 33775},
    {1, "画面等倍率", 33776},
    {1, SEP, 0},
    {1, "選択実行", 33778},
    {1, "オブジェクト/属性選択", 62032},
    {1, "選択範囲確認/変更", 62171},
    {1, SEP, 0},
    {1, "マップスタイルの変更", 62025},
    {1, "マップの投影情報表示", 62026},
    {1, "マップスケール設定", 62184},
    {1, SEP, 0},
    {1, "ツールバー(&T)", 59392},
    {1, "ステタスバー(&S)", 59393},
    {0, "ツール(&T)", 0},
    {1, "定義済みレイヤ全メッシュ作成", 62006},
    {1, "定義済みレイヤ表示範囲のメッシュ作成", 62007},
    {1, SEP, 0},
    {1, "基盤地図情報Shape作成", 62051},
    {1, "彩色陰影起伏図TIF作成", 62053},
    {1, "土地利用細分メッシュTIF作成", 62166},
    {1, "数値地図 地図画像の投影変換", 62045},
    {1, SEP, 0},
    {1, "Shape/TIF投影変換", 62049},
    {1, "TIFからGeoTIFへ変換", 62077},
    {1, SEP, 0},
    {1, "Shapeファイルへ変換", 62128},
    {1, "Shapeファイルの計算", 62064},
    {1, "Shapeファイルの合成", 62057},
    {1, "Shapeファイルの空間検索", 62142},
    {1, "Shapeファイルの属性検索", 62066},
    {1, "Shapeファイルのオーバーレイ計算", 62062},
    {1, SEP, 0},
    {1, "DBFファイルの編集", 62139},
    {0, "ヘルプ(&H)", 0},
    {1, "最新バージョンの取得", 62181},
    {1, "Chartwiseホームページ", 62182},
    {1, SEP, 0},
    {1, "バージョン情報(&A)...", 57664},
};

constexpr UINT S = platform::ID_SEPARATOR;
// S splits the buttons into groups. Each command here has a row in kPictures, and a new button
// needs one too, or CommandPicture gives it an empty icon.
const UINT kToolBar[] = {
    57601, 57600, 42801, 57603, S,
    33770, 33771, 33772, 33773, 33774, 33775, 33776, S,
    62089, 62156, 62145, 62146, 62090, 62153, 62154, 62091, 62159, S,
    62188, 62190, 62207, S,
    57634, 62029, S,
    62043, S,
    57609, 57607, S,
    57664,
};

// One command may have several keys, as 57634 has Ctrl+C and Ctrl+Ins. Some IDs, such as 57637 and
// 57680, occur in no other table here, so a search of the menu does not find them.
const platform::Accelerator kKeys[] = {
    {"Ctrl+N", 57600},
    {"Ctrl+A", 62017},
    {"Ctrl+O", 57601},
    {"Ctrl+S", 57603},
    {"Ctrl+P", 57607},
    {"Ctrl+C", 57634},
    {"Ctrl+Ins", 57634},
    {"Ctrl+V", 57637},
    {"Shift+Ins", 57637},
    {"Ctrl+X", 57635},
    {"Shift+Del", 57635},
    {"Ctrl+Z", 57643},
    {"Alt+Backspace", 57643},
    {"F6", 57680},
    {"Shift+F6", 57681},
};

// The file name has neither folder nor extension: "zoom_in" becomes
// ":/chartwise/pictures/zoom_in.svg" in CommandPicture.
struct Picture {
    UINT id;
    const char* file;
};

const Picture kPictures[] = {
    {57601, "defined_layer"},
    {57600, "new_map"},
    {42801, "open_map"},
    {57603, "save_map"},
    {33770, "select"},
    {33771, "pan"},
    {33772, "zoom_drag"},
    {33773, "zoom_in"},
    {33774, "zoom_out"},
    {33775, "zoom_box"},
    {33776, "zoom_native"},
    {62089, "point"},
    {62156, "line2"},
    {62145, "rect_line"},
    {62146, "circle_line"},
    {62090, "polyline"},
    {62153, "rect_polygon"},
    {62154, "circle_polygon"},
    {62091, "polygon"},
    {62159, "text"},
    {62188, "edit_object"},
    {62190, "edit_vertex"},
    {62207, "save_layer"},
    {57634, "copy"},
    {62029, "attribute_table"},
    {62043, "movie"},
    {57609, "print_preview"},
    {57607, "print"},
    {57664, "about"},
};

const std::vector<UINT>& PicturedIds()
{
    // Built from kPictures on the first call and then kept, so the list cannot drift from the
    // table. It has to be static because PicturedCommands returns a view of it, which would dangle
    // over a local vector.
    static const std::vector<UINT> ids = [] {
        std::vector<UINT> all;
        for (const Picture& picture : kPictures)
            all.push_back(picture.id);
        return all;
    }();
    return ids;
}

} // namespace

QIcon CommandPicture(UINT id)
{
    // A plain search in table order, so the first row wins if an ID were listed twice. An ID
    // without a row gives a null QIcon, which callers can test with isNull().
    for (const Picture& picture : kPictures) {
        if (picture.id == id)
            return QIcon(QStringLiteral(":/chartwise/pictures/%1.svg").arg(QLatin1String(picture.file)));
    }
    return {};
}

std::span<const UINT> PicturedCommands() { return PicturedIds(); }

QImage LegendIconStrip()
{
    const QIcon strip(QStringLiteral(":/chartwise/pictures/legend_strip.svg"));
    // The ratio of 1.0 asks for 336 by 16 real pixels even on a high-density screen, so pixel
    // offsets into the strip do not depend on the display. Going through a pixmap requires the
    // QApplication to exist. The conversion gives callers one known format with an alpha channel.
    return strip.pixmap(QSize(336, 16), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
}

// These spans refer to arrays of static lifetime, so callers may keep them. Their lengths come
// from the arrays, and a row added to a table needs no count changed.
std::span<const platform::MenuEntry> MainMenu() { return kMenu; }
std::span<const UINT> MainToolBar() { return kToolBar; }
std::span<const platform::Accelerator> MainAccelerators() { return kKeys; }

} // namespace chartwise
