/*
 * Lets the user pick a coordinate system from the EPSG list by region, by kind of projection or by
 * free text. Choosing a mode fills the group box from one of two tables, and the row chosen there
 * supplies substrings that are searched in the list file; the hits fill the entry list. Each entry
 * is a text "code name", and details, double click and OK all work by cutting the code out of the
 * selected one. The list path is settled in OnInitDialog, before the first search.
 * PickerEntryOfTypedCode does the same look-up without a dialog.
 */
#include "viewer/crs/dlg_list.h"

#include "platform/desktop/dialog_controls.h"
#include "platform/desktop/message_box.h"
#include "viewer/canvas/program_folder.h"
#include "viewer/crs/crs_lists.h"
#include "viewer/crs/proj_info_dlg.h"

#include <QComboBox>
#include <QDir>
#include <QListWidget>

#include <algorithm>
#include <array>
#include <cctype>
#include <iterator>
#include <span>

namespace {

using platform::ControlKind;
namespace style = platform::style;

// The name is what the group box shows, and OnSearch also compares against it. The filters are
// case-sensitive substrings of entry names, searched one after another, so an entry that contains
// two of them is listed twice.
struct FilterRow {
    const char* name;
    std::array<const char*, 3> filters; // nullptr: none
};

// Countries and regions of the "国" mode; a row's position is its index in
// the group box.
constexpr FilterRow kRegionFilterTable[] = {
    {"Albania", "Albanian", nullptr, nullptr},
    {"American", "NAD83", "NAD27", nullptr},
    {"Argentina", "POSGAR", nullptr, nullptr},
    {"Australia", "GDA94", "GDA2000", "AGD"},
    {"Austria", "MGI", nullptr, nullptr},
    {"Bangladesh", "Bangladesh", nullptr, nullptr},
    {"Barbados", "Barbados", nullptr, nullptr},
    {"Belgium", "Belge", nullptr, nullptr},
    {"Bermuda", "Bermuda", nullptr, nullptr},
    {"Brazil", "Brazil", "SAD69", "Corrego"},
    {"British", "British", "OSGB", "ETRS89"},
    {"Canada", "Canada", "NAD83", "NAD27"},
    {"Cayman", "Cayman", nullptr, nullptr},
    {"China", "Beijing", "Xian", "CGCS2000"},
    {"Colombia", "Colombia", nullptr, nullptr},
    {"Congo", "Congo", nullptr, nullptr},
    {"Cote", "Cote", nullptr, nullptr},
    {"Croatia", "Croatia", nullptr, nullptr},
    {"Cuba", "Cuba", nullptr, nullptr},
    {"Czech", "S-JTSK", nullptr, nullptr},
    {"Denmark", "Kp2000", nullptr, nullptr},
    {"Dominica", "Dominica", nullptr, nullptr},
    {"Egypt", "Egypt", nullptr, nullptr},
    {"Estonia", "Estonia", nullptr, nullptr},
    {"European", "ETRS89", "ED50", nullptr},
    {"Fiji", "Fiji", nullptr, nullptr},
    {"Finland", "KKJ", nullptr, nullptr},
    {"France", "RGF93", "NTF", "NGF"},
    {"Germany", "DHDN", "ETRS89", "Pulkovo"},
    {"Ghana", "Ghana", nullptr, nullptr},
    {"Greece", "GGRS", nullptr, nullptr},
    {"Greenland", "Greenland", nullptr, nullptr},
    {"Grenada", "Grenada", nullptr, nullptr},
    {"Guadeloupe", "Guadeloupe", nullptr, nullptr},
    {"Hong Kong", "Hong Kong", nullptr, nullptr},
    {"India", "Kalianpur", nullptr, nullptr},
    {"Indonesia", "Indonesia", "Makassar", "Segara"},
    {"Iran", "Nakhl", nullptr, nullptr},
    {"Iraq", "Iraq", "Karbala", nullptr},
    {"Italy", "Italy", nullptr, nullptr},
    {"Japan", "JGD2011", "JGD2000", "Tokyo"},
    {"Jamaica", "Jamaica", nullptr, nullptr},
    {"Jordan", "Jordan", nullptr, nullptr},
    {"Kuwait", "KTM", "NGN", nullptr},
    {"Korea", "Korea", nullptr, nullptr},
    {"Libya", "LGD2006", "ELD", nullptr},
    {"Mexico", "Mexico", nullptr, nullptr},
    {"Malaysia", "GDM2000", "Kertau", "Timbalai"},
    {"Martinique", "Martinique", nullptr, nullptr},
    {"Mayotte", "Combani", nullptr, nullptr},
    {"Mozambique", "Moznet", "Tete", nullptr},
    {"Namibia", "Schwarzeck", "Namibia", nullptr},
    {"Netherlands", "Amersfoort", nullptr, nullptr},
    {"New Caledonia", "New Caledonia", nullptr, nullptr},
    {"New Zealand", "NZGD2000", "NZGD49", nullptr},
    {"Niger", "Beduaram", nullptr, nullptr},
    {"Nigeria", "Minna", nullptr, nullptr},
    {"Norway", "Norway", "NGO", nullptr},
    {"Pakistan", "Kalianpur", nullptr, nullptr},
    {"Peru", "Peru", nullptr, nullptr},
    {"Philippines", "Philippines", nullptr, nullptr},
    {"Pitcairn", "Pitcairn", nullptr, nullptr},
    {"Poland", "Poland", nullptr, nullptr},
    {"Portugal", "Portugal", "ED50", "Lisbon"},
    {"Pulkovo", "Pulkovo 1942", "Pulkovo 1995", nullptr},
    {"Qatar", "Qatar", nullptr, nullptr},
    {"Reunion", "Reunion", nullptr, nullptr},
    {"Romania", "Dealul", nullptr, nullptr},
    {"Russia", "Russia", "Pulkovo", nullptr},
    {"Saint", "Saint", "Vincent", nullptr},
    {"Sierra", "Sierra", "Leone", nullptr},
    {"SIRGAS", "SIRGAS", nullptr, nullptr},
    {"Singapore", "Singapore", "Kertau", nullptr},
    {"Slovenia", "Sloven", nullptr, nullptr},
    {"South Africa", "Cape", "Hartebeesthoek", nullptr},
    {"South Georgia", "South Georgia", nullptr, nullptr},
    {"Spain", "Spain", "ED50", nullptr},
    {"Sudan", "Sudan", nullptr, nullptr},
    {"Suriname", "Zanderij", nullptr, nullptr},
    {"Sweden", "RT90", nullptr, nullptr},
    {"Swiss", "CH1903", "Bern", "CHTRF95"},
    {"Taiwan", "TWD97", "TWD67", nullptr},
    {"Trinidad", "Trinidad", "Naparima", nullptr},
    {"Tunisie", "Tunisie", nullptr, nullptr},
    {"Turkey", "ED50", nullptr, nullptr},
    {"United Kingdom", "ED50", "OSNI", "OSGB"},
    {"Venezuela", "La Canoa", nullptr, nullptr},
    {"Vietnam", "Hanoi", nullptr, nullptr},
    {"Wallis", "MOP78", nullptr, nullptr},
    {"Yemen", "NGN", nullptr, nullptr},
};

// Zero-based position of "Japan" in the table above, used by JapanRow when no row bears that name.
// It serves as an index there, so it has to stay within the table.
constexpr int kJapanRow = 40;

// Kinds of projection of the "投影" mode.
constexpr FilterRow kProjectionKindTable[] = {
    {"Azimuthal", {"Azimuthal", nullptr, nullptr}},
    {"Conformal Conic", {"LCC", "Lambert", nullptr}},
    {"Equal-Area Conic", {"LAEA", "Albers", nullptr}},
    {"Cylindrical", {"Cylindrical", nullptr, nullptr}},
    {"Mercator", {"Mercator", nullptr, nullptr}},
    {"UTM", {"UTM", nullptr, nullptr}},
    {"WGS84 WGS72", {"WGS 84", "WGS 72", nullptr}},
};

// The two mode texts are both shown and compared: the handlers tell the mode by the text of the
// box, so a changed text must be changed here and not at one of its uses.
constexpr const char* kRegionMode = "国";
constexpr const char* kProjectionMode = "投影";

// Controls of both builds; Reprojector's list is taller.
template <int ListHeight>
struct Layout {
    // The buttons follow the list's height: 160 puts them at 208 and makes the dialog 229 high,
    // 230 puts them at 278 and makes it 299 high.
    static constexpr int kButtonsY = 42 + ListHeight + 6;
    static constexpr platform::DialogControl kControls[] = {
        {IDC_STATIC, ControlKind::Static, "国/地域別、地理座標系/投影座標系の選択：", 7, 7, 220, 8},
        {DlgList::kModeId, ControlKind::ComboBox, "", 7, 20, 56, 60, style::DropDownList | style::Sorted},
        {DlgList::kGroupId, ControlKind::ComboBox, "", 68, 20, 140, 160},
        {DlgList::kSearchId, ControlKind::PushButton, "検索", 213, 19, 48, 14},
        {DlgList::kEntryListId, ControlKind::ListBox, "", 7, 40, 254, ListHeight},
        {DlgList::kDetailsId, ControlKind::PushButton, "詳細", 7, kButtonsY, 50, 14},
        {IDOK, ControlKind::DefPushButton, "OK", 153, kButtonsY, 50, 14},
        {IDCANCEL, ControlKind::PushButton, "キャンセル", 211, kButtonsY, 50, 14},
    };
    static constexpr platform::DialogTemplate kTemplate{
        104, "地理座標系/投影座標系の選択", 268, kButtonsY + 21, "MS UI Gothic", 9, kControls};
};

// Both templates are static constants, so the returned reference stays valid for as long as the
// program runs.
const platform::DialogTemplate& TemplateOf(PickerBuild build)
{
    return build == PickerBuild::Chartwise ? Layout<160>::kTemplate : Layout<230>::kTemplate;
}

// Searches by name, so rows can be added or moved in the table without breaking the initial
// selection.
int JapanRow()
{
    for (int row = 0; row < static_cast<int>(std::size(kRegionFilterTable)); ++row) {
        if (QString::fromUtf8(kRegionFilterTable[row].name).compare("japan", Qt::CaseInsensitive) == 0)
            return row;
    }
    return kJapanRow;
}

} // namespace

