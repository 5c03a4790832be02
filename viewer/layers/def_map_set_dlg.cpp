/*
 * Edits one layer's section in the map INI file: its image folder, file type, start centre and
 * image size. The Current fields hold what the file says and the New fields what will be written.
 * LoadLayerSection reads the first set and clears the second, the Choose methods change the New
 * fields, and RefreshInfo shows both sets and fills gaps in the second from the first. OnOK writes
 * only the New fields, so RefreshInfo must follow every change. The OnChoose handlers just ask the
 * user and pass the answer to the matching Choose method.
 */
#include "viewer/layers/def_map_set_dlg.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "platform/system/ends_with.h"
#include "platform/system/folders.h"
#include "platform/system/path_folder.h"
#include "platform/system/profile.h"
#include "platform/system/text_codec.h"
#include "viewer/canvas/program_folder.h"
#include "viewer/dialogs/folder_browser.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layers/city_list.h"
#include "viewer/layers/def_map_sel_dlg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <cstring>

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr platform::DialogControl kControls[] = {
    {-1, ControlKind::GroupBox, "定義済みレイヤー設定", 4, 7, 262, 194},
    {-1, ControlKind::Static, "一覧ファイル：", 14, 18, 120, 9},
    {IDC_DMS_INI, ControlKind::Edit, "", 27, 29, 213, 12, style::ReadOnly},
    {IDC_DMS_INI_BUTTON, ControlKind::PushButton, "...", 242, 29, 18, 12},
    {-1, ControlKind::Static, "定義済みレイヤー名：", 14, 44, 120, 9},
    {IDC_DMS_LAYER, ControlKind::Edit, "", 27, 54, 213, 12, style::ReadOnly},
    {IDC_DMS_LAYER_BUTTON, ControlKind::PushButton, "...", 242, 54, 18, 12},
    {-1, ControlKind::Static, "ディレクトリ：", 14, 70, 120, 9},
    {IDC_DMS_FOLDER, ControlKind::Edit, "", 27, 81, 213, 12, style::ReadOnly},
    {IDC_DMS_FOLDER_BUTTON, ControlKind::PushButton, "...", 242, 81, 18, 12},
    {-1, ControlKind::Static, "初期表示中央位置選択：", 14, 98, 120, 9},
    {IDC_DMS_CITIES, ControlKind::ListView, "", 28, 109, 212, 89, style::SingleSel},
    {-1, ControlKind::GroupBox, "設定情報", 4, 205, 262, 83},
    {IDC_DMS_INFO, ControlKind::ListBox, "", 28, 218, 212, 66},
    {IDOK, ControlKind::DefPushButton, "OK", 160, 292, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "キャンセル", 216, 292, 50, 14},
};

constexpr platform::DialogTemplate kTemplate {
    IDD_DEF_MAP_SET, "定義済みレイヤー設定", 271, 309, "MS UI Gothic", 10, kControls,
};

// ChooseCity reads latitude and longitude back by position, as columns 3 and 4 counted from 0, so
// a new column order has to be made there too.
constexpr const char* kColumns[] = {"No", "県名", "市名", "緯度", "経度", "PR", "UTM"};
// In dialog units, not pixels; OnInitDialog converts them for the dialog's font.
constexpr int kColumnWidths[] = {30, 50, 60, 65, 70, 35, 40};

// The types are compared as bare endings without a dot, and the array must end with a null
// pointer, which stops the loop.
bool EndsWithType(const std::string& path, const char* const* types)
{
    for (const char* const* type = types; *type; ++type) {
        if (platform::EndsWithNoCase(path, *type))
            return true;
    }
    return false;
}

// Hidden and system entries count too. The order is whatever the file system gives, so "first" in
// the search methods below does not mean first by name.
QStringList Entries(const std::string& folder)
{
    return QDir(QString::fromStdString(folder))
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
}

QString Text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

} // namespace

CDefMapSetDlg::CDefMapSetDlg(QWidget* parent)
    : TemplateDialog(kTemplate, parent)
{
}

