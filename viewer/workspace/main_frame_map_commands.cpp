// The frame's commands that replace or change the map as a whole.
#include "viewer/workspace/main_frame.h"

#include "viewer/workspace/defined_layer_chooser.h"
#include "viewer/workspace/legend_view.h"
#include "viewer/workspace/new_map_scale.h"

#include "viewer/canvas/image_obj.h"
#include "viewer/crs/new_map_file_dlg.h"

#include "platform/message_box.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QPushButton>
#include <QSlider>
#include <QUrl>

#include <algorithm>

namespace {

constexpr const char* kXmlFilter = "XML(*.xml);;全て(*)";

// Ignores case, so "MAP.XML" passes; names under three characters fail.
bool IsWorkFileName(const QString& path) { return path.size() >= 3 && path.right(3).toLower() == "xml"; }

// Null data gives an empty list, and addresses that are not local files are left out, so callers
// need just the empty test.
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data)
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

} // namespace

// Connects menu ids to the handlers below. The button and slider of the dialog bar must exist
// before this runs, since both are used here.
void CMainFrame::BuildMapCommands()
{
    platform::CommandTable& commands = *m_commands;
    commands.OnCommand(42801, [this] { OnOpenMap(); });
    commands.OnCommand(57600, [this] { OnNewMap(); });
    commands.OnCommand(57604, [this] { OnSaveAs(); });
    // The four ids from kRecentFileFirst on stand for entries 0 to 3 of the list, and an empty
    // entry is greyed.
    commands.OnCommandRange(kRecentFileFirst, kRecentFileFirst + 3, [this](UINT id) { OnRecentFile(id); });
    commands.OnUpdateCommandUIRange(kRecentFileFirst, kRecentFileFirst + 3, [this](platform::CmdUI& ui) {
        ui.Enable(!m_recentFiles.File(static_cast<int>(ui.Id() - kRecentFileFirst)).isEmpty());
    });
    commands.OnCommand(57601, [this] { OnSelectDefinedLayer(); });
    // The dialog bar's button follows the command, as bar controls follow
    // their handlers.
    OnUpdateWithMenuState(57601, [this](platform::CmdUI& ui) {
        // The chooser may be installed after this setup, so its presence is asked at each update
        // and not kept.
        const bool available = static_cast<bool>(GetDefinedLayerChooser());
        ui.Enable(available);
        m_definedButton->setEnabled(available);
    });
    commands.OnCommand(62072, [] {
        if (const DefinedLayerSettingsEditor& edit = GetDefinedLayerSettingsEditor())
            edit();
    });
    OnUpdateWithMenuState(62072, [](platform::CmdUI& ui) { ui.Enable(static_cast<bool>(GetDefinedLayerSettingsEditor())); });
    commands.OnCommand(62006, [this] { OnAllMeshShape(); });
    commands.OnCommand(62007, [this] { OnViewMeshShape(); });

    connect(m_definedButton, &QPushButton::clicked, this, [this] { OnDefinedLayerButton(); });
    // Only the release of the mouse applies a level, not keys or wheel.
    m_levelSlider->installEventFilter(this);

    commands.Update(57601);
    // The list is read first because the menu is filled from it.
    m_recentFiles.ReadList();
    m_recentFiles.UpdateMenu(commands, kRecentFileFirst, QString::fromUtf8("最近使ったファイル"));
    // Qt delivers no drag or drop events to the window without this.
    setAcceptDrops(true);
}

// The event is watched, not swallowed: the base result is returned, so the slider still handles
// the release itself.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_levelSlider && event->type() == QEvent::MouseButtonRelease) {
        // After the slider has taken the release and settled its position.
        QMetaObject::invokeMethod(this, [this] { OnLevelTrackbar(); }, Qt::QueuedConnection);
    }
    return QMainWindow::eventFilter(watched, event);
}

// --- Work files -------------------------------------------------------------------

