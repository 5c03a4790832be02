// The map view's commands on the map as a whole: screen copy, image
// exports, printing, the map settings, projection, scale and selection
// dialogs.
#include "viewer/view/map_view.h"

#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "viewer/crs/proj_info_dlg.h"
#include "viewer/crs/scale_set_dlg.h"
#include "viewer/crs/view_select_area_dlg.h"
#include "viewer/layer/image_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/view/layer_command.h"
#include "viewer/view/map_setup_settings.h"
#include "viewer/view/mesh_image_batch.h"
#include "viewer/view/view_clip_set_dlg.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QSlider>

#include <cmath>

namespace {

// OnMapCommand has a case for each of these ids. An id added here without a case there would fall
// into its default and do nothing.
constexpr UINT kMapCommandIds[] = {57634, 42783, 42782, 62144, 62043, 62118, 57607, 57609,
                                   57606, 62003, 62171, 62025, 62026, 62184};

// Qt keeps override cursors on a stack, so each set needs exactly one restore. The destructor
// supplies it on whatever path the scope is left, and copying is deleted because a copy would
// restore a second time.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The format must hold exactly two floating-point conversions, as the arguments are not checked
// against it. QString::asprintf reads the format as UTF-8, so Japanese labels can stand in it.
QString Pair(const char* format, double a, double b)
{
    return QString::asprintf(format, a, b);
}

} // namespace

std::span<const UINT> CMapView::MapCommandIds()
{
    return kMapCommandIds;
}

void CMapView::OnMapCommand(UINT id)
{
    switch (id) {
    case 57634: OnEditCopy(); break;
    case 42783: OnSaveViewImage(); break;
    case 42782: OnSaveSelectedImage(); break;
    case 62144: OnSaveMeshImages(); break;
    case 57607: OnFilePrint(); break;
    case 57609: OnFilePrintPreview(); break;
    case 57606: PrintSettings.PrintSetup(this); break;
    case 62003: PrintSettings.PageSetup(this); break;
    case 62171: OnSelectAreaCheck(); break;
    case 62025: OnMapSettings(); break;
    case 62026: OnProjectionInfo(); break;
    case 62184: OnSetScale(); break;
    case 62043: OnStartMovie(); break;
    case 62118:
        setFocus();
        if (RunLayerCommand(62118, this) == 0)
            platform::MessageBox(QStringLiteral("シリアルGPSレイヤーがありません。\n"
                                                "新規シリアルGPSレイヤー追加でレイヤーを追加してください。"),
                                 QStringLiteral("GPS受信開始"), MB_OK | MB_ICONINFORMATION, this);
        break;
    default: break;
    }
}

// Ids without a case here keep the state the caller gave them, so their items are neither checked
// nor greyed by the view.
void CMapView::OnUpdateMapCommand(platform::CmdUI& ui) const
{
    switch (ui.Id()) {
    case 62043:
        ui.SetCheck(MouseMode == MouseTool::MovieRunning ? 1 : 0);
        ui.Enable(true);
        break;
    case 62118: ui.Enable(true); break;
    case 62144: ui.Enable(true); break;
    default: break;
    }
}

void CMapView::OnStartMovie()
{
    // The mode is switched before the layers are asked, so the mouse handlers already ignore
    // clicks when a run begins. Set afterwards, it could overwrite the pan tool that a finished
    // run has given back.
    MouseMode = MouseTool::MovieRunning;
    // Each run gives the pan tool back at its end; without one, nothing would.
    if (RunLayerCommand(62043, this) == 0) {
        MouseMode = MouseTool::Pan;
        platform::MessageBox(QStringLiteral("動画レイヤーがありません。\n新規動画レイヤー追加でレイヤーを追加してください。"),
                             QStringLiteral("動画作成開始"), MB_OK | MB_ICONINFORMATION, this);
    }
}

void CMapView::OnEditCopy()
{
    // What the window shows, overlays and rubber bands included.
    const QImage shown = WindowImage();
    // A null window image falls back to the back buffer, so the clipboard still gets the last
    // drawn picture.
    if (QClipboard* clipboard = QApplication::clipboard())
        clipboard->setImage(shown.isNull() ? BackBuffer() : shown);
}

QString CMapView::AskImagePath()
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // With this option off, the dialog asks before an existing file is replaced, so the exports do
    // not ask again.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QStringList filters {QString::fromUtf8("tifファイル (*.tif)"), QString::fromUtf8("jpgファイル (*.jpg)"),
                               QString::fromUtf8("全てのファイル(*.*)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("tif"));
    // Qt appends the default suffix when the typed name has no extension, so it has to follow the
    // chosen filter: "map" becomes map.jpg under the second filter and map.tif under the other
    // two. The filter list is captured by value, and the connection ends with the dialog.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
        dialog.setDefaultSuffix(filter == filters[1] ? QStringLiteral("jpg") : QStringLiteral("tif"));
    });
    if (const QString last = platform::LastFileFolder("Image"); !last.isEmpty())
        dialog.setDirectory(last);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    platform::RememberFileFolder("Image", dialog.selectedFiles().front());
    return dialog.selectedFiles().front();
}

