#pragma once
// The layer legend: the left pane of the main window, a tree whose root
// items are the map's layers in drawing order (first = top, drawn last),
// each holding and owning its layer, with the layer's legend name as text
// and its visible flag as check box. The legend keeps the current item (the
// layer that layer commands, the attribute table and the map view act on;
// always the tree's highlighted item, so the user sees what a command will
// act on) and the current defined layer, the map's background layer (at
// most one; its item owns it).
//
// The user reorders items by dragging one onto another (it lands below the
// target, among its siblings), renames them in place, and shows or hides
// layers with the check boxes; each change asks the map view for a full
// redraw through the host. The legend also creates layers: from a data file
// by its extension, and the defined layer by its catalogue index, through
// the layer factory.
//
// Deleting an item deletes its layer; ClearLayers empties the legend and
// runs when the legend is destroyed. Everything runs on the user-interface
// thread. Without a host the legend works alone and skips what needs the
// frame (redraws, status texts, the level slider, the attribute table).

#include "platform/desktop/command_ids.h"
#include "platform/formats/xml.h"
#include "platform/system/win_types.h"
#include "viewer/layers/layer_factory.h"

#include <QBasicTimer>
#include <QIcon>
#include <QStringList>
#include <QTreeWidget>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CBaseObj;
class CImageObj;
class LegendHost;
class LegendItemDelegate;
class QLabel;

// A file of a standard-mesh set, known by the length of its title (the file
// name less its last four characters): 4, 6 or 8 characters give mesh
// level 1, 2 or 3; the set's root folder lies above the code folders.
struct MeshFileSet {
    int level = 0;
    std::string root;    // no trailing separator
    std::string setName; // last folder name of the root
    std::string title;
};
// Nothing for another title length or a path too short for its folders.
std::optional<MeshFileSet> MeshSetOfFile(const std::string& path);

class CLegendView : public QTreeWidget {
    Q_OBJECT
public:
    explicit CLegendView(QWidget* parent = nullptr);
    ~CLegendView() override;

    // The frame around the legend; may be null.
    void SetHost(LegendHost* host) { m_host = host; }
    LegendHost* Host() const { return m_host; }
    // The factory that creates layers; null selects LayerFactory::Global().
    void SetLayerFactory(const LayerFactory* factory) { m_factory = factory; }

    // The legend's image list: the 16 x 16 cells of the bitmap strip
    // (21 icons, white transparent), used by LegendImage.
    void OnInitialUpdate(const QImage& iconStrip);
    static std::vector<QIcon> IconsFromStrip(const QImage& strip);

    // --- Insertion: each makes the new item current and highlighted, and
    // returns it (null for a null layer).
    // Directly above the highlighted item, or first when nothing is
    // highlighted or the highlighted layer has the file of the first shown.
    QTreeWidgetItem* InsertLayerItem(std::unique_ptr<CBaseObj> layer);
    QTreeWidgetItem* InsertLayerAtTop(std::unique_ptr<CBaseObj> layer);
    QTreeWidgetItem* InsertLayerAtBottom(std::unique_ptr<CBaseObj> layer);

    // --- Deletion
    // The item's children (last first), then its layer, then the item.
    // Deleting a defined layer (kind 99 or below) clears the current defined
    // layer and disables the level slider.
    void DeleteLayerItem(QTreeWidgetItem* item);
    void ClearLayers();

    // --- Lookup and selection
    // The last item of item's level at or after it; for null the last root
    // item (null for an empty legend).
    QTreeWidgetItem* GetLastRootItem(QTreeWidgetItem* item = nullptr) const;
    static CBaseObj* LayerOf(const QTreeWidgetItem* item);
    QTreeWidgetItem* CurrentLayerItem() const { return m_current; }
    // Makes the item current and highlighted (none for null).
    void SetCurrentLayerItem(QTreeWidgetItem* item);
    CBaseObj* GetCurrentLayer() const;
    // Search the root items from the bottom up; the first match becomes the
    // current and the highlighted item. FALSE, with nothing changed, when
    // none matches. An empty alias matches any.
    BOOL SelectLayerItem(const CBaseObj* layer);
    BOOL FindLayer(const std::string& fileName, const std::string& alias);
    // Makes current and highlights the first item shown from the top of the
    // window down whose visible Shape or image layer covers the world point
    // (bounds inclusive); nonzero when one was found.
    int SelectLayerAtPoint(double x, double y);

    // Where an item's check box and its sample cell (icon and layer sample,
    // between the check box and the name) lie, in viewport coordinates.
    QRect CheckRect(QTreeWidgetItem* item) const;
    QRect SymbolCellRect(QTreeWidgetItem* item) const;

    // --- For other parts
    // The current item's text from its layer's alias, and a full redraw from
    // a cleared back buffer.
    void RefreshSelectedItem();
    // Shows the current layer's attribute table, or empties the table for a
    // layer that has none.
    void ShowLayerTable();
    CImageObj* DefinedLayer() const { return m_defined; }
    bool AttributeTableOn() const { return m_tableOn; }
    void SetAttributeTableOn(bool on) { m_tableOn = on; }

