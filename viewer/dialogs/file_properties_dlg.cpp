/*
 * Fills a five-column table with facts about the file behind one layer. On initialisation
 * ListProperties copies the layer's file name into FilePath and picks a route by layer kind: the
 * layer itself, a temporary Shape reader, or a reader chosen by file ending. The ending readers
 * return rows, which ShowRows puts into the table after resetting its columns. Layer must be set
 * before the dialog initialises, and FilePath before a Show method runs, since they all use it.
 */
#include "viewer/dialogs/file_properties_dlg.h"

#include "platform/desktop/message_box.h"
#include "viewer/layer/base_obj.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTreeWidget>

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "ファイル名", 7, 4, 326, 42},
    {CFilePropertiesDlg::kPathId, ControlKind::Edit, "", 14, 16, 312, 24, style::MultiLine | style::ReadOnly},
    {CFilePropertiesDlg::kListId, ControlKind::ListView, "", 7, 52, 326, 172},
    {IDOK, ControlKind::DefPushButton, "OK", 145, 230, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 283, 230, 50, 14, style::Hidden},
};

constexpr platform::DialogTemplate kTemplate{178, "ファイル属性", 340, 250, "MS UI Gothic", 10, kControls};

// The function-local static is built on the first call, so the factory can be registered even
// while other globals are still being initialised. It stays empty until then.
CFilePropertiesDlg::ShapeReaderFactory& ShapeReader()
{
    static CFilePropertiesDlg::ShapeReaderFactory factory;
    return factory;
}

// Takes three characters without looking for a dot: "photo.PNG" gives "png", while "photo.jpeg"
// gives "peg" and matches no reader.
std::string Ending(const std::string& path)
{
    return QString::fromStdString(path).right(3).toLower().toStdString();
}

bool IsOneOf(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds)
        if (k == kind)
            return true;
    return false;
}

} // namespace

CFilePropertiesDlg::CFilePropertiesDlg(QWidget* parent) : platform::TemplateDialog(kTemplate, parent)
{
    if (QTreeWidget* list = List()) {
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setAllColumnsShowFocus(true);
        // Grid lines between the cells.
        list->setStyleSheet("QTreeView::item { border-right: 1px solid palette(midlight);"
                            " border-bottom: 1px solid palette(midlight); }");
    }
}

CFilePropertiesDlg::~CFilePropertiesDlg() = default;

void CFilePropertiesDlg::SetShapeReaderFactory(ShapeReaderFactory factory)
{
    // One factory serves all dialogs; a later call replaces it, and an empty function switches
    // Shape listing off.
    ShapeReader() = std::move(factory);
}

QTreeWidget* CFilePropertiesDlg::List() const
{
    return ListView(kListId);
}

QPlainTextEdit* CFilePropertiesDlg::PathBox() const
{
    return MultiLineEdit(kPathId);
}

bool CFilePropertiesDlg::OnInitDialog()
{
    ListProperties();
    return true;
}

BOOL CFilePropertiesDlg::ListProperties()
{
    if (!Layer) {
        ShowNoFileMessage();
        return TRUE;
    }
    // Must precede the branches below: the Shape reader and the ending readers take their path
    // from FilePath, not from the layer.
    FilePath = Layer->FileName;
    if (QPlainTextEdit* box = PathBox())
        box->setPlainText(QString::fromStdString(FilePath));
    const int kind = Layer->LayerKind;
    const bool noFile = FilePath.empty();

    // These kinds go to the layer even when the file name is empty, so FillInfoList has to cope
    // with that case itself.
    if (IsOneOf(kind, {101, 102, 103, 104, 151, 152, 153, 154, 157, 201, 202, 203}))
        return ListThroughLayer(Layer);
    if (kind >= 106 && kind <= 109) {
        if (noFile)
            ShowNoFileMessage();
        else
            ListThroughShapeReader();
        return TRUE;
    }
    // The ending decides the route here. Any other ending, an empty name included, leaves the
    // table unfilled without a message.
    if (kind == 155) {
        const std::string ending = Ending(FilePath);
        if (ending == "shp")
            ListThroughShapeReader();
        else if (ending == "gpx")
            return ListThroughLayer(Layer);
        return TRUE;
    }
    if (kind >= 211 && kind <= 213) {
        if (noFile) {
            ShowNoFileMessage();
            return TRUE;
        }
        return ListThroughLayer(Layer);
    }
    if (kind == 99) {
        if (noFile)
            ShowNoFileMessage();
        else
            ShowByEnding();
        return TRUE;
    }
    // The && keeps ShowByEnding, which fills the table as a side effect, from running on an empty
    // path.
    if (IsOneOf(kind, {221, 222, 223, 231, 232, 233, 241, 242, 243})) {
        if (!noFile && !ShowByEnding())
            ShowNoFileMessage();
        return TRUE;
    }
    ShowNoFileMessage();
    return TRUE;
}

