/*
 * Fills and wires the two tab pages, whose choices go into the DatumDialogState shared with the
 * main dialog. On the file page a source, picked or typed, goes through TakeSource, which sets the
 * job kind and proposes a target; mode and direction follow the buttons as they are clicked.
 * ReadTypedPaths brings the shared paths into line with the two edits. The grid button of either
 * page calls back into the main dialog.
 */
#include "tools/conversion/datumtools/datum_pages.h"

#include "tools/conversion/datumtools/datum_templates.h"

#include "platform/desktop/file_dialog.h"
#include "tools/common/ui/tool_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

namespace datumtools {

namespace {

constexpr const char* kFileFilter =
    "shapeファイル (*.shp)|*.shp|tifファイル (*.tif)|*.tif|txtファイル (*.txt)|*.txt|全てのファイル(*.*)|*.*||";

} // namespace

QString PickFile(QWidget* owner, bool save, const char* filter)
{
    platform::FileDialogRequest request;
    request.open = !save;
    request.promptOverwrite = save;
    request.filter = filter;
    // A cancelled dialog yields no value, which becomes the empty string that callers test for.
    return platform::RunFileDialog(request, owner).value_or(QString());
}

void FillZoneList(platform::TemplateDialog& page, int id)
{
    QComboBox* zones = page.ComboBox(id);
    zones->clear();
    for (const char* text : kZoneTexts)
        zones->addItem(QString::fromUtf8(text));
    // Index 9 is the tenth entry, in step with the default zone 10 of DatumFileJob. The list is
    // cleared first, so filling it twice does not double the entries.
    zones->setCurrentIndex(9);
}

CJGD2000PointDlg::CJGD2000PointDlg(DatumDialogState& state, QWidget* parent)
    : platform::TemplateDialog(PointPageTemplate(), parent), state_(state)
{
}

bool CJGD2000PointDlg::OnInitDialog()
{
    RadioButton(IDC_LATLON_INPUT)->setChecked(true);
    RadioButton(IDC_PACKED_DMS)->setChecked(true);
    CheckBox(IDC_POINT_REVERSE)->setChecked(false);
    FillZoneList(*this, IDC_POINT_ZONE);
    SetDlgItemText(IDC_LATITUDE, QStringLiteral("360613.58925"));
    SetDlgItemText(IDC_LONGITUDE, QStringLiteral("1400516.27815"));
    SetDlgItemText(IDC_PLANE_X, QStringLiteral("-230000.2360"));
    SetDlgItemText(IDC_PLANE_Y, QStringLiteral("-82919.3000"));
    OnClicked(IDC_POINT_GRID_BROWSE, [this] {
        // Looked up at the click, so the main dialog may set it after this page is built; calling
        // an empty std::function would throw.
        if (state_.browseGridFile)
            state_.browseGridFile();
    });
    return true;
}

CJGD2000FileDlg::CJGD2000FileDlg(DatumDialogState& state, QWidget* parent)
    : platform::TemplateDialog(FilePageTemplate(), parent), state_(state)
{
}

bool CJGD2000FileDlg::OnInitDialog()
{
    using conversion::FileConversionMode;
    RadioButton(IDC_MODE_LATLON)->setChecked(true);
    CheckBox(IDC_FILE_REVERSE)->setChecked(false);
    FillZoneList(*this, IDC_FILE_ZONE);
    // Set by hand to match the controls above, because the click handlers that normally keep the
    // state in step are not wired yet.
    state_.mode = FileConversionMode::LatLonToLatLon;
    state_.direction = 1;
    const struct {
        int id;
        FileConversionMode mode;
    } modes[] = {
        {IDC_MODE_LATLON, FileConversionMode::LatLonToLatLon},
        {IDC_MODE_PLANE, FileConversionMode::PlaneToPlane},
        {IDC_MODE_LATLON_TO_PLANE, FileConversionMode::LatLonToPlane},
        {IDC_MODE_PLANE_TO_LATLON, FileConversionMode::PlaneToLatLon},
    };
    for (const auto& m : modes) {
        // Copied so that the handler owns its value; m refers to a local array that is gone once
        // this method returns.
        const FileConversionMode mode = m.mode;
        OnClicked(m.id, [this, mode] { state_.mode = mode; });
    }
    OnClicked(IDC_FILE_REVERSE, [this] { state_.direction = CheckBox(IDC_FILE_REVERSE)->isChecked() ? -1 : 1; });
    OnClicked(IDC_FILE_GRID_BROWSE, [this] {
        if (state_.browseGridFile)
            state_.browseGridFile();
    });
    OnClicked(IDC_SOURCE_BROWSE, [this] { OnBrowseSource(); });
    OnClicked(IDC_TARGET_BROWSE, [this] { OnBrowseTarget(); });
    toolcommon::ReadWhenTyped(Edit(IDC_SOURCE), [this] { ReadTypedPaths(); });
    toolcommon::ReadWhenTyped(Edit(IDC_TARGET), [this] { ReadTypedPaths(); });
    return true;
}

// Stores the path before writing it to the edit, so a ReadTypedPaths that follows finds no
// difference and does not propose again. ProposeTarget sets the kind even when the proposal itself
// is not taken.
void CJGD2000FileDlg::TakeSource(const std::string& path)
{
    state_.source = path;
    SetDlgItemText(IDC_SOURCE, QString::fromStdString(path));
    const std::string proposal = ProposeTarget(path, state_.kind);
    state_.kindChosen = true;
    // The shared target changes only when the proposal was really put into the edit, so both show
    // the same path.
    if (proposedTarget_.Propose(*this, IDC_TARGET, QString::fromStdString(proposal)))
        state_.target = proposal;
}

void CJGD2000FileDlg::OnBrowseSource()
{
    const QString path = PickFile(this, false, kFileFilter);
    if (path.isEmpty())
        return;
    TakeSource(path.toStdString());
}

void CJGD2000FileDlg::ReadTypedPaths()
{
    const std::string source = GetDlgItemText(IDC_SOURCE).toStdString();
    // Only a changed source is taken up, otherwise each reading would propose a target anew. An
    // emptied edit also withdraws the kind, as there is no file left to judge it by.
    if (source != state_.source) {
        if (source.empty()) {
            state_.source.clear();
            state_.kindChosen = false;
        } else {
            TakeSource(source);
        }
    }
    // Read last because TakeSource may just have written a proposal into this edit.
    state_.target = GetDlgItemText(IDC_TARGET).toStdString();
}

void CJGD2000FileDlg::OnBrowseTarget()
{
    const QString path = PickFile(this, true, kFileFilter);
    if (path.isEmpty())
        return;
    // The kind stays as the source set it; the ending of the chosen target does not alter it.
    state_.target = path.toStdString();
    SetDlgItemText(IDC_TARGET, path);
}

} // namespace datumtools
