// Layers the legend creates: the defined layer by catalogue index and file
// layers by the extension of their data file.
#include "viewer/legend/legend_view.h"

#include "platform/desktop/message_box.h"

#include "viewer/canvas/draw_ctrl.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layers/defined_layer_catalog.h"
#include "viewer/legend/legend_host.h"
#include "viewer/panes/prog_status_bar.h"

#include <QAbstractButton>
#include <QSlider>

namespace {

// The file name without folder and extension ("dir/roads.v2.shp" -> "roads.v2").
std::string FileTitle(const std::string& path)
{
    // Both separators are searched whatever the platform, so "C:\maps\roads.shp" and
    // "maps/roads.shp" both give "roads".
    const std::size_t separator = path.find_last_of("/\\");
    std::string name = separator == std::string::npos ? path : path.substr(separator + 1);
    // The dot is looked for only after the folder is cut off, so "v1.2/roads" stays "roads"
    // instead of losing everything after "v1".
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

} // namespace

// The layers made in this file all come through here, so a factory set on the legend replaces the
// global one for defined layers and file layers alike.
const LayerFactory& CLegendView::Factory() const
{
    return m_factory ? *m_factory : LayerFactory::Global();
}

std::unique_ptr<CImageObj> CLegendView::CreateDefinedLayer(int index, int level) const
{
    return Factory().CreateDefinedLayer(index, level);
}

bool CLegendView::HasDefinedLayerClass(int index) const
{
    return Factory().HasDefinedLayer(index);
}

int CLegendView::DefinedLayerIndexOf(const std::string& name)
{
    // The leading :: is needed: without it the name would find this static member and call itself
    // without end.
    return ::DefinedLayerIndexOf(name);
}

int CLegendView::DefinedLayerInitialLevel(int index)
{
    return ::DefinedLayerInitialLevel(index);
}

// Returns a pointer the legend owns, or null when the path gives no code, the factory has no class
// for it, or the file does not open. In the last two cases nothing has been added to the legend.
CBaseObj* CLegendView::CreateLayerFromFile(const std::string& path)
{
    const int code = FileLayerCodeFor(path, [this](const PointLineQuestion& question) {
        return m_host ? m_host->ChoosePointOrLine(question) : 0;
    });
    if (code == 0)
        return nullptr;
    std::unique_ptr<CBaseObj> layer = Factory().CreateFileLayer(code);
    if (!layer)
        return nullptr;
    // The layer is still held by the local unique_ptr, so returning here deletes it. The user is
    // told only when the layer left a text; otherwise null is the only sign.
    if (!layer->Open(path)) {
        if (!layer->OpenFailureText.empty())
            platform::AfxMessageBox(QString::fromStdString(layer->OpenFailureText));
        return nullptr;
    }
    layer->LayerAlias = FileTitle(path);
    FitScaleLimitsToMap(*layer);
    // Taken before the move, which leaves the unique_ptr empty.
    CBaseObj* created = layer.get();
    InsertLayerItem(std::move(layer));
    return created;
}

void CLegendView::FitScaleLimitsToMap(CBaseObj& layer) const
{
    const CDrawCtrl* view = m_host ? m_host->MapView() : nullptr;
    // Only a map whose ProjModel is -1 changes the limits; under another model, or without a view,
    // the layer keeps its own.
    if (!view || view->ProjModel != -1)
        return;
    if (auto* image = dynamic_cast<CImageObj*>(&layer)) {
        image->MinScale = 0.01;
        image->MinObjectSize = 0.01;
    } else {
        layer.MinScale = 0.0;
    }
}

// Attaches the layer to the view (which takes the layer's coordinate system)
// and shows the layer's cell under the point at the reference resolution,
// centred on the point.
void CLegendView::FitViewToLayerCell(CImageObj* layer, double lon, double lat)
{
    CDrawCtrl* view = m_host ? m_host->MapView() : nullptr;
    if (!view)
        return;
    // Must come before the conversion below, which reads the view's Proj4 after the layer's
    // coordinate system has been taken over.
    layer->AttachView(view);
    double x = lon;
    double y = lat;
    view->LonLatToProj(view->Proj4.c_str(), &x, &y);
    const std::string key = layer->GetMeshKeyAt(x, y);
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
    layer->GetMeshBounds(key, &left, &top, &right, &bottom);
    // The device rectangle is read and passed back unchanged, so only the world bounds move to the
    // cell. Centring comes last, so that the point and not the middle of the cell ends up in the
    // centre.
    int deviceLeft = 0, deviceTop = 0, deviceRight = 0, deviceBottom = 0;
    view->GetDeviceRect(&deviceLeft, &deviceTop, &deviceRight, &deviceBottom);
    view->SetDeviceRectKeepScale(deviceLeft, deviceTop, deviceRight, deviceBottom, left, top, right, bottom);
    view->SetWorldCenter(x, y);
}

void CLegendView::BuildLevelScales(CImageObj* layer)
{
    CDrawCtrl* view = m_host ? m_host->MapView() : nullptr;
    if (!view)
        return;
    view->ZoomAtCenter(1.0);
    view->SetOutputDC(view->GetWindowDC());
    layer->BuildLevelScales(view);
}

void CLegendView::ApplyLevelSlider(CImageObj* layer)
{
    QSlider* slider = m_host ? m_host->LevelSlider() : nullptr;
    if (!slider)
        return;
    slider->setEnabled(true);
    // QSlider clamps its value to its range. Moving to 1 first leaves no larger old value to be
    // cut when the range shrinks, and the real level waits for the new range: level 5 set under an
    // old range of 1 to 3 would end up as 3.
    slider->setValue(1);
    slider->setRange(1, layer->GetLevelCount());
    slider->setValue(layer->GetLevel());
    slider->repaint();
}

void CLegendView::ShowDefinedLayerName(CImageObj* layer, bool onButton)
{
    if (!m_host)
        return;
    const QString name = QString::fromStdString(layer->Name);
    // The name goes to the button or to the bar's title, not to both; a missing button does not
    // fall back to the title. The status pane is set in either case.
    if (onButton) {
        if (QAbstractButton* button = m_host->DefinedLayerButton())
            button->setText(name);
    } else if (QWidget* bar = m_host->DialogBar()) {
        bar->setWindowTitle(name);
    }
    if (CProgStatusBar* status = m_host->StatusBar())
        status->SetPaneText(status->CommandToIndex(ID_INDICATOR_DEFINED_LAYER), name);
}

BOOL CLegendView::SetDefinedLayer(int index, double x, double y)
{
    // Level 1, not the catalogue's initial level: a first background starts
    // at its coarsest level.
    std::unique_ptr<CImageObj> created = CreateDefinedLayer(index, 1);
    if (!created)
        return FALSE;
    CImageObj* layer = created.get();
    // 0, 0 stands for "no position given" and is replaced by the layer's own centre, so that exact
    // point cannot be asked for.
    if (x == 0 && y == 0) {
        x = layer->CentreX;
        y = layer->CentreY;
    }
    FitViewToLayerCell(layer, x, y);
    // ReplaceDefinedLayer finds the background by this kind.
    layer->LayerKind = 99;
    layer->LayerAlias = layer->Name;
    InsertLayerAtBottom(std::move(created));
    BuildLevelScales(layer);
    ApplyLevelSlider(layer);
    m_defined = layer;
    ShowDefinedLayerName(layer, false);
    return TRUE;
}

void CLegendView::ReplaceDefinedLayer(int index)
{
    double lat = 0.0;
    double lon = 0.0;
    // Read before the new layer is attached, because attaching changes the view's coordinate
    // system. This call takes latitude first, while FitViewToLayerCell takes longitude first.
    if (CDrawCtrl* view = m_host ? m_host->MapView() : nullptr)
        view->GetCenterLonLat(&lat, &lon);
    // Created before the old background is touched, so a failure leaves the map as it was.
    std::unique_ptr<CImageObj> created = CreateDefinedLayer(index, DefinedLayerInitialLevel(index));
    if (!created)
        return;
    CImageObj* layer = created.get();

    QTreeWidgetItem* old = nullptr;
    // Backgrounds are inserted at the bottom, so the scan starts at the last row and stops at the
    // first layer of kind 99.
    for (int i = topLevelItemCount() - 1; i >= 0 && !old; --i) {
        const CBaseObj* candidate = LayerOf(topLevelItem(i));
        if (candidate && candidate->LayerKind == 99)
            old = topLevelItem(i);
    }
    FitViewToLayerCell(layer, lon, lat);
    layer->LayerKind = 99;
    if (old) {
        m_current = old;
        DeleteLayerItem(old);
    }
    layer->LayerAlias = layer->Name;
    InsertLayerAtBottom(std::move(created));
    m_defined = layer;
    BuildLevelScales(layer);
    ApplyLevelSlider(layer);
    ShowDefinedLayerName(layer, true);
}