void CDefMapSetDlg::Tell(const QString& text)
{
    platform::MessageBox(text, {}, MB_OK, this);
}

bool CDefMapSetDlg::OnInitDialog()
{
    QTreeWidget* cities = ListView(IDC_DMS_CITIES);
    cities->setRootIsDecorated(false);
    cities->setSelectionBehavior(QAbstractItemView::SelectRows);
    cities->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (const char* column : kColumns)
        headers << QString::fromUtf8(column);
    cities->setHeaderLabels(headers);
    cities->clear();
    ReadCities();
    // Only the width of the mapped rectangle is used; the height of 1 is a filler.
    for (int i = 0; i < static_cast<int>(std::size(kColumnWidths)); ++i)
        cities->setColumnWidth(i, MapDialogRect(QRect(0, 0, kColumnWidths[i], 1)).width());
    cities->header()->setStretchLastSection(true);
    connect(cities, &QTreeWidget::itemClicked, this,
            [this, cities](QTreeWidgetItem* item, int) { ChooseCity(cities->indexOfTopLevelItem(item)); });

    // Index -1 means that no layer is chosen yet. RefreshInfo then leaves out the current
    // settings, and OnOK refuses to write.
    ChosenIndex = -1;
    SamplePath.clear();
    NewSavePath.clear();
    NewFileType.clear();
    NewWidth = NewHeight = -1;
    NewX = NewY = -1;

    OnClicked(IDC_DMS_INI_BUTTON, [this] { OnChooseMapIni(); });
    OnClicked(IDC_DMS_LAYER_BUTTON, [this] { OnChooseLayer(); });
    OnClicked(IDC_DMS_FOLDER_BUTTON, [this] { OnChooseFolder(); });

    // The name is appended directly, so the folder text has to end with a separator.
    const std::string ini = platform::MapDataFolder().toStdString() + "Chartwise.ini";
    if (!QFileInfo::exists(Text(ini))) {
        Tell(QStringLiteral("%1 初期マップデーター設定ファイルが見つかりません。").arg(Text(ini)));
        Edit(IDC_DMS_INI)->setFocus();
    } else {
        MapIni.SetPath(ini);
        SetDlgItemText(IDC_DMS_INI, Text(ini));
        Edit(IDC_DMS_LAYER)->setFocus();
    }
    RefreshInfo();
    return false;
}

