#pragma once
// The file-properties dialog: the path of the file behind one layer and a
// five-column table of facts read from that file ("No", "名前", "項目", "値",
// "値名"). The opener sets Layer (not owned) and runs DoModal; OK closes it.
//
// What is listed depends on the layer's LayerKind: Shape, GPS and
// single-file raster layers list themselves through CBaseObj::FillInfoList;
// mesh-tiled Shape layers (and a route movie over a Shape file) through a
// short-lived read-only Shape reader; background and tiled raster layers
// through the dialog's own readers, chosen by the last three letters of
// FileName in any case: "tif", "png", "jpg", "bmp"; "ecw" and "sid" list
// nothing, for want of their decoders. A layer kind that names no file shows
// "現在レイヤーの表示ファイルがありません。"; a missing or unreadable file only
// leaves the table empty. The dialog reads and never writes.
//
// Layers that list themselves get the list (kListId) and this dialog; the
// path box, MultiLineEdit(kPathId), already shows FileName when they are
// called, whatever they write into it or into the caption.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"
#include "viewer/dialogs/file_properties_dlg_readers.h"

#include <functional>
#include <memory>
#include <string>

class CBaseObj;
class QPlainTextEdit;
class QTreeWidget;

class CFilePropertiesDlg : public platform::TemplateDialog {
public:
    explicit CFilePropertiesDlg(QWidget* parent = nullptr);
    ~CFilePropertiesDlg() override;

    CBaseObj* Layer = nullptr;
    std::string FilePath; // the file described, FileName of the layer

    static constexpr int kListId = 1182;
    static constexpr int kPathId = 1238;

    // Opens a Shape file read-only as a layer that lists itself (its
    // FileName set to the path); null when the file does not open. The Shape
    // module supplies it, since it stands above this library; without one,
    // layers that need it list nothing.
    using ShapeReaderFactory = std::function<std::unique_ptr<CBaseObj>(const std::string& path)>;
    static void SetShapeReaderFactory(ShapeReaderFactory factory);

    // Fills the path and the table for Layer; TRUE, or the layer's own
    // answer for kinds that list themselves. Run by OnInitDialog.
    BOOL ListProperties();

    // Each writes FilePath into the path box, sets up the columns and adds
    // the rows of its reader.
    void ShowTiffInfo();
    void ShowEcwInfo();
    void ShowMrSidInfo();
    void ShowPngInfo();
    void ShowJpegInfo();
    void ShowBmpInfo();

    QTreeWidget* List() const;
    QPlainTextEdit* PathBox() const;

protected:
    bool OnInitDialog() override;

private:
    BOOL ListThroughLayer(CBaseObj* layer);
    void ListThroughShapeReader();
    // The reader by FilePath's ending; false when no reader takes it.
    bool ShowByEnding();
    void ShowNoFileMessage();
    void SetupColumns(int valueWidth, int valueNameWidth);
    void ShowRows(const FilePropertyRows& rows, int valueWidth = 120, int valueNameWidth = 120);
};