    // --- Layer factory (defined layers and layers from files)
    // Not opened, not inserted; null for 34, indexes outside 0..38 and
    // classes not registered.
    std::unique_ptr<CImageObj> CreateDefinedLayer(int index, int level) const;
    bool HasDefinedLayerClass(int index) const;
    static int DefinedLayerIndexOf(const std::string& name);
    static int DefinedLayerInitialLevel(int index);
    // Creates, opens and inserts the layer for a data file (its legend name
    // is the file's title); null when the extension is not handled, the user
    // cancels the point/line choice, or the layer does not open.
    CBaseObj* CreateLayerFromFile(const std::string& path);
    // A layer added to a map without a coordinate system (the view's model
    // -1) gets no lower scale limit, as the map's base layer: the scale is
    // then counted in the data's own units, where the usual limit of 1 hides
    // everything. An image keeps a token limit of 0.01 for scale and object
    // size. Layers of other maps keep their limits.
    void FitScaleLimitsToMap(CBaseObj& layer) const;
    // Adds the map's first defined layer centred on longitude x, latitude y
    // (both 0: the layer's own default centre) and fits the view to it.
    // FALSE when the class of the index is not available.
    BOOL SetDefinedLayer(int index, double x, double y);
    // Replaces the defined layer (kind 99) by one of class `index`, keeping
    // the map's centre; adds one when there is none. Nothing for an index
    // whose class is not available.
    void ReplaceDefinedLayer(int index);

    // --- Work file: the "Layers" section (legend_view_xml.cpp)
    // Appends "Layers" to `parent`: "LayerNums", then each root item's layer
    // element, the bottom item first. Throws XmlElementMissing under a null
    // document or parent.
    void WriteLayersXml(CXml* document, CXmlNode parent);
    // Rebuilds the emptied legend from the work file's "Layer" elements, in
    // document order, each inserted at the top. Data paths resolve against
    // the map's folder (WorkFileContext); a tiled layer's root folder is
    // checked instead of its file (LayerPathToCheck). A missing data file,
    // an unknown class code or defined-layer name is reported, and layers
    // whose files do not open are named in one message; each of them stays
    // in the legend as a CKeptLayer, so that a save writes its element back.
    // The messages are added to `notices` when given, for the caller to show
    // once the map is laid out, else shown at the end of the section. A
    // "Layer" missing a key the reader needs, or a layer's own reader missing
    // one, throws XmlElementMissing and ends the section with the layers read
    // so far kept (the messages so far told).
    void ReadLayersXml(const std::vector<CXmlNode>& nodes, QStringList* notices = nullptr);

    // --- Layer commands of the edit menu and the context menu
    // (legend_commands.cpp). True when the id is one of them.
    bool OnCmdMsg(UINT id);
    static std::span<const platform::MenuEntry> ContextMenu(); // menu 132
    // Sets the legend's menu states, on activation and deactivation alike.
    void OnActivateView(bool activate);
    void OnAddLayer();
    void OnAddTextLayer();
    void OnAddClassifiedLayer();
    void OnAddMovieLayer();
    void OnAddSerialGpsLayer();
    void OnAddMeshLayer();
    void OnAddMeshTextLayer();
    void OnAddTiledTiffLayer();
    void OnEditLayerStyle();
    void OnEditLayerSettings();
    void OnDeleteLayer();
    void OnFileProperties();
    void OnToggleAttributeTable();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QTreeWidgetItem* MakeItem(std::unique_ptr<CBaseObj> layer);
    // The highlight moved by the tree itself (keys, a removed item): the
    // current item follows, and the edit flag with it as on a click.
    void FollowHighlight(QTreeWidgetItem* item);
    // Sizes the sample cell of each item in the window (LegendItem).
    void MeasureShownSamples(double s);
    QTreeWidgetItem* FirstShownItem() const;
    void DeleteWithLayers(QTreeWidgetItem* item);
    void ForgetItem(QTreeWidgetItem* item);
    void OnItemChanged(QTreeWidgetItem* item);
    void OnVisibilityChanged(QTreeWidgetItem* item, CBaseObj* layer);
    void RedrawFromClearedBuffer();
    void ShowPaneText(const QString& text);
    void EnableLevelSlider(bool enable);
    void ApplyLevelSlider(CImageObj* layer);
    void ShowDefinedLayerName(CImageObj* layer, bool onButton);
    void FitViewToLayerCell(CImageObj* layer, double lon, double lat);
    void BuildLevelScales(CImageObj* layer);
    const LayerFactory& Factory() const;
    std::string ChooseFile(const char* filter);
    void RedrawAndActivate();

    // Drag move (legend_view_drag.cpp)
    void BeginDrag(QTreeWidgetItem* item, QPoint at);
    void DragTick(QPoint at);
    void EndDrag();
    void DropOn(QTreeWidgetItem* source, QTreeWidgetItem* target);
    void SetDropHighlight(QTreeWidgetItem* item);
    void AutoScroll(QPoint at);

    LegendHost* m_host = nullptr;
    const LayerFactory* m_factory = nullptr;
    LegendItemDelegate* m_delegate = nullptr;
    std::vector<QIcon> m_icons;
    QTreeWidgetItem* m_current = nullptr;
    CImageObj* m_defined = nullptr;
    bool m_tableOn = false;
    bool m_updating = false; // our own changes of check states are not clicks

    // A left press on an item may become a drag.
    QTreeWidgetItem* m_pressItem = nullptr;
    QPoint m_pressPoint;
    bool m_dragging = false;
    QTreeWidgetItem* m_dragSource = nullptr;
    QTreeWidgetItem* m_dropTarget = nullptr;
    QLabel* m_dragImage = nullptr;
    QBasicTimer m_dragTimer;
    QPoint m_dragPoint; // last cursor position while dragging, viewport coordinates
};
