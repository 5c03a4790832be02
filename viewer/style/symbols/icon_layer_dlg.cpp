/*
 * Shows the icon groups of a folder, one .ico file or a program file and lets the user choose a
 * group, an image in it and an offset. Loading fills Groups and m_smallImages in step, and Files
 * gets one label per group, so a single list position addresses all three. CurrentGroup is the
 * shared selection, with -1 for none; list, size box and sample follow it through ShowGroup. A
 * change of source runs Reset, then the load, then FillList, then ShowGroup. Apply copies the
 * selection back into the public values.
 */
#include "viewer/style/symbols/icon_layer_dlg.h"

#include "platform/desktop/dialog_controls.h"
#include "platform/system/number_text.h"
#include "viewer/dialogs/folder_browser.h"
#include "viewer/style/pickers/style_sample_box.h"
#include "viewer/style/pickers/symbol_list_view.h"
#include "viewer/style/symbols/picker_icon_style.h"
#include "viewer/style/symbols/point_style_templates.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

// Takes the last four characters with the dot, so "A.ICO" gives ".ico". A shorter path comes back
// whole and matches none of the suffixes tested.
QString Suffix(const QString& path)
{
    return path.right(4).toLower();
}

bool IsModulePath(const QString& path)
{
    return Suffix(path) == QStringLiteral(".exe") || Suffix(path) == QStringLiteral(".dll");
}

QString FileNamePart(const QString& path)
{
    // Both separators are looked for and the later one wins. With neither, the maximum is -1 and
    // mid(0) returns the whole path.
    const int separator = std::max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
    return path.mid(separator + 1);
}

QPixmap Picture(const CGroupIcon& group, int index)
{
    // An index outside the group gives a null picture rather than none, so AddFile still appends
    // one entry for each group.
    if (index < 0 || index >= static_cast<int>(group.Images.size()))
        return {};
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without the fill, places the icon leaves unpainted would
    // show random colours.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    group.Images[index]->Draw(&painter, 0, 0, 16, 16);
    return QPixmap::fromImage(image);
}

} // namespace

CIconLayerDlg::CIconLayerDlg(QWidget* parent) : platform::TemplateDialog(IconLayerTemplate(), parent)
{
    m_list = new SymbolListView;
    ReplaceDlgItem(IDC_ICON_LIST, m_list);
    m_sample = new StyleSampleBox;
    m_sample->setFrameStyle(QFrame::NoFrame);
    ReplaceDlgItem(IDC_ICON_SAMPLE, m_sample);
    // The drawer reads CurrentGroup each time it paints, so after a change of selection an
    // update() of the sample is enough.
    m_sample->SetDrawer([this](QPainter& painter, const QRect& box) {
        if (CurrentGroup < 0 || CurrentGroup >= static_cast<int>(Groups.size()))
            return;
        Groups[CurrentGroup]->Draw(&painter, box.left(), box.top());
    });
}

void CIconLayerDlg::Reset()
{
    // CurrentGroup is not touched here. Callers assign it after loading and before ShowGroup uses
    // it as an index into the new Groups.
    Groups.clear();
    m_smallImages.clear();
    Files.clear();
    m_list->clear();
}

void CIconLayerDlg::AddFile(const QString& path)
{
    // Whatever is not a program file is read as an icon file and adds at most one group, while a
    // program file can add many.
    if (!IsModulePath(path)) {
        auto group = std::make_unique<CGroupIcon>();
        if (!group->LoadFile(path.toStdString()))
            return;
        m_smallImages << Picture(*group, group->FindBestImage(16, 16, 8));
        Groups.push_back(std::move(group));
        return;
    }
    CIconModule module;
    if (!module.Load(path.toStdString()))
        return;
    for (const auto& entry : module.Groups()) {
        auto group = std::make_unique<CGroupIcon>();
        // A group that fails to load adds neither a picture nor a group, so the two lists keep the
        // same length.
        if (!group->LoadFromModule(module, ToIconResourceId(entry.name)))
            continue;
        m_smallImages << Picture(*group, group->FindBestImage(16, 16, 8));
        Groups.push_back(std::move(group));
    }
}

