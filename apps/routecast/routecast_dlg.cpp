/*
 * Shows Routecast's one dialog, which takes a source and a destination path and passes them to
 * RunConversion. Picked and typed sources both end in TakeSource, which remembers the path and
 * proposes a destination with the opposite ending. The remembered path lets ReadTypedSource tell a
 * new text from one already taken. OnOK reads the source field once more before it converts, then
 * shows the outcome in a message box.
 */
#include "apps/routecast/routecast_dlg.h"

#include "tools/common/ui/tool_dialog.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/dialog_template.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "tools/common/ui/about_dlg.h"
#include "tools/routecast/routecast_gpx.h"

#include <QDir>
#include <QPixmap>

namespace routecast {

namespace {

using platform::ControlKind;

const platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::Static, "変換元のファイル名：", 7, 7, 200, 8},
    {IDC_SOURCE, ControlKind::Edit, "", 7, 18, 300, 13},
    {IDC_BROWSE_SOURCE, ControlKind::PushButton, "...", 311, 18, 22, 13},
    {IDC_STATIC, ControlKind::Static, "変換先のファイル名：", 7, 37, 200, 8},
    {IDC_DESTINATION, ControlKind::Edit, "", 7, 48, 300, 13},
    {IDC_BROWSE_DESTINATION, ControlKind::PushButton, "...", 311, 48, 22, 13},
    {IDOK, ControlKind::DefPushButton, "変換", 227, 70, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 283, 70, 50, 14},
};
const platform::DialogTemplate kMain{102, "GPSルート　GPX->Shapeファイル(線図形/点属性)->GPX 整形変換", 340, 90, nullptr, 0,
                                     kControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Routecast のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Routecastのﾊﾞｰｼﾞｮﾝ情報"),
    QStringLiteral("Routecast GPSルート書式変換　Version 1.0"),
};

// A route between two flags.
const char kIconSvg[] = R"(<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
<rect x="1" y="1" width="30" height="30" rx="4" fill="#e8f0e0" stroke="#6f8f5f"/>
<path d="M6 25 C10 14, 16 26, 20 15 S26 8, 26 7" fill="none" stroke="#d04020" stroke-width="2.5"/>
<circle cx="6" cy="25" r="3" fill="#2060c0"/>
<circle cx="26" cy="7" r="3" fill="#2060c0"/>
</svg>)";

QIcon ProgramIcon()
{
    return toolcommon::IconFromSvg(kIconSvg);
}

// Pairs of label and pattern divided by bars, with a double bar to close the list.
const char kFilter[] = "shapeファイル (*.shp)|*.shp|gpxファイル (*.gpx)|*.gpx|全てのファイル(*.*)|*.*||";

// Serves both browse buttons and returns no value when nothing was chosen, in which case the
// callers leave their field alone.
std::optional<QString> PickFile(QWidget* owner, const QString& initial)
{
    platform::FileDialogRequest request;
    request.defaultExtension = QStringLiteral("shp");
    request.filter = kFilter;
    request.fileMustExist = true;
    request.initialPath = initial;
    return platform::RunFileDialog(request, owner);
}

} // namespace

CRoutecastDlg::CRoutecastDlg(QWidget* parent) : ToolDialog(kMain, routecast::ProgramIcon(), kAbout, parent)
{
    OnClicked(IDC_BROWSE_SOURCE, [this] { OnBrowseSource(); });
    OnClicked(IDC_BROWSE_DESTINATION, [this] { OnBrowseDestination(); });
    toolcommon::ReadWhenTyped(Edit(IDC_SOURCE), [this] { ReadTypedSource(); });
}

void CRoutecastDlg::OnBrowseSource()
{
    const auto chosen = PickFile(this, GetDlgItemText(IDC_SOURCE));
    if (!chosen)
        return;
    TakeSource(QDir::toNativeSeparators(*chosen));
}

void CRoutecastDlg::TakeSource(const QString& path)
{
    source_ = path;
    SetDlgItemText(IDC_SOURCE, path);
    // Cuts the three letters of the ending and keeps the dot: route.gpx becomes "route." and then
    // route.shp. The lower bound of 0 matters for texts under three characters, because left()
    // with a negative count returns the whole string.
    const QString stem = path.left(std::max<qsizetype>(0, path.size() - 3));
    // Only a shapefile, in upper or lower case, leads to gpx; every other ending leads to shp.
    const bool shape = path.right(3).compare(QStringLiteral("shp"), Qt::CaseInsensitive) == 0;
    proposed_.Propose(*this, IDC_DESTINATION, stem + (shape ? QStringLiteral("gpx") : QStringLiteral("shp")));
}

void CRoutecastDlg::ReadTypedSource()
{
    // An emptied destination gets the proposal again, so that a run never
    // writes to a bare ending in the working folder.
    const QString typed = GetDlgItemText(IDC_SOURCE).trimmed();
    // Leaving the field with the same path does nothing while a destination is there, so one the
    // user has edited stays. An empty source is ignored.
    if (!typed.isEmpty() && (typed != source_ || GetDlgItemText(IDC_DESTINATION).trimmed().isEmpty()))
        TakeSource(typed);
}

void CRoutecastDlg::OnBrowseDestination()
{
    if (const auto chosen = PickFile(this, GetDlgItemText(IDC_DESTINATION)))
        SetDlgItemText(IDC_DESTINATION, QDir::toNativeSeparators(*chosen));
}

void CRoutecastDlg::OnOK()
{
    // A source typed without leaving the field proposes its destination as a picked one would.
    ReadTypedSource();
    // Read after the call above, which may just have filled the destination. The fields show
    // native separators, but the conversion gets forward slashes.
    const std::string source = QDir::fromNativeSeparators(GetDlgItemText(IDC_SOURCE).trimmed()).toStdString();
    const std::string destination = QDir::fromNativeSeparators(GetDlgItemText(IDC_DESTINATION).trimmed()).toStdString();
    const Outcome outcome = RunConversion(source, destination);
    // Anything but Done adds the warning icon. The dialog isn't closed here, so another file can
    // follow.
    platform::MessageBox(QString::fromStdString(OutcomeMessage(outcome)), windowTitle(),
                         outcome.result == RunResult::Done ? MB_OK : MB_OK | MB_ICONEXCLAMATION, this);
}

} // namespace routecast