// The view is first shown from the back buffer, then the world rectangle it covers is saved.
// Exporting must be 0 again on leaving, so a return added between the two assignments has to reset
// it.
bool CMapView::ExportViewImage(const QString& path)
{
    if (path.isEmpty())
        return false;
    WaitCursor wait;
    setFocus();
    Exporting = 1;
    SetOutputDC(GetWindowDC());
    BlitBuffer();
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    GetWorldRect(&left, &top, &right, &bottom);
    // SaveAreaImage reports success as 1; other answers count as a failed export. The path is
    // handed over as UTF-8, and the temporary string lives until the call is over.
    const bool saved = SaveAreaImage(left, top, right, bottom, path.toStdString().c_str()) == 1;
    Invalidate();
    Exporting = 0;
    return saved;
}

void CMapView::OnSaveViewImage()
{
    const QString path = AskImagePath();
    if (!path.isEmpty())
        ExportViewImage(path);
}

bool CMapView::ExportSelectedImage(const QString& path)
{
    // The selection is tested here too, because this method is public and can be called without
    // the command's own check. Both tests come before the wait cursor and Exporting, so a refused
    // call leaves no state behind.
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    if (path.isEmpty() || !GetSelectionRect(&left, &top, &right, &bottom))
        return false;
    WaitCursor wait;
    setFocus();
    Exporting = 1;
    SetOutputDC(GetWindowDC());
    const bool saved = SaveAreaImage(left, top, right, bottom, path.toStdString().c_str()) == 1;
    Invalidate();
    Exporting = 0;
    return saved;
}

