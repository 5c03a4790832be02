/*
 * Shows the defined layers as a two-level tree and turns the picked entry into its catalogue row.
 * The link between tree and catalogue is the displayed text: OnOK looks up the current item's
 * text, copies the row into the Selected fields and only then ends the dialog. ChooseDefinedLayer
 * wraps this and looks the row up again by its index.
 */
#include "viewer/layers/def_map_sel_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/message_box.h"

#include <QTreeWidget>

namespace {

using platform::ControlKind;
namespace style = platform::style;

constexpr platform::DialogControl kControls[] = {
    {IDC_DEF_MAP_TREE, ControlKind::TreeView, "", 7, 7, 165, 127,
     style::HasButtons | style::HasLines | style::LinesAtRoot},
    {IDOK, ControlKind::DefPushButton, "OK", 36, 139, 50, 18},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 98, 139, 50, 18},
};

constexpr platform::DialogTemplate kTemplate {
    IDD_DEF_MAP_SEL, "定義済みレイヤー選択", 180, 159, "MS UI Gothic", 10, kControls,
};

// Unused slots are null by aggregate initialisation. The loop that fills the tree relies on this,
// so a group can hold at most six names; a seventh would leave no terminator.
struct Group {
    const char* name;
    const char* entries[7]; // up to the first null
};

// Each entry must be spelled as the catalogue spells it, since OnOK finds the row by this text.
const Group kGroups[] = {
    {"索引地図", {"日本索引図", "世界索引図"}},
    {"標高地形図", {"10M段彩標高図", "ALOS30M段彩標高図"}},
    {"インタネット",
     {"地理院地図", "地理院オルソ画像", "Open Street Map", "Bing Map Japan Vector", "Bing Map Japan Raster",
      "Gaode Map Vector"}},
};

} // namespace

const platform::DialogTemplate& DefMapSelTemplate()
{
    return kTemplate;
}

CDefMapSelDlg::CDefMapSelDlg(QWidget* parent)
    : TemplateDialog(kTemplate, parent)
{
}

bool CDefMapSelDlg::OnInitDialog()
{
    QTreeWidget* tree = TreeView(IDC_DEF_MAP_TREE);
    tree->setHeaderHidden(true);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->clear();
    QTreeWidgetItem* first = nullptr;
    for (const Group& group : kGroups) {
        auto* root = new QTreeWidgetItem(tree, {QString::fromUtf8(group.name)});
        for (const char* const* entry = group.entries; *entry; ++entry)
            new QTreeWidgetItem(root, {QString::fromUtf8(*entry)});
        root->setExpanded(true);
        if (!first)
            first = root;
    }
    tree->setCurrentItem(first);
    connect(tree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) { OnTreeClick(item); });
    return true;
}

void CDefMapSelDlg::OnTreeClick(QTreeWidgetItem* item)
{
    // A group has no parent item, so clicking one leaves the title alone.
    if (item && item->parent())
        setWindowTitle(QStringLiteral("地図一覧 ") + item->text(0));
}

void CDefMapSelDlg::OnOK()
{
    const QTreeWidgetItem* item = TreeView(IDC_DEF_MAP_TREE)->currentItem();
    const std::string text = item ? item->text(0).toStdString() : std::string();
    // A missing item or empty text gives no row, as does a text the catalogue does not know. These
    // cases share the message below, and the return without EndDialog keeps the dialog open for
    // another choice.
    const DefinedLayerRow* row = text.empty() ? nullptr : FindDefinedLayerRow(DefinedLayerIndexOf(text));
    if (!row) {
        platform::MessageBox(QStringLiteral("項目は正しく選択されません。"), QString(), MB_OK, this);
        return;
    }
    SelectedName = row->name;
    SelectedIndex = row->index;
    SelectedEpsg = row->epsg;
    SelectedLevel = row->initialLevel;
    EndDialog(IDOK);
}

std::optional<DefinedLayerRow> ChooseDefinedLayer(QWidget* owner)
{
    CDefMapSelDlg dialog(owner);
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    const DefinedLayerRow* row = FindDefinedLayerRow(dialog.SelectedIndex);
    if (!row)
        return std::nullopt;
    return *row;
}
