/*
 * Holds the program's dialogs, menu, keys and prompts as constant tables and hands them out by
 * reference or span. The frame passes the two dialog templates to the view and the other three
 * tables to its command table. A command is tied together by its number alone, so the same number
 * must stand in the menu, the accelerators and the prompts. For example, 57635 is the cut entry,
 * Ctrl+X, Shift+Delete and the cut prompt.
 */
#include "apps/tablewright/tablewright_templates.h"

#include "platform/desktop/button_ids.h"
#include "tools/tablewright/tablewright_add_data_dlg.h"
#include "tools/tablewright/tablewright_field_dlg.h"

namespace tablewright {
namespace {

using platform::ControlKind;
namespace style = platform::style;

// Each row gives id, kind, text, position, size and an optional style. The default button is
// hidden and spans x 236 to 283, while the close button spans 245 to 295, so making it visible
// would cover part of that one.
const platform::DialogControl kFieldSetupControls[] = {
    {IDOK, ControlKind::DefPushButton, "実行", 236, 195, 47, 17, style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "閉じる", 245, 195, 50, 17},
    {IDC_FIELD_GRID, ControlKind::Custom, "MFCGridCtrl", 7, 7, 287, 186, style::Border},
    {IDC_INSERT_ROW, ControlKind::PushButton, "行挿入", 6, 195, 46, 17},
    {IDC_DELETE_ROW, ControlKind::PushButton, "行削除", 64, 195, 45, 17},
    {IDC_MOVE_UP, ControlKind::PushButton, "上移動", 120, 195, 45, 17},
    {IDC_MOVE_DOWN, ControlKind::PushButton, "下移動", 175, 195, 46, 17},
};

// The order matters: as in Win32 templates, style::Group starts a group that runs to the next
// control with that style. This separates the two range buttons from the five kinds, and the
// function list ends the kinds. A combo box's height includes its dropped list there, which is why
// 103 + 67 = 170 may exceed the dialog's height of 158. Controls with id -1 are plain decoration;
// give one its own id before code needs to find it.
const platform::DialogControl kAddDataControls[] = {
    {-1, ControlKind::GroupBox, "範囲", 7, 7, 71, 43},
    {IDC_WHOLE_COLUMN, ControlKind::RadioButton, "列全体", 16, 16, 57, 15, style::Group},
    {IDC_SELECTED_RANGE, ControlKind::RadioButton, "列選択範囲", 16, 28, 59, 18},
    {-1, ControlKind::GroupBox, "種類", 93, 7, 84, 79},
    {IDC_KIND_INCREMENT, ControlKind::RadioButton, "増分加算", 104, 16, 49, 11, style::Group},
    {IDC_KIND_FIXED, ControlKind::RadioButton, "固定値", 104, 27, 47, 14},
    {IDC_KIND_COLUMN_VALUE, ControlKind::RadioButton, "1列加算", 104, 41, 48, 12},
    {IDC_KIND_COLUMN_COLUMN, ControlKind::RadioButton, "2列加算", 104, 55, 47, 12},
    {IDC_KIND_FUNCTION, ControlKind::RadioButton, "関数", 104, 68, 30, 13},
    {IDC_FUNCTION, ControlKind::ComboBox, "", 133, 68, 40, 68, style::Group},
    {IDC_STEP_GROUP, ControlKind::GroupBox, "増分値/固定値：", 7, 55, 71, 31},
    {IDC_STEP, ControlKind::Edit, "", 14, 69, 58, 15},
    {-1, ControlKind::GroupBox, "", 7, 83, 170, 48},
    {IDC_COLUMN_LABEL, ControlKind::Static, "列の指定：", 14, 91, 70, 10},
    {IDC_FIRST_COLUMN, ControlKind::ComboBox, "", 13, 103, 70, 67},
    {IDC_VALUE_LABEL, ControlKind::Static, "列/値指定：", 95, 91, 56, 10},
    {IDC_SECOND_COLUMN, ControlKind::ComboBox, "", 99, 103, 65, 91},
    {IDC_VALUE, ControlKind::Edit, "", 99, 117, 65, 14},
    {-1, ControlKind::Static, "+", 88, 105, 8, 11},
    {IDC_SWAP, ControlKind::CheckBox, "列入れ替える", 15, 118, 55, 11},
    {IDOK, ControlKind::DefPushButton, "OK", 26, 137, 50, 18},
    {IDCANCEL, ControlKind::PushButton, "閉じる", 95, 137, 50, 18},
};

// The size must hold the controls: the grid ends at x 7 + 287 = 294 of 301, the buttons at y 195 +
// 17 = 212 of 216.
const platform::DialogTemplate kFieldSetup {310, "フィルド編集", 301, 216, "MS UI Gothic", 10, kFieldSetupControls};
const platform::DialogTemplate kAddData {316, "連続データ作成", 184, 158, "MS UI Gothic", 10, kAddDataControls};

// The first number is the depth: 0 starts a menu and 1 adds an entry to the menu before it, so
// moving a row can move it to another menu. The key after a tab is only text; the working key is
// in kAccelerators, and both must change together. The recent-file entries use four numbers in a
// row, and the frame fills them through UpdateMenu.
const platform::MenuEntry kMenu[] = {
    {0, "ファイル(&F)", 0},
    {1, "開く(&O)...\tCtrl+O", ID_FILE_OPEN},
    {1, "上書き保存(&S)\tCtrl+S", ID_FILE_SAVE},
    {1, "名前を付けて保存(&A)...", ID_FILE_SAVE_AS},
    {1, platform::MENU_SEPARATOR, 0},
    {1, "印刷(&P)...\tCtrl+P", ID_FILE_PRINT},
    {1, "印刷プレビュー(&V)", ID_FILE_PRINT_PREVIEW},
    {1, "プリンタの設定(&R)...", ID_FILE_PRINT_SETUP},
    {1, platform::MENU_SEPARATOR, 0},
    {1, "最近使ったファイル", ID_FILE_MRU_FIRST},
    {1, "", ID_FILE_MRU_FIRST + 1},
    {1, "", ID_FILE_MRU_FIRST + 2},
    {1, "", ID_FILE_MRU_LAST},
    {1, platform::MENU_SEPARATOR, 0},
    {1, "アプリケーションの終了(&X)", ID_APP_EXIT},
    {0, "編集(&E)", 0},
    {1, "元に戻す(&U)\tCtrl+Z", ID_EDIT_UNDO},
    {1, platform::MENU_SEPARATOR, 0},
    {1, "切り取り(&T)\tCtrl+X", 57635},
    {1, "コピー(&C)\tCtrl+C", 57634},
    {1, "貼り付け(&P)\tCtrl+V", 57637},
    {1, platform::MENU_SEPARATOR, 0},
    {1, "フィルド編集", ID_FIELD_EDIT},
    {1, "連続データ作成", ID_SERIES_DATA},
    {0, "表示(&V)", 0},
    {1, "ステータス バー(&S)", ID_VIEW_STATUS_BAR},
    {0, "ヘルプ(&H)", 0},
    {1, "バージョン情報 Tablewright(&A)...", ID_APP_ABOUT},
};

// Two keys may share a command: Ctrl+Z and Alt+Backspace both send ID_EDIT_UNDO.
const platform::Accelerator kAccelerators[] = {
    {"Ctrl+N", ID_FILE_NEW},        {"Ctrl+O", ID_FILE_OPEN},        {"Ctrl+S", ID_FILE_SAVE},
    {"Ctrl+P", ID_FILE_PRINT},      {"Ctrl+Z", ID_EDIT_UNDO},        {"Ctrl+X", 57635},
    {"Ctrl+C", 57634},              {"Ctrl+V", 57637},               {"Alt+Backspace", ID_EDIT_UNDO},
    {"Shift+Delete", 57635},        {"Ctrl+Insert", 57634},          {"Shift+Insert", 57637},
    {"F6", ID_NEXT_PANE},           {"Shift+F6", ID_PREV_PANE},
};

// A newline separates the sentence from the short name, as in MFC prompt strings. The four
// recent-file entries, 57616 to 57619, share one sentence and have no short name.
const platform::CommandPrompt kPrompts[] = {
    {ID_FILE_OPEN, "既存のファイルを開く\n開く"},
    {ID_FILE_SAVE, "作業中のファイルを上書きして保存\n保存"},
    {ID_FILE_SAVE_AS, "作業中のファイルを新しい名前で保存\n名前をつけて保存"},
    {ID_FILE_PRINT_SETUP, "プリンタおよび印刷オプションの変更\n印刷設定"},
    {ID_FILE_PRINT, "作業中のファイルを印刷\n印刷"},
    {ID_FILE_PRINT_PREVIEW, "印刷イメージを表示\n印刷プレビュー"},
    {57616, "指定のファイルを開く"},
    {57617, "指定のファイルを開く"},
    {57618, "指定のファイルを開く"},
    {57619, "指定のファイルを開く"},
    {57634, "選択範囲をコピーしてクリップボードに保存\nコピー"},
    {57635, "選択範囲を切り取ってクリップボードに保存\n切り取り"},
    {57637, "クリップボードの内容を貼り付け\n貼り付け"},
    {ID_EDIT_UNDO, "直前に行った動作を元に戻す\n元に戻す"},
    {ID_APP_ABOUT, "プログラム情報、バージョン、著作権を表示します。\nバージョン情報"},
    {ID_APP_EXIT, "アプリケーションを終了し、ファイルの保存を指示\n終了"},
    {ID_VIEW_STATUS_BAR, "ステータス バーの表示/非表示\nステータス バーの表示切り替え"},
};

} // namespace

// The template has static storage, so the reference stays valid while the program runs.
const platform::DialogTemplate& FieldSetupTemplate()
{
    return kFieldSetup;
}

const platform::DialogTemplate& AddDataTemplate()
{
    return kAddData;
}

// The span views the static array without a copy and takes its length from it, so a new row needs
// no count changed.
std::span<const platform::MenuEntry> MainMenu()
{
    return kMenu;
}

std::span<const platform::Accelerator> MainAccelerators()
{
    return kAccelerators;
}

std::span<const platform::CommandPrompt> CommandPrompts()
{
    return kPrompts;
}

} // namespace tablewright