void CIconLayerDlg::LoadFolder(const QString& folder)
{
    // Only the files that load become items, so an item always names the
    // file it shows.
    for (const QString& file : IconFilesOf(folder)) {
        // AddFile reports nothing, so growth of Groups is the sign that the file loaded.
        const std::size_t before = Groups.size();
        AddFile(file);
        if (Groups.size() > before)
            Files << file;
    }
}

void CIconLayerDlg::FillList()
{
    QStringList labels;
    for (const QString& file : Files)
        labels << FileNamePart(file);
    m_list->SetItems(labels, m_smallImages);
}

bool CIconLayerDlg::OnInitDialog()
{
    connect(m_list, &SymbolListView::Picked, this, [this](int index) {
        CurrentGroup = index;
        ShowGroup();
    });
    connect(m_list, &SymbolListView::KeyMoved, this, [this](int index) {
        CurrentGroup = index;
        ShowGroup();
    });
    connect(m_list, &SymbolListView::ClickedOutside, this, [this] {
        CurrentGroup = -1;
        ShowGroup();
    });
    QComboBox* sizes = ComboBox(IDC_ICON_SIZES);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so refilling
    // the box in ShowGroup does not write to Current. With fewer than two entries there is nothing
    // to switch.
    connect(sizes, &QComboBox::activated, this, [this, sizes](int index) {
        if (sizes->count() < 2 || CurrentGroup < 0 || CurrentGroup >= static_cast<int>(Groups.size()))
            return;
        Groups[CurrentGroup]->Current = index;
        ResizeSample();
    });
    OnClicked(IDC_ICON_BROWSE, [this] {
        std::string folder;
        const std::string start = IconPath.isEmpty() ? QDir::currentPath().toStdString() : IconPath.toStdString();
        if (CFolderBrowser::Browse(this, start, &folder) == 1)
            BrowseTo(QString::fromStdString(folder));
    });

    // The file name decides whether a stored choice is restored; a folder in IconPath alone loads
    // nothing here.
    if (IconFileName.isEmpty()) {
        ShowGroup();
        return true;
    }
    if (!IconPath.isEmpty()) {
        SetDlgItemText(IDC_ICON_PATH, IconPath);
        Reset();
        LoadFolder(IconPath);
        // Files holds the paths as IconFilesOf returns them, so the stored name must match one
        // exactly. A name no longer present falls back to the first file.
        IconFileIndex = static_cast<int>(Files.indexOf(IconFileName));
        if (IconFileIndex < 0)
            IconFileIndex = 0;
        FillList();
    } else if (Suffix(IconFileName) == QStringLiteral(".ico")) {
        SetDlgItemText(IDC_ICON_PATH, IconFileName);
        Reset();
        AddFile(IconFileName);
        if (!Groups.empty())
            Files << IconFileName;
        FillList();
        IconFileIndex = 0;
    } else if (IsModulePath(IconFileName)) {
        SetDlgItemText(IDC_ICON_PATH, IconFileName);
        Reset();
        AddFile(IconFileName);
        // The groups of a program file share one path, so they are labelled by position from "Item
        // 0". FileNamePart leaves these labels as they are, since they hold no separator.
        for (std::size_t i = 0; i < Groups.size(); ++i)
            Files << QStringLiteral("Item %1").arg(i);
        FillList();
        IconFileIndex = IconGroupIndex;
    } else {
        ShowGroup();
        return true;
    }
    SetDlgItemInt(IDC_ICON_OFFSET_X, IconOffsetX);
    SetDlgItemInt(IDC_ICON_OFFSET_Y, IconOffsetY);
    // The stored position may not fit what was loaded. Position 0 with no groups becomes -1, which
    // ShowGroup shows as an empty page.
    CurrentGroup = IconFileIndex >= 0 && IconFileIndex < static_cast<int>(Groups.size()) ? IconFileIndex : -1;
    // The stored image is taken over only if the group still has that position; otherwise Current
    // stays as loading left it.
    if (CurrentGroup >= 0 && IconPointID >= 0 &&
        IconPointID < static_cast<int>(Groups[CurrentGroup]->Images.size()))
        Groups[CurrentGroup]->Current = IconPointID;
    ShowGroup();
    return true;
}