std::string ToolPickerListPath()
{
    // The list is in a folder beside the program's own: a program folder of "/opt/app/bin/" gives
    // "/opt/app/csv/epsg", with the ".." resolved by cleanPath.
    return QDir::cleanPath(QString::fromStdString(GetProgramFolder() + "../csv/epsg")).toStdString();
}

bool PickerEntryOfTypedCode(const std::string& listPath, const std::string& typed, std::string* entry,
                            std::string* proj4)
{
    // Accepts "4326", " 4326 " and "epsg: 4326" alike; the second trim removes blanks after the
    // prefix.
    QString text = QString::fromStdString(typed).trimmed();
    if (text.startsWith(QStringLiteral("EPSG:"), Qt::CaseInsensitive))
        text = text.mid(5).trimmed();
    // A whole entry such as "4326 WGS 84" is accepted too, since only the part before its first
    // blank is kept. What is left must be all digits, so a name typed here fails instead of being
    // searched.
    const std::string code = CodeTextOfEntry(text.toStdString());
    if (code.empty() || !std::all_of(code.begin(), code.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    std::vector<std::string> entries;
    if (!::AddMatchingEntries(listPath, code, &entries))
        return false;
    // The search also lists names that contain the digits.
    const auto listed = std::find_if(entries.begin(), entries.end(),
                                     [&](const std::string& e) { return CodeTextOfEntry(e) == code; });
    if (listed == entries.end())
        return false;
    std::string definition;
    // The result needs no check: an unreadable file and a code without a usable line both leave
    // the definition empty, which the next test catches. The outputs are written only after that
    // test, so on failure the caller's strings are unchanged.
    GetProj4OfCode(listPath, code, &definition);
    if (QString::fromStdString(definition).trimmed().isEmpty())
        return false;
    *entry = *listed;
    *proj4 = definition;
    return true;
}

DlgList::DlgList(QWidget* parent, PickerBuild build)
    : platform::TemplateDialog(TemplateOf(build), parent), build_(build)
{
    // The activated signal comes from the user's choice and not from setCurrentIndex, so filling
    // the boxes in code does not run these handlers.
    connect(ComboBox(kModeId), &QComboBox::activated, this, [this] { OnSelchangeMode(); });
    connect(ComboBox(kGroupId), &QComboBox::activated, this, [this] { OnSelchangeGroup(); });
    connect(ListBox(kEntryListId), &QListWidget::itemDoubleClicked, this, [this] { OnDblclkEntry(); });
    OnClicked(kSearchId, [this] { OnSearch(); });
    OnClicked(kDetailsId, [this] { OnDetails(); });
}

bool DlgList::OnInitDialog()
{
    if (build_ == PickerBuild::Chartwise) {
        // Missing defaults are written to the profile before the path is read from it. The path
        // must be known before ShowRegions, which already searches the list.
        SettleCrsListDefaults();
        listPath_ = EpsgListPath();
    } else {
        listPath_ = ToolPickerListPath();
    }

    QComboBox* mode = ComboBox(kModeId);
    platform::AddString(mode, kRegionMode);
    platform::AddString(mode, kProjectionMode);
    // The mode box is sorted, so the position of a text does not follow from the order of adding;
    // it is found by its text.
    mode->setCurrentIndex(mode->findText(kRegionMode));
    ShowRegions();
    return true;
}

bool DlgList::IsRegionMode() const
{
    return GetDlgItemText(kModeId) == kRegionMode;
}

// Appends to the entry list without clearing it, so that several filters can add up; callers clear
// it first. The result says whether the file could be read, so a search without hits still gives
// true.
bool DlgList::AddMatchingEntries(const std::string& filter)
{
    std::vector<std::string> entries;
    // The leading colons choose the free function; without them the member would hide it.
    if (!::AddMatchingEntries(listPath_, filter, &entries))
        return false;
    QListWidget* list = ListBox(kEntryListId);
    for (const std::string& entry : entries)
        list->addItem(QString::fromStdString(entry));
    return true;
}

void DlgList::GetProj4OfCode(const std::string& code, std::string* proj4) const
{
    ::GetProj4OfCode(listPath_, code, proj4);
}

// The region rows with "Japan" selected and its entries listed.
void DlgList::ShowRegions()
{
    QComboBox* group = ComboBox(kGroupId);
    group->clear();
    for (const FilterRow& row : kRegionFilterTable)
        group->addItem(QString::fromUtf8(row.name));
    // One index serves both the box and the table, which works because the box was just filled in
    // table order.
    const int japan = JapanRow();
    group->setCurrentIndex(japan);
    ListBox(kEntryListId)->clear();
    bool read = false;
    for (const char* filter : kRegionFilterTable[japan].filters) {
        if (filter)
            read = AddMatchingEntries(filter);
    }
    // The flag holds the result of the last filter run. All of them read the same file, so it
    // tells whether the list could be read, not whether anything was found.
    if (read)
        ListBox(kEntryListId)->setCurrentRow(0);
}

void DlgList::OnSelchangeMode()
{
    // Any text other than the projection mode leads back to the regions, with "Japan" selected
    // again whatever was chosen before.
    if (GetDlgItemText(kModeId) != kProjectionMode) {
        ShowRegions();
        return;
    }
    QComboBox* group = ComboBox(kGroupId);
    group->clear();
    for (const FilterRow& row : kProjectionKindTable)
        group->addItem(QString::fromUtf8(row.name));
    // Chartwise opens the kinds on "Cylindrical" while listing "Mercator".
    group->setCurrentIndex(build_ == PickerBuild::Chartwise ? 3 : 4);
    ListBox(kEntryListId)->clear();
    // Searches this fixed text and not the filters of the row shown; those are used once the user
    // picks a row.
    if (AddMatchingEntries("Mercator"))
        ListBox(kEntryListId)->setCurrentRow(0);
}

void DlgList::OnSelchangeGroup()
{
    // Cleared before the row is checked, so a row without a table entry leaves an empty list and
    // not the hits of the previous row.
    ListBox(kEntryListId)->clear();
    const int row = ComboBox(kGroupId)->currentIndex();
    const bool regions = IsRegionMode();
    // The row number is meaningful only together with the mode, because the group box is filled
    // from the table of that mode in table order.
    const auto& table = regions ? std::span<const FilterRow>(kRegionFilterTable)
                                : std::span<const FilterRow>(kProjectionKindTable);
    // The row is -1 when nothing is selected; a row past the table's end has no filters to search
    // with.
    if (row < 0 || row >= static_cast<int>(table.size()))
        return;
    for (const char* filter : table[row].filters) {
        // Skips filters of one or two bytes, which would match very many names. The filters in
        // both tables have at least three, so at present this drops none of them.
        if (filter && std::string(filter).size() > 2)
            AddMatchingEntries(filter);
    }
    // In projection mode nothing is selected after a change of kind, so details and OK do nothing
    // until the user picks an entry.
    if (regions)
        ListBox(kEntryListId)->setCurrentRow(0);
}

void DlgList::OnSearch()
{
    // The text to search for is typed into the group box itself, which also shows the name of the
    // chosen row.
    const QString text = GetDlgItemText(kGroupId);
    if (text.isEmpty())
        return;
    for (const FilterRow& row : kRegionFilterTable) {
        // A text equal to a region's name is taken as a chosen row and not as a search, so the
        // user is asked for a datum name. The comparison is exact: "Japan" brings the message,
        // while "japan" is searched. Kinds of projection are not compared, so "UTM" is searched as
        // text.
        if (text == QString::fromUtf8(row.name)) {
            platform::MessageBox("測地系の名前を入力ください。例: WGS 84, JGD2011, 北京54...", "測地系の検索", MB_OK,
                                 this);
            return;
        }
    }
    ListBox(kEntryListId)->clear();
    AddMatchingEntries(text.toStdString());
    ListBox(kEntryListId)->setCurrentRow(0);
}

std::string DlgList::SelectedEntryText() const
{
    const QListWidget* list = ListBox(kEntryListId);
    const QListWidgetItem* item = list->currentItem();
    // The current item can exist without being selected, so both are required. The callers take an
    // empty text as no selection.
    return item && item->isSelected() ? item->text().toStdString() : std::string();
}

void DlgList::OnDblclkEntry()
{
    const std::string entry = SelectedEntryText();
    if (entry.empty())
        return;
    const std::string code = CodeTextOfEntry(entry);
    // Double click only displays the definition. It fills SelectedProj4 but leaves SelectedEpsg
    // and SelectedEntry alone, and the dialog stays open.
    GetProj4OfCode(code, &SelectedProj4);
    platform::MessageBox(QString::fromStdString(code + " / " + SelectedProj4 + "\n"), "選択した座標系のPROJ定義",
                         MB_OK, this);
}

void DlgList::OnDetails()
{
    const std::string entry = SelectedEntryText();
    if (entry.empty())
        return;
    // Details stores code and PROJ.4 text in the same members as OK does. They can therefore be
    // filled although the user cancels later, and a caller has to go by the IDOK result, not by
    // these members.
    SelectedEpsg = EpsgOfEntry(entry);
    GetProj4OfCode(CodeTextOfEntry(entry), &SelectedProj4);
    CProjInfoDlg details(nullptr,
                         build_ == PickerBuild::Chartwise ? DescriptionBuild::Chartwise : DescriptionBuild::Tools);
    // The values are handed over before DoModal, which does not return until the details dialog is
    // closed.
    details.EPSG = SelectedEpsg;
    details.Proj4 = SelectedProj4;
    details.DoModal();
}

void DlgList::OnOK()
{
    const std::string entry = SelectedEntryText();
    // OK without a selection does nothing and leaves the dialog open, so an IDOK result always
    // comes with a non-empty SelectedEntry.
    if (entry.empty())
        return;
    SelectedEpsg = EpsgOfEntry(entry);
    GetProj4OfCode(CodeTextOfEntry(entry), &SelectedProj4);
    SelectedEntry = entry;
    // Comes last, when all three results are stored for the caller to read.
    EndDialog(IDOK);
}
