#include "apps/chartwise/resources/frame_resources.h"

namespace chartwise {
namespace {

using platform::MenuEntry;
constexpr const char* SEP = platform::MENU_SEPARATOR;

const MenuEntry kMenu[] = {
    {0, "ファイル(&F)", 0},
    {1, "マップ新規作成(&N)", 57600},
    {1, "マップ読込(&L)\tCtrl+L", 42801},
    {1, "マップ上書保存", 57603},
    {1, "マップ名前をつけて保存", 57604},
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
    {0, "画面操作(&V)", 0},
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
    {1, "Shpaeファイルの空間検索", 62142},
    {1, "Shpaeファイルの属性検索", 62066},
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

const platform::Accelerator kKeys[] = {
    {"Ctrl+N", 57600},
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

} // namespace

std::span<const platform::MenuEntry> MainMenu() { return kMenu; }
std::span<const UINT> MainToolBar() { return kToolBar; }
std::span<const platform::Accelerator> MainAccelerators() { return kKeys; }

} // namespace chartwise