void CMapView::OnSaveSelectedImage()
{
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    // Asked before the file dialog, so that nobody picks a name for an image that cannot be made.
    if (!GetSelectionRect(&left, &top, &right, &bottom)) {
        platform::MessageBox(QStringLiteral("選択範囲がありません。\n選択実行で保存する範囲を選択してください。"),
                             QStringLiteral("選択範囲画像保存"), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    const QString path = AskImagePath();
    if (!path.isEmpty())
        ExportSelectedImage(path);
}

void CMapView::OnSaveMeshImages()
{
    CViewClipSetDlg dialog(this);
    if (dialog.DoModal() == IDOK)
        RunMeshImageBatch(*this, dialog.Settings());
}

void CMapView::OnSelectAreaCheck()
{
    CCViewSelectAreaDlg dialog(this, this);
    // The dialog works on copies of the corners; they go back into the view after OK, so a cancel
    // leaves the selection as it was.
    dialog.Left = SelectLeft;
    dialog.Top = SelectTop;
    dialog.Right = SelectRight;
    dialog.Bottom = SelectBottom;
    if (dialog.DoModal() != IDOK)
        return;
    SelectLeft = dialog.Left;
    SelectTop = dialog.Top;
    SelectRight = dialog.Right;
    SelectBottom = dialog.Bottom;
    SetOutputDC(GetWindowDC());
    // The buffer is copied first to wipe the old rectangle from the window; the new one is then
    // drawn on top. The other way round, the copy would cover it.
    BlitBuffer();
    DrawSelectionRect();
}

// The counterpart of ApplyMapSettings: a setting added to the dialog needs a line in both. The
// device and world texts are for display and are not read back.
void CMapView::FillMapSettings(CMapSetupSettings& dialog) const
{
    int dl = 0, dt = 0, dr = 0, db = 0;
    GetDeviceRect(&dl, &dt, &dr, &db);
    dialog.DeviceLeftTopText = QString::asprintf("左端：%d    上端：%d", dl, dt).toStdString();
    dialog.DeviceRightBottomText = QString::asprintf("右端：%d    下端：%d", dr, db).toStdString();
    double wl = 0.0, wt = 0.0, wr = 0.0, wb = 0.0;
    GetWorldRect(&wl, &wt, &wr, &wb);
    // The prefix "+proj=longlat" is 13 characters long, so parameters after it do not matter.
    // Degrees need decimals and get six, as in 139.500000; other systems show whole units, so
    // 1234.56 appears as 1235.
    const bool longlat = Proj4.compare(0, 13, "+proj=longlat") == 0;
    dialog.WorldLeftTopText = Pair(longlat ? "左端：%.6f    上端：%.6f" : "左端：%.0f    上端：%.0f", wl, wt).toStdString();
    dialog.WorldRightBottomText
        = Pair(longlat ? "右端：%.6f    下端：%.6f" : "右端：%.0f    下端：%.0f", wr, wb).toStdString();
    dialog.CompassVisible = ShowCompass;
    dialog.CompassPosition = Compass.GetPosition();
    dialog.CompassType = Compass.GetType();
    Compass.GetOffset(dialog.CompassOffsetX, dialog.CompassOffsetY);
    dialog.ScaleBarVisible = ShowScaleBar;
    dialog.WithoutFrame = ScaleBar.GetBackground() != 0;
    dialog.ScaleBarPosition = ScaleBar.GetPosition();
    dialog.ScaleBarUnit = ScaleBar.GetBarUnit();
    ScaleBar.GetOffset(dialog.ScaleBarOffsetX, dialog.ScaleBarOffsetY);
    dialog.BackgroundColor = BKGroundColor;
    dialog.SelectionLineColor = SelObjLineColor;
    dialog.SelectionFillColor = SelObjBrushColor;
    dialog.NewFigureLineWidth = UserDrawLineWidth;
    dialog.NewFigureLineColor = UserDrawObjColor;
    dialog.NewFigureFillColor = UserDrawFillColor;
}

void CMapView::ApplyMapSettings(const CMapSetupSettings& dialog)
{
    ShowCompass = dialog.CompassVisible;
    Compass.SetType(dialog.CompassType);
    Compass.SetPosition(dialog.CompassPosition);
    Compass.SetOffset(dialog.CompassOffsetX, dialog.CompassOffsetY);
    ShowScaleBar = dialog.ScaleBarVisible;
    // One dialog switch sets two opposite properties: without a frame the background is 1 and the
    // border 0, otherwise 0 and 1. FillMapSettings reads the switch back from the background
    // alone, so the two must change together.
    ScaleBar.SetBackground(dialog.WithoutFrame ? 1 : 0);
    ScaleBar.SetBorderVisible(dialog.WithoutFrame ? 0 : 1);
    ScaleBar.SetBarUnit(dialog.ScaleBarUnit);
    ScaleBar.SetPosition(dialog.ScaleBarPosition);
    ScaleBar.SetOffset(dialog.ScaleBarOffsetX, dialog.ScaleBarOffsetY);
    // The back buffer is cleared only for a new colour, since its empty areas still hold the old
    // one.
    if (dialog.BackgroundColor != BKGroundColor) {
        BKGroundColor = dialog.BackgroundColor;
        ClearBackBuffer();
    }
    SelObjLineColor = dialog.SelectionLineColor;
    SelObjBrushColor = dialog.SelectionFillColor;
    UserDrawLineWidth = dialog.NewFigureLineWidth;
    UserDrawObjColor = dialog.NewFigureLineColor;
    UserDrawFillColor = dialog.NewFigureFillColor;
    RedrawAll = 1;
    Invalidate();
}

void CMapView::OnMapSettings()
{
    CMapSetupSettings dialog;
    FillMapSettings(dialog);
    if (dialog.DoModal() != IDOK)
        return;
    ApplyMapSettings(dialog);
}

void CMapView::OnProjectionInfo()
{
    if (ProjModel == -1)
        platform::MessageBox(QString::fromUtf8("投影情報がありません。"), {}, MB_OK);
    CProjInfoDlg dialog(this);
    dialog.EPSG = EPSG;
    dialog.CrsName = ProjName;
    dialog.Proj4 = Proj4;
    dialog.DoModal();
}

void CMapView::ApplyScale(double s)
{
    if (s < 1.0) {
        platform::MessageBox(QString::fromUtf8("最小スケール範囲を超えるため、設定中止になります"), {}, MB_OK);
        return;
    }
    // Compared in whole metres after truncation: at a scale of 250.2 a request for 250.9 changes
    // nothing, while 251 goes on.
    if (static_cast<long long>(s) == static_cast<long long>(Scale))
        return;
    DeviceContext* dc = GetWindowDC();
    SetOutputDC(dc);
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (defined) {
        // The level scales are built for the current view before the limits are read from them. A
        // scale outside the limits is refused before anything in the view has changed.
        defined->BuildLevelScales(this);
        // Layers without a level-scale table answer -1 or 0: no range to keep.
        if (defined->GetMaxScale() > 0 && (s < defined->GetMinScale() || s > defined->GetMaxScale())) {
            platform::MessageBox(QString::fromUtf8("最大/最小スケール範囲を超えるため、設定中止になります"), {}, MB_OK);
            return;
        }
    }
    SetScale(dc, s);
    // The scale is computed back from the canvas instead of copied from s, so that the level
    // fitted below matches what the view really shows.
    Scale = ComputeScale(dc);
    if (defined) {
        const int level = defined->FitLevelToScale(Scale);
        if (QSlider* slider = m_host ? m_host->LevelSlider() : nullptr)
            slider->setValue(level);
        RedrawAll = 1;
        // While the background layer is visible, the old picture stays until the redraw replaces
        // it; otherwise the buffer is cleared, as in the branch without such a layer.
        if (defined->View != 1)
            ClearBackBuffer();
    } else {
        RedrawAll = 1;
        ClearBackBuffer();
    }
    Invalidate();
}

void CMapView::OnSetScale()
{
    CCScaleSetDlg dialog(this);
    dialog.SetScale(Scale);
    if (dialog.DoModal() != IDOK)
        return;
    ApplyScale(dialog.GetScale());
}