void CDefMapSetDlg::ReadCities()
{
    // The list is a convenience: when the file cannot be opened it stays empty and the user is not
    // told, and the centre can still come from the INI file.
    QFile file(Text(GetProgramFolder() + "csv/JapanCity.csv"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    QTreeWidget* cities = ListView(IDC_DMS_CITIES);
    for (const QStringList& fields : ParseCityList(std::string_view(bytes.constData(), bytes.size()))) {
        auto* item = new QTreeWidgetItem(cities);
        for (int i = 0; i < fields.size(); ++i)
            item->setText(i, fields[i]);
    }
}

void CDefMapSetDlg::OnChooseMapIni()
{
    platform::FileDialogRequest request;
    request.open = false; // a file that does not exist yet may be named
    request.defaultExtension = QStringLiteral("ini");
    request.filter = "Ini(*.ini)|*.ini||";
    request.initialPath = platform::MapDataFolder() + QStringLiteral("Chartwise.ini");
    if (const auto path = platform::RunFileDialog(request, this))
        ChooseMapIni(path->toStdString());
}

void CDefMapSetDlg::ChooseMapIni(const std::string& path)
{
    SetDlgItemText(IDC_DMS_INI, Text(path));
    // Only the folder goes into the program's profile, not the file name.
    platform::WriteProfileString("Settings", "MapIniFile", Text(platform::GetPathFolder(path)));
    // Keeping the old file while the field names the new one would write the wrong file.
    MapIni.SetPath(path);
    // Without a chosen layer there is no section to read, so setting the path is enough.
    if (ChosenIndex >= 0) {
        // The current values come from the new file; the user's choices stay.
        const std::string savePath = NewSavePath, fileType = NewFileType;
        const int width = NewWidth, height = NewHeight;
        const double x = NewX, y = NewY;
        LoadLayerSection();
        NewSavePath = savePath;
        NewFileType = fileType;
        NewWidth = width;
        NewHeight = height;
        NewX = x;
        NewY = y;
        RefreshInfo();
    }
}

void CDefMapSetDlg::OnChooseLayer()
{
    if (const auto row = ChooseDefinedLayer(this))
        ChooseLayer(row->index, row->name);
}

// The order matters. Section must be set before LoadLayerSection reads it, and the sample must be
// taken after that call, which would otherwise wipe the type and size just found.
void CDefMapSetDlg::ChooseLayer(int index, const std::string& name)
{
    ChosenIndex = index;
    Section = name;
    SetDlgItemText(IDC_DMS_LAYER, Text(name));
    LoadLayerSection();
    SetDlgItemText(IDC_DMS_FOLDER, Text(CurrentSavePath));
    // Without this a layer that has no save path would take its type and size from the sample of
    // the layer chosen before.
    SamplePath.clear();
    if (!CurrentSavePath.empty())
        SamplePath = FindFirstCachedFile(CurrentSavePath);
    TakeSample();
    RefreshInfo();
}

void CDefMapSetDlg::OnChooseFolder()
{
    std::string start;
    const std::string ini = GetDlgItemText(IDC_DMS_INI).toStdString();
    // The field may name a file that does not exist yet, in which case browsing starts in the
    // current folder.
    if (!ini.empty() && QFileInfo::exists(Text(ini)))
        start = platform::GetPathFolder(ini);
    else
        start = QDir::currentPath().toStdString();
    std::string folder;
    if (CFolderBrowser::Browse(this, start, &folder) == 1 && !folder.empty())
        ChooseFolder(folder);
}

void CDefMapSetDlg::ChooseFolder(const std::string& folder)
{
    NewSavePath = folder;
    SetDlgItemText(IDC_DMS_FOLDER, Text(folder));
    // When no image is found the sample is empty and TakeSample does nothing, so the earlier file
    // type and size stay while the folder changes.
    SamplePath = FindSampleImage(folder);
    TakeSample();
    RefreshInfo();
}

void CDefMapSetDlg::ChooseCity(int row)
{
    QTreeWidget* cities = ListView(IDC_DMS_CITIES);
    const QTreeWidgetItem* item = row >= 0 ? cities->topLevelItem(row) : nullptr;
    // A click has already made the row current; this does it for a call that comes with just a row
    // number. setCurrentItem wants a non-const pointer, hence the cast.
    if (item)
        cities->setCurrentItem(const_cast<QTreeWidgetItem*>(item));
    // Latitude goes to Y and longitude to X. Without an item both become 0, which RefreshInfo
    // takes as "not chosen" and replaces with the current centre. An empty or non-numeric cell
    // reads as 0 as well.
    NewY = item ? std::atof(item->text(3).toStdString().c_str()) : 0;
    NewX = item ? std::atof(item->text(4).toStdString().c_str()) : 0;
    RefreshInfo();
}

void CDefMapSetDlg::TakeSample()
{
    if (SamplePath.empty())
        return;
    ProbeImageSize(SamplePath);
    // The last three characters serve as the type: "/maps/a/1.png" gives "png". The substr cannot
    // run below zero, because a found path holds at least a folder character, a slash and a name
    // character.
    NewFileType = SamplePath.substr(SamplePath.size() - 3);
}

void CDefMapSetDlg::LoadLayerSection()
{
    CurrentSavePath.clear();
    CurrentFileType.clear();
    // -1 stands for "not given" in the numeric fields, both here and as the default of the reads
    // below.
    CurrentX = CurrentY = -1;
    CurrentCentreGiven = 0;
    CurrentWidth = CurrentHeight = -1;
    NewSavePath.clear();
    NewFileType.clear();
    NewWidth = NewHeight = -1;
    NewX = NewY = -1;

    std::string text;
    MapIni.GetString(Section, "SavePath", text, "");
    if (!text.empty())
        CurrentSavePath = text;
    MapIni.GetString(Section, "FileType", text, "");
    if (!text.empty())
        CurrentFileType = text;
    const double x = MapIni.GetDouble(Section, "ViewCenterX", -1);
    const double y = MapIni.GetDouble(Section, "ViewCenterY", -1);
    // The centre counts only as a pair: with X in the file but no Y, both stay -1. A stored value
    // of exactly -1 also reads as missing.
    if (x != -1 && y != -1) {
        CurrentX = x;
        CurrentY = y;
        CurrentCentreGiven = 1;
    }
    const int width = MapIni.GetInt(Section, "ImageWidth", -1);
    const int height = MapIni.GetInt(Section, "ImageHeight", -1);
    // Width and height are a pair too, so one without the other is ignored.
    if (width != -1 && height != -1) {
        CurrentWidth = width;
        CurrentHeight = height;
    }
}

// More than a display: the fallbacks below write into the New fields, and OnOK depends on them. A
// user who changes only the folder thus still saves the section's present centre.
void CDefMapSetDlg::RefreshInfo()
{
    QListWidget* info = ListBox(IDC_DMS_INFO);
    info->clear();
    const auto add = [info](const QString& line) { info->addItem(line); };
    if (ChosenIndex >= 0) {
        add(QStringLiteral("レイヤー現在設定:\r\n"));
        add(QStringLiteral(" 保存場所: %1").arg(Text(CurrentSavePath)));
        add(QStringLiteral(" ファイルタイプ: %1").arg(Text(CurrentFileType)));
        add(QStringLiteral(" 中心位置: X:%1, Y:%2").arg(CurrentX, 0, 'f', 6).arg(CurrentY, 0, 'f', 6));
        if (CurrentWidth > 0 && CurrentHeight > 0)
            add(QStringLiteral(" 画像幅高: 幅:%1, 高:%2").arg(CurrentWidth).arg(CurrentHeight));
    }
    add(QStringLiteral("\r\n"));
    add(QStringLiteral("レイヤー変更設定:\r\n"));
    if (NewSavePath.empty())
        NewSavePath = CurrentSavePath;
    add(QStringLiteral(" 保存場所: %1").arg(Text(NewSavePath)));
    if (NewFileType.empty())
        NewFileType = CurrentFileType;
    add(QStringLiteral(" ファイルタイプ: %1").arg(Text(NewFileType)));
    // Both parts must be positive to count as chosen. After ChooseCity(-1) the centre is 0, 0;
    // with 139.7, 35.6 in the file it becomes that again. If the file has no centre it becomes -1,
    // -1, which OnOK refuses.
    if (!(NewX > 0 && NewY > 0)) {
        NewX = CurrentX;
        NewY = CurrentY;
    }
    add(QStringLiteral(" 中心位置: X:%1, Y:%2").arg(NewX, 0, 'f', 6).arg(NewY, 0, 'f', 6));
    if (CurrentWidth > 0 && CurrentHeight > 0) {
        // Replaced together, so a width from one source is never joined with a height from
        // another.
        if (NewWidth < 1 || NewHeight < 1) {
            NewWidth = CurrentWidth;
            NewHeight = CurrentHeight;
        }
        add(QStringLiteral(" 画像幅高: 幅:%1, 高:%2").arg(NewWidth).arg(NewHeight));
    }
}

// Follows just the first entry at each level and never tries its siblings, so even a huge cache
// costs one listing per level. An empty folder on that way ends the search with an empty result.
std::string CDefMapSetDlg::FindFirstCachedFile(const std::string& folder)
{
    const QStringList entries = Entries(folder);
    if (entries.isEmpty())
        return {};
    const std::string path = folder + "/" + entries.front().toStdString();
    if (QFileInfo(Text(path)).isDir())
        return FindFirstCachedFile(path);
    return path;
}

// An image lying directly in the folder wins and ends the loop. Until one turns up, each
// sub-folder is searched in full and a later find replaces an earlier one: with finds in a and
// then b, the one in b is returned.
std::string CDefMapSetDlg::FindSampleImage(const std::string& folder)
{
    // Wider than the list in ProbeImageSize where ecw and sid are concerned: such a sample sets
    // the file type but no size.
    static const char* const kImages[] = {"tif", "png", "jpg", "bmp", "ecw", "sid", nullptr};
    std::string sample;
    for (const QString& entry : Entries(folder)) {
        const std::string path = folder + "/" + entry.toStdString();
        if (QFileInfo(Text(path)).isDir()) {
            const std::string inner = FindSampleImage(path);
            if (!inner.empty())
                sample = inner;
        } else if (EndsWithType(path, kImages)) {
            sample = path;
            break;
        }
    }
    return sample;
}

void CDefMapSetDlg::ProbeImageSize(const std::string& path)
{
    static const char* const kReadable[] = {"png", "tif", "jpg", "gif", "ppm", "pgm", "tga", "tim", "iff", "bmp", nullptr};
    if (!EndsWithType(path, kReadable))
        return;
    int width = 0, height = 0, bits = 0;
    // The New size is written only after a good read, so a failure leaves it as it was. A negative
    // height is accepted and stored as its magnitude: 256 by -256 becomes 256 by 256.
    if (!CImageObj::GetImageFileSize(path, &width, &height, &bits) || width <= 0 || height == 0)
        return;
    NewWidth = width;
    NewHeight = std::abs(height);
}

// Checks everything before the first write, so a missing choice leaves the file untouched. Each
// failed check tells the user and returns without EndDialog, which keeps the dialog open.
void CDefMapSetDlg::OnOK()
{
    if (NewSavePath.empty()) {
        Tell(QStringLiteral("ディレクトリがありません。"));
        return;
    }
    if (NewFileType.empty()) {
        Tell(QStringLiteral("画像ファイルがありません。"));
        return;
    }
    // Catches the -1 that marks a missing centre; 0 passes.
    if (NewX < 0 || NewY < 0) {
        Tell(QStringLiteral("表示中心点の設定がありません。"));
        return;
    }
    if (ChosenIndex < 0 || Section.empty()) {
        Tell(QStringLiteral("定義済みレイヤーが選択されていません。"));
        return;
    }
    if (MapIni.GetPath().empty()) {
        Tell(QStringLiteral("一覧ファイルが選択されていません。"));
        return;
    }
    // Reports a failure itself, naming the file and the key, so the callers below need only stop.
    const auto write = [this](const char* key, const std::string& value) {
        if (MapIni.WriteString(Section, key, value))
            return true;
        Tell(QStringLiteral("%1 の %2 を書き込めませんでした。").arg(Text(MapIni.GetPath()), QString::fromUtf8(key)));
        return false;
    };
    // QString::number writes a "." as decimal point whatever the user's locale, so the file reads
    // the same on every system: 35.6 is stored as 35.600000.
    const auto decimal = [](double value) { return QString::number(value, 'f', 6).toStdString(); };
    // The chain stops at the first key that fails. Keys written before it stay in the file, and
    // the dialog remains open for another try.
    if (!write("SavePath", NewSavePath) || !write("FileType", NewFileType) || !write("ViewCenterX", decimal(NewX))
        || !write("ViewCenterY", decimal(NewY)))
        return;
    // The size is optional: when it is unknown its keys are left as they are, not overwritten with
    // -1.
    if (NewWidth >= 1 && !write("ImageWidth", std::to_string(NewWidth)))
        return;
    if (NewHeight >= 1 && !write("ImageHeight", std::to_string(NewHeight)))
        return;
    EndDialog(IDOK);
}

void EditDefinedLayerSettings(QWidget* owner)
{
    CDefMapSetDlg dialog(owner);
    // The result is not needed, since OnOK has already written the file by the time the dialog
    // ends.
    dialog.DoModal();
}