BOOL CFilePropertiesDlg::ListThroughLayer(CBaseObj* layer)
{
    return layer->FillInfoList(List(), this);
}

void CFilePropertiesDlg::ListThroughShapeReader()
{
    // With no factory, or when it returns null, the columns are not set up either, since that is
    // left to whoever lists.
    if (!ShapeReader())
        return;
    // Lives only while it lists itself; its data set closes with it.
    if (std::unique_ptr<CBaseObj> reader = ShapeReader()(FilePath))
        reader->FillInfoList(List(), this);
}

// The answer says whether a reader took the ending, not whether the file could be read: a missing
// "png" still gives true with an empty table.
bool CFilePropertiesDlg::ShowByEnding()
{
    const std::string ending = Ending(FilePath);
    if (ending == "tif")
        ShowTiffInfo();
    else if (ending == "ecw")
        ShowEcwInfo();
    else if (ending == "sid")
        ShowMrSidInfo();
    else if (ending == "png")
        ShowPngInfo();
    else if (ending == "jpg")
        ShowJpegInfo();
    else if (ending == "bmp")
        ShowBmpInfo();
    else
        return false;
    return true;
}

void CFilePropertiesDlg::ShowNoFileMessage()
{
    platform::MessageBox("現在レイヤーの表示ファイルがありません。", {}, MB_OK, this);
}

void CFilePropertiesDlg::ShowTiffInfo()
{
    ShowRows(ReadTiffProperties(FilePath));
}

// Without a decoder for these formats the file cannot be read; the table
// stays empty, as for any unreadable file.
void CFilePropertiesDlg::ShowEcwInfo()
{
    // Empty rows still refresh the path box and the headers; the value column keeps this width
    // because ShowRows then skips the fitting.
    ShowRows({}, 60);
}

void CFilePropertiesDlg::ShowMrSidInfo()
{
    ShowRows({}, 60, 220);
}

void CFilePropertiesDlg::ShowPngInfo()
{
    ShowRows(ReadPngProperties(FilePath));
}

void CFilePropertiesDlg::ShowJpegInfo()
{
    ShowRows(ReadJpegProperties(FilePath));
}

void CFilePropertiesDlg::ShowBmpInfo()
{
    ShowRows(ReadBmpProperties(FilePath));
}

// Needs an existing list, which ShowRows checks beforehand. Clearing first stops rows of an
// earlier listing from mixing with the new ones.
void CFilePropertiesDlg::SetupColumns(int valueWidth, int valueNameWidth)
{
    QTreeWidget* list = List();
    list->clear();
    list->setColumnCount(5);
    list->setHeaderLabels({"No", "名前", "項目", "値", "値名"});
    const int widths[5] = {30, 80, 120, valueWidth, valueNameWidth};
    for (int c = 0; c < 5; ++c) {
        list->setColumnWidth(c, widths[c]);
        list->headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
}

void CFilePropertiesDlg::ShowRows(const FilePropertyRows& rows, int valueWidth, int valueNameWidth)
{
    if (QPlainTextEdit* box = PathBox())
        box->setPlainText(QString::fromStdString(FilePath));
    QTreeWidget* list = List();
    if (!list)
        return;
    SetupColumns(valueWidth, valueNameWidth);
    int number = 0;
    for (const FilePropertyRow& row : rows) {
        // Passing the list as parent appends the item and hands over its ownership, so nothing is
        // deleted here. Numbering starts at 1.
        auto* item = new QTreeWidgetItem(list, {QString::number(++number), QString::fromStdString(row.name),
                                                QString::fromStdString(row.key), QString::fromStdString(row.value),
                                                QString::fromStdString(row.valueName)});
        for (int c = 0; c < 5; ++c)
            item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // With nothing to measure, the widths given by SetupColumns stay.
    if (rows.empty())
        return;
    // Each column as wide as its widest cell or its header.
    for (int c = 0; c < 5; ++c) {
        const int header = list->header()->sectionSizeHint(c);
        list->resizeColumnToContents(c);
        // A column left at 35 pixels under a header needing 50 is widened to 50; one at 80 stays.
        if (list->columnWidth(c) < header)
            list->setColumnWidth(c, header);
    }
}