void CIconLayerDlg::BrowseTo(const QString& folder)
{
    SetDlgItemText(IDC_ICON_PATH, folder);
    IconPath = folder;
    // The old name belongs to the previous source; Apply sets a new one from the selected entry.
    IconFileName.clear();
    Reset();
    LoadFolder(folder);
    FillList();
    CurrentGroup = -1;
    if (!Groups.empty()) {
        CurrentGroup = 0;
        Groups[0]->Current = 0;
    }
    ShowGroup();
    // The selection was set directly, not through a click, so the list has to be told which item
    // to mark.
    if (CurrentGroup == 0)
        SelectItem(0);
}

void CIconLayerDlg::ShowGroup()
{
    QComboBox* sizes = ComboBox(IDC_ICON_SIZES);
    sizes->clear();
    if (CurrentGroup < 0 || CurrentGroup >= static_cast<int>(Groups.size())) {
        sizes->setEnabled(false);
        m_sample->update();
        return;
    }
    sizes->setEnabled(true);
    const CGroupIcon& group = *Groups[CurrentGroup];
    // Entries go in by image order, so a position in the box is also the position in Images that
    // the activated handler stores in Current.
    for (const auto& image : group.Images)
        sizes->addItem(QStringLiteral("%1x%2 %3ビット").arg(image->Width).arg(image->Height).arg(image->BitCount));
    sizes->setCurrentIndex(group.Current);
    ResizeSample();
}

void CIconLayerDlg::ResizeSample()
{
    if (CurrentGroup < 0 || CurrentGroup >= static_cast<int>(Groups.size()))
        return;
    const CGroupIcon& group = *Groups[CurrentGroup];
    if (group.Current >= 0 && group.Current < static_cast<int>(group.Images.size())) {
        const CIcon& image = *group.Images[group.Current];
        const QPoint centre = m_sample->geometry().center();
        // Halving and doubling in integers drops an odd pixel, so a 33x33 image gets a 32x32
        // sample.
        const QSize size(2 * (image.Width / 2), image.Height / 2 * 2);
        m_sample->setGeometry(QRect(centre - QPoint(size.width() / 2, size.height() / 2), size));
    }
    m_sample->update();
}

void CIconLayerDlg::SelectItem(int index)
{
    m_list->SelectItem(index);
}

void CIconLayerDlg::Apply()
{
    // With no valid selection only the two positions are reset to -1; path, name and offsets keep
    // their earlier values.
    if (CurrentGroup < 0 || CurrentGroup >= static_cast<int>(Groups.size())) {
        IconFileIndex = -1;
        IconPointID = -1;
        return;
    }
    // The path field tells which kind of source is loaded, as both OnInitDialog and BrowseTo write
    // it. The .ico test must come first, because the next branch treats everything that is not a
    // program file as a folder.
    const QString text = GetDlgItemText(IDC_ICON_PATH);
    const CGroupIcon& group = *Groups[CurrentGroup];
    if (Suffix(text) == QStringLiteral(".ico")) {
        IconFileName = text;
        IconPath.clear();
        IconFileIndex = CurrentGroup;
        IconPointID = group.Current;
    } else if (!IsModulePath(text)) {
        IconPath = text;
        IconFileName = Files.value(CurrentGroup);
        IconFileIndex = CurrentGroup;
        IconPointID = group.Current;
    } else {
        // The layers draw the image at IconPointID of the group at
        // IconGroupIndex: positions, not resource ids.
        IconFileName = text;
        IconPath.clear();
        IconFileIndex = CurrentGroup;
        IconGroupIndex = CurrentGroup;
        IconPointID = group.Current;
    }
    IconOffsetX = platform::LeadingInteger(GetDlgItemText(IDC_ICON_OFFSET_X).toStdString());
    IconOffsetY = platform::LeadingInteger(GetDlgItemText(IDC_ICON_OFFSET_Y).toStdString());
}