void CMainFrame::OnOpenMap()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("xml");
    dialog.setNameFilters(QString::fromUtf8(kXmlFilter).split(";;"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    if (!path.isEmpty())
        ReadWorkFile(path);
}

void CMainFrame::OnSaveAs()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without an extension gets .xml.
    dialog.setDefaultSuffix("xml");
    dialog.setNameFilters(QString::fromUtf8(kXmlFilter).split(";;"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    WriteWorkFile(dialog.selectedFiles().first());
}

void CMainFrame::OnRecentFile(UINT id)
{
    const QString path = m_recentFiles.File(static_cast<int>(id - kRecentFileFirst));
    if (!path.isEmpty())
        ReadWorkFile(path);
}

void CMainFrame::OnDropFiles(const QStringList& files)
{
    // Files are taken in the order of the drop; with two work files among them the second is read
    // after the first.
    for (const QString& file : files) {
        if (IsWorkFileName(file))
            ReadWorkFile(file);
    }
}

// Accepts a drag with at least one local file of whatever type; Qt sends the drop only after this
// acceptance, and the names are sorted out later in OnDropFiles.
void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (!DroppedFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    const QStringList files = DroppedFiles(event->mimeData());
    if (files.isEmpty())
        return;
    event->acceptProposedAction();
    OnDropFiles(files);
}

// --- New map ----------------------------------------------------------------------

void CMainFrame::OnNewMap()
{
    CNewMapFileDlg dialog;
    if (dialog.DoModal() != IDOK)
        return;
    ApplyNewMap(dialog.Facts);
}

// Empties the frame, then sets projection, scale and position of the view, and creates the base
// layer last, so that the new map's settings are in place before it. The old layers are cleared at
// the start; a base file that cannot be read therefore leaves a map without its base layer but
// with the new settings.
void CMainFrame::ApplyNewMap(const NewMapFileFacts& facts)
{
    ClearTable();
    m_legend->ClearLayers();
    m_mapPath.clear();
    SetDocumentTitle({});
    ShowDefinedLayerName();
    m_view->RebuildViewBuffer();

    // The facts may give the edges either way round, so they are sorted: WorldTop 35 and
    // WorldBottom 36 give minY 35 and maxY 36.
    const double minX = std::min(facts.WorldLeft, facts.WorldRight);
    const double maxX = std::max(facts.WorldLeft, facts.WorldRight);
    const double minY = std::min(facts.WorldTop, facts.WorldBottom);
    const double maxY = std::max(facts.WorldTop, facts.WorldBottom);
    const double cx = (minX + maxX) * 0.5;
    const double cy = (minY + maxY) * 0.5;

    CZqViewView& view = *m_view;
    view.ProjModel = facts.ProjModel;
    view.EPSG = facts.EPSG;
    view.ProjName = facts.ProjName;
    view.DatumName = facts.DatumName;
    view.Radius = facts.Radius;
    view.Factor = facts.Factor;
    view.UpPlus = facts.UpPlus;
    if (facts.ProjModel != -1)
        view.Proj4 = facts.CoordinateSystem().Proj4;

    const int clientWidth = view.width();
    const int clientHeight = view.height();
    if (facts.BaseFileType == kBaseFileShape) {
        // A Shape file of one point or a vertical line has no width; the view then keeps its
        // present horizontal scale instead of dividing by zero.
        if (maxX > minX)
            view.PixesPerUnitX = clientWidth / (maxX - minX);
        // ProjModel 2 is the case measured in degrees. At latitude 60 a degree east is about half
        // as long as one north, so the ratio is near 0.5 and 100 pixels per degree across become
        // about 200 upward.
        const double ratio = facts.ProjModel == 2 ? NewMapUnitRatio(cx, cy, facts.Radius, facts.Factor) : 1.0;
        view.PixesPerUnitY = view.PixesPerUnitX / ratio;
    } else if (facts.BaseFileType == kBaseFileTiff || facts.BaseFileType == kBaseFileEcw
               || facts.BaseFileType == kBaseFileMrSid) {
        // These raster types bring their own scale; a base file of another type leaves the view's
        // scale alone.
        view.PixesPerUnitX = facts.PixelsPerUnitX;
        view.PixesPerUnitY = facts.PixelsPerUnitY;
    }

    view.SetDeviceRectKeepScale(0, 0, clientWidth, clientHeight, minX, maxY, maxX, minY);
    view.SetWorldCenter(cx, cy);

    CBaseObj* layer = m_legend->CreateLayerFromFile(facts.BaseFilePath);
    if (!layer) {
        platform::AfxMessageBox(QString::fromUtf8("ファイルが読み込みエラーになります。ファイルが確認する必要です。"));
        return;
    }
    if (facts.BaseFileType == kBaseFileTiff) {
        // The cast also guards against a layer that is not an image, which is then left as
        // created.
        if (auto* image = dynamic_cast<CImageObj*>(layer)) {
            image->ProjModel = facts.ProjModel;
            image->UpPlus = facts.UpPlus;
            if (facts.ProjModel == -1) {
                image->MinScale = 0.01;
                image->MinObjectSize = 0.01;
            }
        }
    } else if (facts.ProjModel == -1) {
        // Scale ranges are metres per centimetre; a map in the data's own
        // units has no such scale, so its base layer draws at every zoom.
        layer->MinScale = 0.0;
    }
    RequestFullRedraw();
}

// --- Defined layer and its level ---------------------------------------------------------

void CMainFrame::OnSelectDefinedLayer()
{
    if (const DefinedLayerChooser& choose = GetDefinedLayerChooser())
        ApplyDefinedLayerChoice(choose(), true);
}

void CMainFrame::OnDefinedLayerButton()
{
    if (const DefinedLayerChooser& choose = GetDefinedLayerChooser())
        ApplyDefinedLayerChoice(choose(), false);
}

// The menu and the button both end here. The checks come before any change, so a cancelled,
// unsupported or repeated choice leaves the present layer and the controls untouched.
void CMainFrame::ApplyDefinedLayerChoice(const DefinedLayerChoice& choice, bool fromMenu)
{
    // A negative index means that nothing was chosen.
    if (choice.index < 0)
        return;
    if (!m_legend->HasDefinedLayerClass(choice.index)) {
        platform::AfxMessageBox(QString::fromUtf8("「%1」の定義レイヤーはこのシステムで表示できません。")
                                    .arg(QString::fromStdString(choice.name)));
        return;
    }
    if (CImageObj* defined = m_legend->DefinedLayer()) {
        if (defined->Name == choice.name)
            return;
        m_legend->ReplaceDefinedLayer(choice.index);
    } else if (!m_legend->SetDefinedLayer(choice.index, 0, 0)) {
        return;
    }
    RequestFullRedraw();
    if (fromMenu) {
        m_definedButton->setText(QString::fromStdString(choice.name));
        m_levelSlider->setEnabled(true);
    }
}

void CMainFrame::OnLevelTrackbar()
{
    CImageObj* defined = m_legend->DefinedLayer();
    // With no layer to set, the slider switches itself off.
    if (!defined) {
        m_levelSlider->setEnabled(false);
        return;
    }
    m_levelSlider->setEnabled(true);
    // The layer takes the level first, because the view then snaps to it.
    defined->SetLevel(m_levelSlider->value());
    m_view->SnapToDefinedLevel();
    m_view->RedrawAll = 1;
    // The back buffer still holds the picture of the former level, so it is cleared before the
    // repaint.
    m_view->ClearBackBuffer();
    m_view->Invalidate();
}

// --- Mesh Shape files -------------------------------------------------------------------

void CMainFrame::OnAllMeshShape()
{
    // The layer writes the files itself; the frame makes sure that there is one and otherwise
    // tells the user to choose it.
    CImageObj* defined = m_legend->DefinedLayer();
    if (!defined) {
        platform::AfxMessageBox(QString::fromUtf8(
            "定義済みレイヤーを選択し、定義メッシュ作成できます。\n定義済みレイヤーない場合、作成できません。"));
        return;
    }
    defined->WriteAllMeshShape();
}

void CMainFrame::OnViewMeshShape()
{
    CImageObj* defined = m_legend->DefinedLayer();
    if (!defined) {
        platform::AfxMessageBox(QString::fromUtf8(
            "定義済みレイヤーを選択し、定義メッシュ作成できます。\n定義済みレイヤーない場合、作成できません。"));
        return;
    }
    defined->WriteViewMeshShape();
}
