// The legend's layer commands: adding layers from files, style, display
// settings, deletion, file properties and the attribute table switch, with
// the context menu that offers them and the menu states of the legend.
#include "viewer/legend/legend_view.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/legend/legend_host.h"
#include "viewer/panes/menu_states.h"
#include "viewer/panes/popup_menu.h"
#include "viewer/panes/prog_status_bar.h"

#include <QContextMenuEvent>
#include <QStringList>

#include <algorithm>

namespace {

// 62126 and 62174 have no entry in the context menu; OnCmdMsg still runs them for a caller that
// sends the id.
enum LegendCommand : UINT {
    ID_ADD_LAYER = 62017,
    ID_ADD_TEXT_LAYER = 62018,
    ID_ADD_CLASSIFIED_LAYER = 62085,
    ID_ADD_MOVIE_LAYER = 62121,
    ID_ADD_SERIAL_GPS_LAYER = 62126,
    ID_ADD_MESH_LAYER = 62036,
    ID_ADD_MESH_TEXT_LAYER = 62035,
    ID_ADD_TILED_TIFF_LAYER = 62174,
    ID_LAYER_STYLE = 62019,
    ID_LAYER_SETTINGS = 62020,
    ID_DELETE_LAYER = 62021,
    ID_FILE_PROPERTIES = 62134,
    ID_ATTRIBUTE_TABLE = 62029,
    // OnCmdMsg has no case for this id. contextMenuEvent offers a chosen command to the frame
    // first, and that is where this one can be handled.
    ID_SELECT_DEFINED_LAYER = 57601,
};

constexpr const char* SEP = platform::MENU_SEPARATOR;
// Separators carry id 0, the same value that stands for no choice, so they can never be mistaken
// for a command.
const platform::MenuEntry kContextMenu[] = {
    {0, "定義済みマップ変更", ID_SELECT_DEFINED_LAYER},
    {0, SEP, 0},
    {0, "新規レイヤー追加", ID_ADD_LAYER},
    {0, "新規テキストレイヤー追加", ID_ADD_TEXT_LAYER},
    {0, "新規分類段階レイヤー追加", ID_ADD_CLASSIFIED_LAYER},
    {0, "新規動画レイヤー追加", ID_ADD_MOVIE_LAYER},
    {0, SEP, 0},
    {0, "新規標準メッシュレイヤー追加", ID_ADD_MESH_LAYER},
    {0, "新規標準メッシュテキストレイヤー追加", ID_ADD_MESH_TEXT_LAYER},
    {0, SEP, 0},
    {0, "レイヤー設定変更", ID_LAYER_SETTINGS},
    {0, "レイヤースタイル変更", ID_LAYER_STYLE},
    {0, SEP, 0},
    {0, "選択レイヤー削除", ID_DELETE_LAYER},
    {0, SEP, 0},
    {0, "ファイル属性表表示", ID_FILE_PROPERTIES},
    {0, "属性表データ表示", ID_ATTRIBUTE_TABLE},
};

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Accepts both kinds of slash. A path without one is returned whole, and a path ending in one
// gives an empty name.
std::string FileNameOf(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

// The file name less its last four characters (".shp").
std::string TitleOf(const std::string& path)
{
    const std::string name = FileNameOf(path);
    // "5339.shp" gives "5339". The cut is by count and not at the dot, so "sheet.tiff" gives
    // "sheet.", and a name under four characters gives an empty title.
    return name.substr(0, name.size() >= 4 ? name.size() - 4 : 0);
}

// The last three characters in lower case, with or without a dot before them: "a.SHP" gives "shp",
// "sheet.tiff" gives "iff". A shorter path is used whole.
std::string ExtensionOf(const std::string& path)
{
    std::string extension = path.substr(path.size() >= 3 ? path.size() - 3 : 0);
    // The unsigned char parameter keeps bytes above 127, as in UTF-8 paths, within the range
    // std::tolower accepts.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Expects a folder without a trailing separator, which would make the result empty; the callers
// strip them first.
std::string LastFolderName(const std::string& folder)
{
    return FileNameOf(folder);
}

// "text|patterns|text|patterns||" as Qt's "text (p1 p2);;...". The text's
// own parenthesised pattern list is dropped: Qt reads the last one.
QString MeshNameError(const char* extension)
{
    // A single arg call replaces all three %1 markers with the extension.
    return QString("ファイル名定義エラー。ファイル名定義の例：\r\n"
                   "1次ﾒｯｼｭ : Path\\5339.%1\r\n"
                   "2次ﾒｯｼｭ :Path\\5339\\533900.%1\r\n"
                   "3次ﾒｯｼｭ :Path\\5339\\533900\\53390000.%1\r\n")
        .arg(extension);
}

// The class code of a Shape file's geometry: point, line or polygon plus
// the offset of the variant (0 plain, 5 standard mesh, 100 classified).
int ShapeVariantCode(const std::string& path, int offset)
{
    const int code = FileLayerCodeFor(path, {});
    // A line file, 102, becomes 107 with offset 5 and 202 with offset 100. Other geometry or an
    // unreadable file ends as 0, which the callers take as no layer to create.
    return code >= 101 && code <= 103 ? code + offset : 0;
}

} // namespace

// --- Hosts' default dialogs ---------------------------------------------------------

std::string LegendHost::ChooseOpenFile(const std::string& filter)
{
    platform::FileDialogRequest request;
    request.filter = filter;
    request.rememberKind = QStringLiteral("LayerFile");
    const std::optional<QString> path = platform::RunFileDialog(request);
    // A cancelled dialog becomes an empty path, which the commands treat as a request to do
    // nothing.
    return path ? path->toStdString() : std::string();
}

UINT LegendHost::TrackPopupMenu(std::span<const platform::MenuEntry> menu, const QPoint& global)
{
    return TrackCommandMenu(menu, global, nullptr, [this](UINT id) { return CommandEnabled(id); });
}

// --- Mesh sets ----------------------------------------------------------------------

std::optional<MeshFileSet> MeshSetOfFile(const std::string& path)
{
    MeshFileSet set;
    set.title = TitleOf(path);
    // Characters above the file name that belong to the code folders, the
    // separators included.
    std::size_t above = 0;
    // The length of the title alone decides the level. `above` counts the folder characters below
    // the root: "\" is 1, "\5339\" is 6 and "\5339\533900\" is 13.
    switch (set.title.size()) {
    case 4:
        set.level = 1;
        above = 1;
        break;
    case 6:
        set.level = 2;
        above = 6;
        break;
    case 8:
        set.level = 3;
        above = 13;
        break;
    default:
        return std::nullopt;
    }
    // Counts the separator before the file name as well, matching the way `above` is counted.
    const std::size_t folderLength = path.size() - FileNameOf(path).size();
    // Keeps the unsigned subtraction below from wrapping. "C:\53390000.shp" has 3 folder
    // characters where a third-level file needs 13, so it is no mesh set.
    if (folderLength < above)
        return std::nullopt;
    // For "D:\maps\5339\533900\53390000.shp" the folder part has 20 characters; 20 - 13 leaves
    // "D:\maps" as the root and "maps" as the set's name.
    set.root = path.substr(0, folderLength - above);
    while (!set.root.empty() && IsSeparator(set.root.back()))
        set.root.pop_back();
    set.setName = LastFolderName(set.root);
    return set;
}

// --- Commands -----------------------------------------------------------------------

std::span<const platform::MenuEntry> CLegendView::ContextMenu()
{
    return kContextMenu;
}

// True means that the id belongs to the legend, even when its handler then does nothing, for
// example after a cancelled dialog.
bool CLegendView::OnCmdMsg(UINT id)
{
    switch (id) {
    case ID_ADD_LAYER: OnAddLayer(); return true;
    case ID_ADD_TEXT_LAYER: OnAddTextLayer(); return true;
    case ID_ADD_CLASSIFIED_LAYER: OnAddClassifiedLayer(); return true;
    case ID_ADD_MOVIE_LAYER: OnAddMovieLayer(); return true;
    case ID_ADD_SERIAL_GPS_LAYER: OnAddSerialGpsLayer(); return true;
    case ID_ADD_MESH_LAYER: OnAddMeshLayer(); return true;
    case ID_ADD_MESH_TEXT_LAYER: OnAddMeshTextLayer(); return true;
    case ID_ADD_TILED_TIFF_LAYER: OnAddTiledTiffLayer(); return true;
    case ID_LAYER_STYLE: OnEditLayerStyle(); return true;
    case ID_LAYER_SETTINGS: OnEditLayerSettings(); return true;
    case ID_DELETE_LAYER: OnDeleteLayer(); return true;
    case ID_FILE_PROPERTIES: OnFileProperties(); return true;
    case ID_ATTRIBUTE_TABLE: OnToggleAttributeTable(); return true;
    default: return false;
    }
}

// Without a host the result is the same empty path as after a cancelled dialog.
std::string CLegendView::ChooseFile(const char* filter)
{
    return m_host ? m_host->ChooseOpenFile(filter) : std::string();
}

void CLegendView::RedrawAndActivate()
{
    if (!m_host)
        return;
    m_host->RequestFullRedraw();
    m_host->ActivateMapView();
}

void CLegendView::OnAddLayer()
{
    const std::string path =
        ChooseFile("レイヤーファイル (*.shp;*.gpx;*.log;*.tif;*.ecw;*.sid;*.jp2)|*.shp;*.gpx;*.log;*.tif;*.ecw;*.sid;*.jp2||");
    if (path.empty())
        return;
    if (CreateLayerFromFile(path))
        RedrawAndActivate();
}

void CLegendView::OnAddTextLayer()
{
    const std::string path = ChooseFile("Shapeファイル (*.shp)|*.shp|GPXファイル (*.gpx)|*.gpx||");
    if (path.empty())
        return;
    const std::string extension = ExtensionOf(path);
    const int code = extension == "shp" ? 104 : extension == "gpx" ? 157 : 0;
    // Code 0 skips the factory, so a file with another ending leaves the command without a
    // message.
    std::unique_ptr<CBaseObj> layer = code ? Factory().CreateFileLayer(code) : nullptr;
    if (!layer)
        return;
    if (!layer->Open(path)) {
        if (!layer->OpenFailureText.empty())
            platform::AfxMessageBox(QString::fromStdString(layer->OpenFailureText));
        return;
    }
    // The style dialog runs before the layer joins the legend. On 0 the unique_ptr destroys the
    // layer here and no item has to be taken back.
    if (layer->EditStyle() == 0)
        return;
    layer->LayerAlias = TitleOf(path);
    FitScaleLimitsToMap(*layer);
    InsertLayerItem(std::move(layer));
    RedrawAndActivate();
}

void CLegendView::OnAddClassifiedLayer()
{
    const std::string path = ChooseFile("Shapeファイル (*.shp)|*.shp||");
    if (path.empty() || ExtensionOf(path) != "shp")
        return;
    // Gives 201, 202 or 203 for points, lines or polygons.
    const int code = ShapeVariantCode(path, 100);
    std::unique_ptr<CBaseObj> layer = code ? Factory().CreateFileLayer(code) : nullptr;
    if (!layer || !layer->Open(path))
        return;
    // A classified layer is nothing without its classes: it joins the map
    // only once its classification dialog is confirmed.
    if (layer->EditStyle() == 0)
        return;
    layer->LayerAlias = TitleOf(path);
    FitScaleLimitsToMap(*layer);
    InsertLayerAtTop(std::move(layer));
    RedrawAndActivate();
}

void CLegendView::OnAddMovieLayer()
{
    const std::string path = ChooseFile("Shapeファイル (*.shp)|*.shp|GPXファイル (*.gpx)|*.gpx||");
    if (path.empty())
        return;
    std::unique_ptr<CBaseObj> layer = Factory().CreateFileLayer(155);
    if (!layer)
        return;
    // The ending is not examined here; Open decides whether the file can serve as a movie layer,
    // and a refusal is reported.
    if (!layer->Open(path)) {
        platform::MessageBox("動画レイヤーが作成できません。Shape/GPXファイルタイプ/点数の確認が必要です。", {}, MB_OK);
        return;
    }
    layer->LayerAlias = TitleOf(path);
    FitScaleLimitsToMap(*layer);
    InsertLayerItem(std::move(layer));
    RedrawAndActivate();
}

void CLegendView::OnAddSerialGpsLayer()
{
    std::unique_ptr<CBaseObj> layer = Factory().CreateFileLayer(156);
    if (!layer)
        return;
    // No file is chosen for this layer, so its legend name comes from the FileName it already has
    // after creation.
    layer->LayerAlias = layer->FileName;
    FitScaleLimitsToMap(*layer);
    InsertLayerAtTop(std::move(layer));
}

void CLegendView::OnAddMeshLayer()
{
    const std::string path =
        ChooseFile("Shapeファイル (*.shp)|*.shp|TIFファイル (*.tif)|*.tif|ECWファイル (*.ecw)|*.ecw||");
    if (path.empty())
        return;
    // Done before the layer is created, because the set's level is the argument its class is
    // created with.
    const std::optional<MeshFileSet> set = MeshSetOfFile(path);
    if (!set) {
        platform::MessageBox(MeshNameError("Tif"), {}, MB_OK);
        return;
    }
    const std::string extension = ExtensionOf(path);
    int code = 0;
    if (extension == "tif")
        code = 221;
    else if (extension == "ecw")
        code = 222;
    else if (extension == "sid")
        code = 223;
    else if (extension == "shp")
        code = ShapeVariantCode(path, 5);
    std::unique_ptr<CBaseObj> layer = code ? Factory().CreateFileLayer(code, set->level) : nullptr;
    if (!layer)
        return;
    // Mesh layers open their files per cell while drawing.
    layer->FileShortName = set->title;
    layer->SavePath = set->root;
    layer->LayerAlias = set->setName;
    FitScaleLimitsToMap(*layer);
    InsertLayerItem(std::move(layer));
    RedrawAndActivate();
}

void CLegendView::OnAddMeshTextLayer()
{
    const std::string path = ChooseFile("Shapeファイル (*.shp)|*.shp||");
    if (path.empty())
        return;
    const std::optional<MeshFileSet> set = MeshSetOfFile(path);
    if (!set) {
        platform::MessageBox(MeshNameError("shp"), {}, MB_OK);
        return;
    }
    if (ExtensionOf(path) != "shp")
        return;
    // A first- or third-level set is drawn at its own level.
    std::unique_ptr<CBaseObj> layer = Factory().CreateFileLayer(109, set->level);
    if (!layer)
        return;
    // Keeps the full path of the chosen file, where OnAddMeshLayer keeps just its title in
    // FileShortName.
    layer->FileName = path;
    layer->SavePath = set->root;
    layer->LayerAlias = set->setName;
    // The result is not looked at: a cancelled style dialog still adds the layer, unlike in
    // OnAddTextLayer.
    layer->EditStyle();
    FitScaleLimitsToMap(*layer);
    InsertLayerItem(std::move(layer));
    RedrawAndActivate();
}

void CLegendView::OnAddTiledTiffLayer()
{
    const std::string path = ChooseFile("TIFファイル (*.tif)|*.tif||");
    if (path.empty() || ExtensionOf(path) != "tif")
        return;
    // "/t/sub/a.tif" gives "/t/sub/" and, once stripped, "/t/sub"; the layer is then named "sub".
    std::string root = path.substr(0, path.size() - FileNameOf(path).size());
    while (!root.empty() && IsSeparator(root.back()))
        root.pop_back();
    std::unique_ptr<CBaseObj> layer = Factory().CreateFileLayer(241, 0);
    if (!layer)
        return;
    layer->FileShortName = TitleOf(path);
    layer->SavePath = root;
    layer->LayerAlias = LastFolderName(root);
    FitScaleLimitsToMap(*layer);
    InsertLayerItem(std::move(layer));
    RedrawAndActivate();
}

void CLegendView::OnEditLayerStyle()
{
    CBaseObj* layer = GetCurrentLayer();
    if (!layer || layer->EditStyle() != 1)
        return;
    RedrawFromClearedBuffer();
    if (m_host)
        m_host->ActivateMapView();
}

void CLegendView::OnEditLayerSettings()
{
    CBaseObj* layer = GetCurrentLayer();
    if (!layer || !layer->EditDisplaySettings())
        return;
    {
        // setText would otherwise raise itemChanged while the check box still shows the old state,
        // and OnItemChanged would write that old state back into the layer's View.
        const QSignalBlocker block(this);
        m_current->setText(0, QString::fromStdString(layer->LayerAlias));
        m_current->setCheckState(0, layer->View == 1 ? Qt::Checked : Qt::Unchecked);
    }
    RedrawFromClearedBuffer();
}

void CLegendView::OnDeleteLayer()
{
    CBaseObj* layer = GetCurrentLayer();
    // The last root item cannot be deleted by this command: with fewer than two it returns before
    // asking.
    if (topLevelItemCount() < 2 || !layer)
        return;
    const QString text = QString("[%1]%2").arg(QString::fromStdString(layer->LayerAlias),
                                               QString("レイヤーを削除します。よろしいでしょうか。"));
    if (platform::MessageBox(text, {}, MB_YESNO) != IDYES)
        return;
    // The table has to let go of the layer before DeleteLayerItem destroys it; `layer` must not be
    // used after that call.
    if (m_host && m_host->TableLayer() == layer)
        m_host->ClearTable();
    DeleteLayerItem(m_current);
    // Replaces whatever current item the deletion left with the topmost row in view.
    SetCurrentLayerItem(FirstShownItem());
    if (m_host)
        m_host->RepaintTable();
    RedrawFromClearedBuffer();
}

void CLegendView::OnFileProperties()
{
    if (CBaseObj* layer = GetCurrentLayer(); layer && m_host)
        m_host->ShowFileProperties(layer);
}

void CLegendView::OnToggleAttributeTable()
{
    // mouseReleaseEvent reads the same switch: while it is on, a click on an item outside its
    // check box also shows that layer's table.
    m_tableOn = !m_tableOn;
    if (m_tableOn)
        ShowLayerTable();
    else if (m_host)
        m_host->ClearTable();
}

// --- Context menu and activation ----------------------------------------------------

void CLegendView::contextMenuEvent(QContextMenuEvent* event)
{
    // A menu opened by key has no useful pointer position, so it takes the highlighted item and
    // opens near the widget's corner.
    const bool keyboard = event->reason() == QContextMenuEvent::Keyboard;
    QTreeWidgetItem* item = keyboard ? currentItem() : itemAt(event->pos());
    if (!item) {
        QTreeWidget::contextMenuEvent(event);
        return;
    }
    // The row the menu is for is the one its commands act on, and shows so
    // even when the menu is dismissed.
    SetCurrentLayerItem(item);
    ShowPaneText(item->text(0));
    const QPoint at = keyboard ? mapToGlobal(QPoint(5, 5)) : event->globalPos();
    // Setting the background raises itemChanged; the flag makes OnItemChanged ignore it.
    m_updating = true;
    item->setBackground(0, palette().brush(QPalette::Highlight));
    m_updating = false;
    const UINT id = m_host ? m_host->TrackPopupMenu(kContextMenu, at) : 0;
    m_updating = true;
    // An invalid QVariant removes the role altogether, so the row returns to its normal background
    // and not to a fixed colour.
    item->setData(0, Qt::BackgroundRole, QVariant());
    m_updating = false;
    event->accept();
    if (id == 0)
        return;
    // The frame gets the first chance at the command; the legend's own handler runs when the frame
    // declines or there is no host.
    if (!(m_host && m_host->RunFrameCommand(id)))
        OnCmdMsg(id);
}

// The argument is not read: the states depend on whether the current layer is being edited, so
// gaining and losing focus both just send them afresh.
void CLegendView::OnActivateView(bool)
{
    if (!m_host)
        return;
    const CBaseObj* layer = GetCurrentLayer();
    const MenuItemStates states = LegendActivationStates(layer && layer->Editing == 1);
    m_host->SetMenuItemStates(states.enabled, states.greyed);
}

void CLegendView::focusInEvent(QFocusEvent* event)
{
    OnActivateView(true);
    QTreeWidget::focusInEvent(event);
}

void CLegendView::focusOutEvent(QFocusEvent* event)
{
    OnActivateView(false);
    QTreeWidget::focusOutEvent(event);
}
