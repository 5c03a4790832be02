#pragma once
// The root of every map layer. The legend owns the layers and deletes them
// through the virtual destructor; the layer factory creates them by class
// code and lets them read their "Layer" element of the map work file and
// open their data; the map view draws them; the attribute table asks them
// for its cells. The fields below are read and set directly by all of these.
//
// CBaseObj is concrete: each operation has a base behaviour (nothing, FALSE
// or 0) that a layer class overrides, and code that only needs one of the
// stateless helpers (map-data folder, index path, program folder) makes a
// plain CBaseObj for it. A layer owns its strings; every other resource
// (files, handles, lists) belongs to the subclass that opened it.
//
// The XML operations take the work file's nodes and document; readers that
// miss a required element throw XmlElementMissing, which ends the reading of
// the work file (the work-file reader reports it and keeps what was read).

#include "platform/formats/xml.h"
#include "platform/system/win_types.h"
#include "viewer/canvas/program_folder.h"

#include <string>
#include <string_view>

class CDrawCtrl;
class AttributeTableView;
class DeviceContext;
class QDialog;
class QTreeWidget;

// The grid's request for the text of one cell of the attribute table.
struct GV_DISPINFO {
    int row = 0;
    int col = 0;
    std::string text; // UTF-8, filled by the layer
    UINT format = 0;  // text alignment flags of the cell
};

// Pens, markers, fonts, icons and offsets of a work file are at most this
// many device units: far beyond any use, far from overflow once scaled.
inline constexpr int kMaxXmlDrawSize = 10000;

class CBaseObj {
public:
    CBaseObj() = default;
    virtual ~CBaseObj() = default;
    CBaseObj(const CBaseObj&) = delete;
    CBaseObj& operator=(const CBaseObj&) = delete;

    int Index = 0;        // LayerClassCode, or DefinedLayerIndex of a background layer
    int View = 1;         // 1 shown, 0 hidden (the legend's check box)
    int LegendImage = 0;  // picture of the layer in the legend's image list
    std::string Name;     // type name; the ini section of a background layer
    std::string FileName; // data file
    std::string CurrentFile; // file drawn now (current tile or mesh image)
    std::string FileShortName;
    std::string SavePath; // folder of the layer's files (tile cache, GPS save folder)
    std::string LayerAlias; // name shown in the legend
    double MinScale = 1.0;  // drawn only while MinScale < scale < MaxScale (metres per cm)
    double MaxScale = 10000000.0;
    int ScreenDpi = 96;
    int PrinterDpi = 96;
    double ScreenScale = 1.0; // screen dpi / 96
    double DeviceScale = 1.0; // pen and marker factor on the current output device
    int LayerKind = 0;        // behaviour kind: the class code, 99 for the background layer
    int Editing = 0;          // 1 while the map view edits this layer's objects

    // Why the last Open failed, for the caller to tell the user; empty when
    // the layer has no reason to give or told the user itself.
    std::string OpenFailureText;
    // Why the last Save failed, likewise; empty when the user declined it.
    std::string SaveFailureText;

    // Opens the data file (kept in FileName); FALSE when it cannot be used.
    virtual BOOL Open(const std::string& path);
    // Writes edited objects back to the layer's file.
    virtual BOOL Save(CDrawCtrl* view);
    // Draws into the view's back buffer; the count of tiles or files drawn.
    virtual int Draw(CDrawCtrl* view);
    virtual void DrawLegendSymbol(DeviceContext* dc, const RECT& rect);
    // Style dialog; nonzero when something changed.
    virtual int EditStyle();
    // Display-settings dialog; TRUE when the user confirmed.
    virtual BOOL EditDisplaySettings();
    // Rows of the file-properties list.
    virtual BOOL FillInfoList(QTreeWidget* list, QDialog* owner);
    virtual BOOL LoadAttributeGrid(AttributeTableView* table);
    virtual void GetAttributeText(GV_DISPINFO* info);
    virtual BOOL EditTableSettings(AttributeTableView* table);
    // Reads the layer's settings from its "Layer" element.
    virtual void ReadXml(CXmlNode layer);
    // Appends the layer's "Layer" element to `parent` ("Layers").
    virtual void WriteXml(CXml* document, CXmlNode parent);
    // True for a layer read from a work file whose files this system cannot
    // decode: the work-file reader keeps it (drawing nothing, saved as read)
    // and names it in one message per map.
    virtual bool CannotBeShown() const { return false; }
    // A layer that places outside positions (GPS fixes in WGS 84) in the
    // view's coordinates puts them again once the view's projection or China
    // offset is no longer the one they were placed in (a new background).
    virtual void FollowView(CDrawCtrl*) {}

    // Profile value "Settings"/"MapIniFile" as stored (with its trailing
    // separator); the per-user application data folder when it is absent.
    std::string GetMapDataFolder() const;
    // The path with its extension replaced by ".qix" (appended when it has
    // none): the quad-tree index beside a Shape file.
    std::string MakeQixPath(const std::string& path) const;
    // The running program's folder with a trailing "/".
    std::string GetProgramFolder() const { return ::GetProgramFolder(); }

protected:
    // The display-settings dialog on the layer's common fields and the two
    // drawing limits it is given; after OK they are all taken back and the
    // answer is TRUE, Cancel changes nothing.
    BOOL RunLayerSetup(const std::string& filePath, double* objectMinimum, int* meshPixels, int shapeKind);

    // The values of a "Layer" element are the texts of child elements, in
    // the shared formats: integers "%d", colours "%#x", decimals "%.<n>f",
    // always with a "." whatever the locale. Appending throws
    // XmlElementMissing under a null parent.
    static void AppendXmlText(CXmlNode parent, const char* key, std::string_view text);
    static void AppendXmlInt(CXmlNode parent, const char* key, int value);
    static void AppendXmlDecimal(CXmlNode parent, const char* key, double value, int precision);
    static void AppendXmlColor(CXmlNode parent, const char* key, COLORREF value);
    // Reading requires the child and throws XmlElementMissing without it.
    // Integers and decimals read as atoi and atof do (0 for a text that is
    // not a number); colours as hexadecimal with an optional "0x".
    static std::string ReadXmlText(CXmlNode layer, const char* key);
    static int ReadXmlInt(CXmlNode layer, const char* key);
    // As above, clamped to [low, high]: what the value's use can take (a
    // size scaled for a printer, a negated font height) without overflow.
    static int ReadXmlInt(CXmlNode layer, const char* key, int low, int high);
    static double ReadXmlDecimal(CXmlNode layer, const char* key);
    static COLORREF ReadXmlColor(CXmlNode layer, const char* key);
    // Throws XmlElementMissing when the document or the parent is null.
    static void RequireXmlTarget(const CXml* document, CXmlNode parent);
};
