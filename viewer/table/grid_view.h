#pragma once
// The attribute table: the right pane of the main window. It hosts one grid
// (CGridCtrl, child id 111111) in virtual mode that shows the DBF records of
// one layer, the linked layer. The table holds no cell data: the linked
// layer sets the grid up (CBaseObj::LoadAttributeGrid, reading and setting
// the public fields below) and answers each cell's text on request
// (CBaseObj::GetAttributeText), so tables of any length open at once.
//
// The view keeps the table's display and print settings and stores them in
// the work file's "Table" element, selects the record row of a feature
// picked on the map, lets a click on a row pick the feature on the map
// (through its host), and prints the table (QPrinter; PDF in tests).
// ReadTableXml throws XmlElementMissing for a missing child other than
// "LayerName" and for a document with fewer than two "Printer" elements;
// the fields read before it keep their new values. User-interface thread.

#include "platform/formats/xml.h"
#include "platform/system/win_types.h"
#include "viewer/print/printer_settings_record.h"

#include <QPointer>
#include <QWidget>

#include <string>
#include <vector>

class CBaseObj;
class CGridCtrl;
struct GridDisplayInfo;
class CLegendView;
class CProgStatusBar;
class QPrinter;
class CPrintPreviewFrame;

// What the table needs of the main window; every part may be absent.
class GridViewHost {
public:
    virtual ~GridViewHost() = default;
    virtual CLegendView* Legend() { return nullptr; }
    virtual CProgStatusBar* StatusBar() { return nullptr; }
    // The map view's object/attribute selection mode is on.
    virtual bool ObjectSelectOn() { return false; }
    // The map view centres on the feature of the 1-based grid row and
    // highlights it.
    virtual void CenterOnRecord(int row) { (void)row; }
    virtual void SetMenuItemCheck(UINT id, bool checked)
    {
        (void)id;
        (void)checked;
    }
};

// The table's font as the work file and the settings dialog keep it.
struct TableFont {
    std::string faceName = "MS UI Gothic";
    int height = -12; // negative: character height in pixels
    int weight = 0;
    int charSet = 128;
    int outPrecision = 4;
    int clipPrecision = 0;
    int quality = 2;
    int pitchAndFamily = 0x22;
};

class CGridView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGridId = 111111;
    static constexpr UINT ID_TABLE_SETTINGS = 62074;
    static constexpr UINT ID_PAGE_SETUP = 62003;
    static constexpr UINT ID_FILE_PRINT_SETUP = 57606;
    static constexpr UINT ID_FILE_PRINT = 57607;
    static constexpr UINT ID_FILE_PRINT_PREVIEW = 57609;
    static constexpr UINT ID_SHOW_TABLE = 62029;

    explicit CGridView(QWidget* parent = nullptr);
    ~CGridView() override;

    void SetHost(GridViewHost* host) { m_host = host; }
    CGridCtrl* GetGridCtrl() const { return m_grid; }

    // --- Settings that the layers read and set
    CBaseObj* LinkedLayer = nullptr; // not owned
    std::string RememberedFileName;
    std::string RememberedLayerName;
    TableFont Font;
    int RowHeight = 25;
    std::string ColumnWidthText; // "w0,w1,...", the "FID" column first
    std::vector<int> ColumnWidths;
    int PrintHeader = 2; // text lines
    int PrintFooter = 4;
    int PrintGap = 1;
    int TitleSel = 0; // 0 the layer's DBF file name printed, 1 its alias
    int StartPageNo = 1;
    PrinterSettingsRecord PrintSettings;
    bool NotifyOn = true;

    // The font of Font, for the grid.
    QFont TableQFont() const;

    // Empties a grid that has rows and forgets the linked layer, the
    // remembered names and the column widths; TRUE. An empty grid is left
    // as it is, names included.
    BOOL ClearTable();
    // Selects and shows grid row record + 1 and says so in the status bar.
    BOOL SelectRecordRow(int record);
    // The layer's table: loaded unless it is already the linked layer,
    // which is only repainted. The layer is remembered by file and name.
    BOOL ShowLayerTable(CBaseObj* layer);
    // Links the remembered layer again once the legend shows it current.
    void OnInitialUpdate();
    // After a work file's layers were read: reloads the remembered layer's
    // table. A remembered layer that is not in the legend leaves the table
    // empty.
    void RelinkAfterLoad();

    void ReadTableXml(CXmlNode table);
    void WriteTableXml(CXml* document, CXmlNode parent);

    // Commands: first offered to the grid, then handled here. True when handled.
    bool OnCmdMsg(UINT id);
    void OnTableSettings();
    // Prints on the stored printer; nothing without one.
    void OnFilePrint();
    // Prints the table on the printer as it is set up; false when nothing
    // could be printed.
    bool PrintTo(QPrinter* printer);
    // The preview in the main window's place (CPrintPreviewFrame); while
    // one runs, only its focus.
    void OnFilePrintPreview();
    bool PreviewRunning() const { return !m_preview.isNull(); }
    CPrintPreviewFrame* Preview() const;
    // The preview has ended.
    void OnPreviewClosed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnGridNotify(int code, GridDisplayInfo* info);
    void OnGridClick();
    void ShowPaneText(const QString& text);
    void PrepareRowHeight();
    CLegendView* Legend() const;
    // Margins and character size of the job on the printer, handed to the grid.
    void BeginPrinting(QPrinter* printer);

    GridViewHost* m_host = nullptr;
    CGridCtrl* m_grid = nullptr;
    QPointer<CPrintPreviewFrame> m_preview;
};
