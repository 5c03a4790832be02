/*
 * Reads the tracks of a GPX file as lines, draws them in the chosen pen style and writes them
 * back, and supplies the opening, placing, info list, table and saving steps that the GPX point
 * layers use too. Parsing gives one part per track segment, whose points keep longitude and
 * latitude beside world x and y. The world positions belong to one map coordinate system and are
 * derived again when the view's system changes. Draw checks the extent, sets up target and pens
 * and runs a style pass, which draws part by part through DrawEachLine. Saving chooses the target,
 * fills elevations, then builds and writes the document. The dialogs, elevation source and view
 * source are replaceable function objects shared by the whole program.
 */
#include "viewer/gps/gpx/gpx_polyline.h"

#include "platform/desktop/button_ids.h"
#include "platform/system/number_text.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "geodata/elevation.h"
#include "geodata/elevation_settings.h"
#include "viewer/dialogs/msg_select_dlg.h"
#include "viewer/gps/gpx/gpx_time.h"
#include "viewer/layer/attribute_table_view.h"
#include "viewer/panes/prog_status_bar.h"
#include "viewer/tiles/china_offsets.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPolygon>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace {

// SaveGpxLayer reads the result as 1 for writing over the file and 2 for a new name; every other
// value gives up the save.
int DefaultChoice(const GpxSaveQuestion& question)
{
    CCMsgSelectDlg dialog(QApplication::activeWindow());
    dialog.Caption = question.title;
    dialog.Prompt = question.prompt;
    dialog.Button1Text = "上書保存";
    dialog.Button2Text = "名前変更保存";
    dialog.Button3Text = "キャンセル";
    dialog.DoModal();
    return dialog.Result;
}

// An empty string means the user gave up, and SaveGpxLayer then stops without a failure text. The
// default suffix completes a name typed without one: walk becomes walk.gpx.
std::string DefaultNewPath()
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("gpx"));
    dialog.setNameFilters({QStringLiteral("GPX(*.gpx)"), QStringLiteral("全て(*.*)")});
    dialog.selectFile(QStringLiteral("*.gpx"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first().toStdString();
}

// A static inside the function is built at the first call, so the setting is ready even for code
// that runs during program start. LookupFactory and ViewSource work the same way.
GpxSaveChooser& SaveChooser()
{
    static GpxSaveChooser chooser{DefaultChoice, DefaultNewPath};
    return chooser;
}

// Takes the first map view found below any top-level window. The result is nullptr when there is
// none, which GpxMapPosition and GpsPlacing both allow for.
CDrawCtrl* MainWindowView()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = widget->findChild<CMapView*>())
            return view;
    return nullptr;
}

// The lookup shares ownership of the elevation object, which therefore lives until the last copy
// of the lookup is gone.
ElevationLookup DefaultLookup()
{
    auto elevation = std::make_shared<const CElevation>();
    return [elevation](double lon, double lat) { return elevation->GetElevation(lon, lat); };
}

ElevationLookupFactory& LookupFactory()
{
    static ElevationLookupFactory factory = DefaultLookup;
    return factory;
}

GpsViewSource& ViewSource()
{
    static GpsViewSource source = MainWindowView;
    return source;
}

// The status pane and progress bar of the fill; Esc pressed meanwhile asks
// to stop.
class FillProgress : public QObject {
public:
    explicit FillProgress(CDrawCtrl* view)
    {
        // A map view has a text pane as well as a bar, other views only the bar. With no view both
        // pointers stay null and Show does nothing.
        auto* mapView = dynamic_cast<CMapView*>(view);
        if (mapView) {
            m_pane = mapView->ProgStatusBar;
            m_bar = mapView->ProgressBar;
        } else if (view) {
            m_bar = view->ProgressBar;
        }
        // A filter on the application object sees events before the widgets they are meant for,
        // which lets it hold back input for all windows at once.
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
        Show(QString(), 0);
    }
    ~FillProgress() override
    {
        // Clears the text and the bar on every way out of the fill, including a cancelled one.
        Show(QString(), 0);
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }
    void Show(const QString& text, int percent)
    {
        if (m_pane)
            m_pane->SetPaneText(0, text);
        if (m_bar)
            m_bar->setValue(percent);
    }
    bool Cancelled()
    {
        // The fill runs in one long loop, so events have to be handled here: otherwise Esc would
        // not arrive and the bar would not repaint. Socket events wait until the normal event loop
        // runs again.
        QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
        return m_cancelled;
    }

protected:
    // While the fill runs, user input only reaches it: Esc stops it, all
    // else is dropped so that no command can change the layer meanwhile.
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returning true swallows the event and false passes it on. Painting and timers fall under
        // the default, so the window keeps repainting.
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
                m_cancelled = true;
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        // Closing is held back too, since it could destroy the view whose pane and bar are still
        // in use.
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

private:
    CProgStatusBar* m_pane = nullptr;
    QProgressBar* m_bar = nullptr;
    bool m_cancelled = false;
};

QString Qs(const std::string& text)
{
    return QString::fromStdString(text);
}

void AddRow(QTreeWidget* list, const QStringList& cells)
{
    // The list given as parent owns the item and deletes it, so the pointer need not be kept.
    auto* item = new QTreeWidgetItem(list, cells);
    for (int c = 0; c < cells.size(); ++c)
        item->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
}

QString Fixed(const char* format, double value)
{
    return QString::asprintf(format, value);
}

} // namespace

// Returns the chooser in use before, so a caller can put it back. If either function is missing
// the pair is replaced by the defaults, so SaveGpxLayer can call both without testing them.
GpxSaveChooser SetGpxSaveChooser(GpxSaveChooser chooser)
{
    GpxSaveChooser previous = SaveChooser();
    SaveChooser() = chooser.choose && chooser.newPath ? std::move(chooser) : GpxSaveChooser{DefaultChoice, DefaultNewPath};
    return previous;
}

const GpxSaveChooser& GetGpxSaveChooser()
{
    return SaveChooser();
}

// An empty factory brings back the default one. The factory is called for each fill that needs a
// lookup, so a change takes effect from the next fill on.
ElevationLookupFactory SetGpsElevationLookup(ElevationLookupFactory factory)
{
    ElevationLookupFactory previous = LookupFactory();
    LookupFactory() = factory ? std::move(factory) : ElevationLookupFactory(DefaultLookup);
    return previous;
}

GpsViewSource SetGpsViewSource(GpsViewSource source)
{
    GpsViewSource previous = ViewSource();
    ViewSource() = source ? std::move(source) : GpsViewSource(MainWindowView);
    return previous;
}

CDrawCtrl* GpsApplicationView()
{
    // Asks the source at each call instead of keeping a view, so a window opened or closed in
    // between is taken into account.
    return ViewSource()();
}

CGpxPolyline::CGpxPolyline()
{
    // GpxTypeText turns this number into the type name in the info list, and WriteXml stores it as
    // Index.
    Index = 152;
    LayerKind = 152;
    LegendImage = 0;
    Name = "GPX Polyline";
    FileName.clear();
    SavePath.clear();
    Style.StyleID = 0;
    SetPen(0, 3, RGB(255, 0, 0), RGB(255, 255, 0), 0);
    SetBrush(LOGBRUSH{1, 0, 0});
    SetBrushBackground(1, RGB(255, 255, 255));
}

CGpxPolyline::~CGpxPolyline() = default;

// After a failed read Parts is empty, so the counts and the distance become 0. An empty path
// returns earlier and leaves the parts of the previous file in place.
BOOL CGpxPolyline::Open(const std::string& path)
{
    FileName = path;
    OpenFailureText.clear();
    if (path.empty())
        return FALSE;
    const BOOL read = ReadGpx(path);
    Recount();
    Distance = PartsDistance();
    return read;
}

// Parts without points count as groups too: parts of 3, 0 and 5 points give a GroupCount of 3 and
// a DataCount of 8.
void CGpxPolyline::Recount()
{
    FieldCount = 1;
    GroupCount = static_cast<int>(Parts.size());
    DataCount = 0;
    for (const TrackPart& part : Parts)
        DataCount += static_cast<int>(part.points.size());
}

// There are three outcomes. A file that is not GPX gives TRUE with ReadAsGpx false, so the layer
// opens empty and SaveGpxLayer will not write over that file. An unreadable file gives FALSE and a
// text in failureText, which must not be null. A GPX file sets ReadAsGpx and moves the source out
// of data into SourceDocument, so callers must not use data->source afterwards.
BOOL GpxLayerFile::OpenGpxFile(const std::string& path, GpxFileData* data, std::string* failureText)
{
    ReadAsGpx = false;
    SourceDocument.clear();
    const GpxReadStatus status = ReadGpxFile(path, data);
    if (status == GpxReadStatus::NotGpx)
        return TRUE;
    if (status == GpxReadStatus::Unreadable) {
        *failureText = "「" + path + "」が読めません。";
        return FALSE;
    }
    ReadAsGpx = true;
    SourceDocument = std::move(data->source);
    return TRUE;
}

// Each track segment becomes a part, even an empty one, and carries the index of its track so that
// ToFileData can put it back there. Waypoints are not turned into parts.
BOOL CGpxPolyline::ReadGpx(const std::string& path)
{
    Parts.clear();
    TrackNames.clear();
    GpxFileData data;
    if (!OpenGpxFile(path, &data, &OpenFailureText))
        return FALSE;
    if (!ReadAsGpx)
        return TRUE;
    CDrawCtrl* view = GpsApplicationView();
    AttachedView = view;
    DataBounds lonLat;
    bool first = true;
    for (const GpxFileTrack& track : data.tracks) {
        // Taken before the name is added, so it is the index that name is about to get.
        const int trackIndex = static_cast<int>(TrackNames.size());
        TrackNames.push_back(track.name);
        for (const std::vector<GpxFilePoint>& segment : track.segments) {
            TrackPart part;
            part.track = trackIndex;
            for (const GpxFilePoint& filePoint : segment) {
                GpxTrackPoint point;
                point.lat = filePoint.lat;
                point.lon = filePoint.lon;
                point.ele = filePoint.ele;
                point.fileTime = filePoint.time;
                point.source = filePoint.source;
                // The display text is separate from fileTime, which keeps the file's own wording
                // for saving.
                point.time = filePoint.time.empty() ? kNoTimeText : GpxTimeToLocalText(filePoint.time);
                // The first point of the whole file, not of each segment, starts the box; all
                // later ones widen it.
                if (first) {
                    lonLat = DataBounds{point.lon, point.lat, point.lon, point.lat};
                    first = false;
                } else {
                    lonLat.Include(point.lon, point.lat);
                }
                if (!std::isnan(point.ele)) {
                    EleLow = std::min(EleLow, point.ele);
                    EleHigh = std::max(EleHigh, point.ele);
                }
                part.points.push_back(std::move(point));
            }
            Parts.push_back(std::move(part));
        }
    }
    // A file without points keeps the extent the layer had.
    if (!first) {
        LonLeft = lonLat.left;
        LonRight = lonLat.right;
        LatTop = lonLat.top;
        LatBottom = lonLat.bottom;
    }
    // Needs the finished parts. If no view exists yet, the points get plain longitude and
    // latitude, and FollowView places them properly once a view is given.
    PlaceParts(view);
    return TRUE;
}

// Works out x and y from longitude and latitude each time, so repeated placing does not add up
// rounding errors. The first point restarts Bounds; when no part has a point, Bounds stays
// unchanged.
void CGpxPolyline::PlaceParts(CDrawCtrl* view)
{
    Placing.Take(view);
    bool first = true;
    for (TrackPart& part : Parts) {
        for (GpxTrackPoint& point : part.points) {
            GpxMapPosition(view, point.lat, point.lon, &point.x, &point.y);
            if (first) {
                Bounds = DataBounds{point.x, point.y, point.x, point.y};
                first = false;
            } else {
                Bounds.Include(point.x, point.y);
            }
        }
        // A part takes the box of everything placed so far.
        part.SetBox(Bounds);
    }
}

void CGpxPolyline::FollowView(CDrawCtrl* view)
{
    if (Placing.Outdated(view))
        PlaceParts(view);
}

// Gaps between parts are not counted: parts A-B and C-D add up to AB + CD without BC. This differs
// from GpxPointSet::PathDistance, which joins all its points in one line.
double CGpxPolyline::PartsDistance() const
{
    double total = 0.0;
    for (const TrackPart& part : Parts) {
        for (std::size_t i = 1; i < part.points.size(); ++i) {
            double d = 0.0;
            GeoDistance(part.points[i - 1].lat, part.points[i - 1].lon, part.points[i].lat, part.points[i].lon, &d);
            total += d;
        }
    }
    return total;
}

int CGpxPolyline::GetVertexCount(int part)
{
    return ValidPart(part) ? static_cast<int>(Parts[static_cast<std::size_t>(part)].points.size()) : 0;
}

// --- Drawing ---------------------------------------------------------------

int CGpsTrackLayer::Draw(CDrawCtrl* view)
{
    if (!view)
        return 0;
    // Comes before the tests below because placing the parts again changes Bounds.
    FollowView(view);
    if (!HasTrackPoints())
        return 0;
    double left = 0, top = 0, right = 0, bottom = 0;
    view->GetWorldRect(&left, &top, &right, &bottom);
    // The comparisons are strict, so a layer that just touches the edge of the view is still
    // drawn.
    if (left > Bounds.right || Bounds.left > right || bottom > Bounds.top || Bounds.bottom > top)
        return 0;
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    view->WorldToDevice(Bounds.left, Bounds.top, &x1, &y1);
    view->WorldToDevice(Bounds.right, Bounds.bottom, &x2, &y2);
    // Left out only when both sides are too small, so a long flat track stays visible: with a
    // limit of 3, an extent of 200 by 1 pixels is drawn and one of 2 by 1 is not. The subtraction
    // uses 64 bits because far-off device coordinates could overflow an int.
    if (std::abs(static_cast<long long>(x2) - x1) < MinObjectSize
        && std::abs(static_cast<long long>(y2) - y1) < MinObjectSize)
        return 0;
    AttachedView = view;
    // The target and the pens must exist before the style pass, which uses both, and the pens are
    // deleted only after it. The buffer is copied to the window only when not printing.
    const bool printing = SetDrawTarget(view);
    CreateStylePens();
    RunStylePass();
    if (!printing)
        view->BlitBuffer();
    DeleteStylePens();
    return 1;
}

std::vector<POINT> CGpxPolyline::DevicePoints(CDrawCtrl* view, const TrackPart& part) const
{
    // The points start as zeros, so without a view the caller still gets the right number of
    // entries, all at 0, 0.
    std::vector<POINT> points(part.points.size());
    if (!view)
        return points;
    for (std::size_t i = 0; i < part.points.size(); ++i)
        view->WorldToDevice(part.points[i].x, part.points[i].y, &points[i].x, &points[i].y);
    return points;
}

// Parts with fewer than two points make no line and are skipped, so an entry's place differs from
// its part number. For parts of 1, 4 and 6 points the result has two entries, with partIndex 1 and
// 2.
std::vector<CShpPolyline::DevicePart> CGpxPolyline::TrackLinesOnDevice() const
{
    std::vector<DevicePart> parts;
    for (std::size_t k = 0; k < Parts.size(); ++k) {
        const TrackPart& track = Parts[k];
        if (track.points.size() < 2)
            continue;
        DevicePart part;
        part.partIndex = static_cast<int>(k);
        part.points = DevicePoints(TargetView, track);
        // Compares exact world positions, not pixels, so ends that merely fall on the same pixel
        // at a small scale do not close the line.
        part.closed = track.points.front().x == track.points.back().x && track.points.front().y == track.points.back().y;
        parts.push_back(std::move(part));
    }
    return parts;
}

namespace {

QPolygon ToPolygon(const std::vector<POINT>& points)
{
    QPolygon polygon(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        polygon.setPoint(static_cast<int>(i), points[i].x, points[i].y);
    return polygon;
}

void Polyline(QPainter* painter, const StylePen& pen, const std::vector<POINT>& points)
{
    // Pen and brush are set at every call, so strokes drawn one after another do not depend on
    // what was set before.
    painter->setPen(ToQPen(pen));
    painter->setBrush(Qt::NoBrush);
    painter->drawPolyline(ToPolygon(points));
}

QPainter* PainterOf(DeviceContext* dc)
{
    return dc ? dc->Painter() : nullptr;
}

} // namespace

// Calls drawLine once per part, so all strokes of one line are finished before the next begins,
// and where two tracks cross the later one lies wholly on top. Saving and restoring the painter
// keeps the pens and brushes set here from affecting later drawing. The result is 1 even when no
// part is long enough to draw.
int CGpsTrackLayer::DrawEachLine(const std::function<void(QPainter*, const DevicePart&)>& drawLine)
{
    QPainter* painter = PainterOf(OutputDC);
    if (!painter || !TargetView)
        return 0;
    painter->save();
    for (const DevicePart& part : TrackLinesOnDevice())
        drawLine(painter, part);
    painter->restore();
    return 1;
}

int CGpsTrackLayer::DrawPlainLines()
{
    return DrawEachLine(
        [this](QPainter* painter, const DevicePart& part) { Polyline(painter, Pens.first, part.points); });
}

// The second pen runs over the first along the same points, so the first shows only where it is
// wider or the second leaves gaps.
int CGpsTrackLayer::DrawDashedCoreLines()
{
    return DrawEachLine([this](QPainter* painter, const DevicePart& part) {
        Polyline(painter, Pens.first, part.points);
        Polyline(painter, Pens.second, part.points);
    });
}

// The strokes are the same as for the dashed core, so only the pens can make the two styles look
// different.
int CGpsTrackLayer::DrawTwoPenLines()
{
    return DrawDashedCoreLines();
}

// The pens are laid over each other in the order first, second, third, so swapping the calls would
// hide the narrower ones.
int CGpsTrackLayer::DrawThreePenLines()
{
    return DrawEachLine([this](QPainter* painter, const DevicePart& part) {
        Polyline(painter, Pens.first, part.points);
        Polyline(painter, Pens.second, part.points);
        Polyline(painter, Pens.third, part.points);
    });
}

int CGpsTrackLayer::DrawDecoratedLines()
{
    const int style = Style.StyleID;
    return DrawEachLine([this, style](QPainter* painter, const DevicePart& part) {
        // A decoration belongs to the segment between two neighbouring points, so a part of n
        // points gets n - 1 calls.
        for (std::size_t i = 1; i < part.points.size(); ++i)
            DrawSegmentDecoration(OutputDC, style, part.points[i - 1], part.points[i]);
        // Style 14 consists of its decoration alone; for the others the line goes on top, so the
        // decoration does not interrupt it.
        if (style != 14)
            Polyline(painter, Pens.first, part.points);
    });
}

int CGpsTrackLayer::DrawArrowLines()
{
    return DrawEachLine([this](QPainter* painter, const DevicePart& part) {
        const int m = ArrowSegmentStart(static_cast<int>(part.points.size()), Style.PenOption);
        // The arrows need a point on either side, so m must not be the last one: with 5 points, 0
        // to 3 are usable. For any other value the line is drawn without arrows.
        if (m >= 0 && m + 1 < static_cast<int>(part.points.size()))
            DrawSegmentArrows(OutputDC, part.points[m].x, part.points[m].y, part.points[m + 1].x,
                              part.points[m + 1].y, Style.PenOption);
        Polyline(painter, Pens.first, part.points);
    });
}

int CGpsTrackLayer::DrawOffsetLines()
{
    return DrawEachLine([this](QPainter* painter, const DevicePart& part) {
        painter->setPen(ToQPen(Pens.first));
        // Without a brush the band is only outlined.
        painter->setBrush(Pens.brush ? QBrush(ColorFromRef(*Pens.brush)) : QBrush(Qt::NoBrush));
        DrawOffsetBand(painter, part, static_cast<int>(part.points.size()));
    });
}

// The band is drawn before the line so that its fill does not cover it. The second pen outlines
// the band and the first draws the line, while DrawOffsetLines uses the first pen for the band and
// draws no line.
int CGpsTrackLayer::DrawFilledDoubleLines()
{
    return DrawEachLine([this](QPainter* painter, const DevicePart& part) {
        painter->setPen(ToQPen(Pens.second));
        painter->setBrush(Pens.brush ? QBrush(ColorFromRef(*Pens.brush)) : QBrush(Qt::NoBrush));
        DrawOffsetBand(painter, part, static_cast<int>(part.points.size()));
        Polyline(painter, Pens.first, part.points);
    });
}

// --- File facts and table --------------------------------------------------

void BeginGpxInfoList(QTreeWidget* list, QDialog* owner, const std::string& path)
{
    // The title is set even when there is no list to fill.
    if (owner)
        owner->setWindowTitle(Qs(path));
    if (!list)
        return;
    list->clear();
    list->setRootIsDecorated(false);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The numbered rows added later have five cells to match; the heading row has one and leaves
    // the rest blank.
    list->setColumnCount(5);
    list->setHeaderLabels({"No", "名前", "項目", "値", "値名"});
    const int widths[5] = {60, 80, 100, 90, 120};
    for (int c = 0; c < 5; ++c)
        list->setColumnWidth(c, widths[c]);
}

void AddGpxInfoRow(QTreeWidget* list, const QStringList& cells)
{
    if (list)
        AddRow(list, cells);
}

// Has to follow the last row, since it fits the columns to what they hold and replaces the widths
// set at the beginning.
void EndGpxInfoList(QTreeWidget* list)
{
    if (!list)
        return;
    for (int c = 0; c < 5; ++c)
        list->resizeColumnToContents(c);
}

// An unknown number gives a single blank, not an empty text.
QString GpxTypeText(int index)
{
    return index == 152 ? "GPX POLYLINE" : index == 151 ? "GPX POINT" : index == 157 ? "GPX TEXT" : " ";
}

void FillPointFileInfoList(QTreeWidget* list, QDialog* owner, const std::string& path, const PointFileFacts& facts)
{
    BeginGpxInfoList(list, owner, path);
    if (!list)
        return;
    AddRow(list, {facts.heading});
    AddRow(list, {"1", "拡張子", "Extension", facts.extension, ""});
    AddRow(list, {"2", "ファイルタイプ", "Type", QString::number(facts.type), facts.typeText});
    AddRow(list, {"3", "フィルド数", "Field Count", QString::number(facts.fieldCount), ""});
    AddRow(list, {"4", "データ数", "Data Count", QString::number(facts.dataCount), ""});
    AddRow(list, {"5", "左端", "Left", Fixed("%f", facts.lonLeft), ""});
    AddRow(list, {"6", "右端", "Right", Fixed("%f", facts.lonRight), ""});
    AddRow(list, {"7", "上端", "Top", Fixed("%f", facts.latTop), ""});
    AddRow(list, {"8", "下端", "Bottom", Fixed("%f", facts.latBottom), ""});
    // The width of 4 pads short values with a blank: 7 becomes " 7.0", while 1234.56 becomes
    // "1234.6".
    AddRow(list, {"9", "最小標高 m", "Low Ele m", Fixed("%4.1f", facts.eleLow), ""});
    AddRow(list, {"10", "最大標高 m", "High Ele m", Fixed("%4.1f", facts.eleHigh), ""});
    AddRow(list, {"11", "距離 m", "Distance m", Fixed("%4.1f", facts.distance), ""});
    EndGpxInfoList(list);
}

// Has a group count that the point layers' list lacks, so the numbers from the data count on are
// one higher: the distance is row 12 here and row 11 there.
BOOL CGpxPolyline::FillInfoList(QTreeWidget* list, QDialog* owner)
{
    BeginGpxInfoList(list, owner, FileName);
    if (!list)
        return TRUE;
    AddRow(list, {"GPX File:"});
    AddRow(list, {"1", "拡張子", "Extension", "gpx", ""});
    AddRow(list, {"2", "ファイルタイプ", "Type", QString::number(Index), GpxTypeText(Index)});
    AddRow(list, {"3", "フィルド数", "Field Count", QString::number(FieldCount), ""});
    AddRow(list, {"4", "データ組数", "Group Count", QString::number(GroupCount), ""});
    AddRow(list, {"5", "データ個数", "Data Count", QString::number(DataCount), ""});
    AddRow(list, {"6", "左端", "Left", Fixed("%f", LonLeft), ""});
    AddRow(list, {"7", "右端", "Right", Fixed("%f", LonRight), ""});
    AddRow(list, {"8", "上端", "Top", Fixed("%f", LatTop), ""});
    AddRow(list, {"9", "下端", "Bottom", Fixed("%f", LatBottom), ""});
    AddRow(list, {"10", "最小標高 m", "Low Ele m", Fixed("%4.1f", EleLow), ""});
    AddRow(list, {"11", "最大標高 m", "High Ele m", Fixed("%4.1f", EleHigh), ""});
    AddRow(list, {"12", "距離 m", "Distance m", Fixed("%4.1f", Distance), ""});
    EndGpxInfoList(list);
    return TRUE;
}

// Sets up only the frame of the table: size, title, font and widths. In virtual mode the cell
// texts are supplied through GetAttributeText, so firstRow is used for nothing but measuring.
BOOL LoadGpxAttributeGrid(AttributeTableView* view, const std::string& alias, const std::string& path,
                          const std::vector<std::string>& headers, int rows,
                          const std::vector<std::string>& firstRow)
{
    if (!view || !view->HasGrid() || path.empty())
        return FALSE;
    AttributeTableView& table = *view;
    const int columns = static_cast<int>(headers.size());
    table.ClearTable();
    table.SetTitle(table.TitleChoice() == 1 ? alias : path.substr(0, 255));
    table.SetVirtualMode(TRUE);
    table.SetEditable(FALSE);
    // One extra row for the headings: 20 records give 21 rows, the first of them fixed.
    table.SetRowCount(rows + 1);
    table.SetColumnCount(columns);
    table.SetFixedRowCount(1);
    table.SetFixedColumnCount(1);
    table.SetGridFont(table.TableFont());
    std::vector<int> stored;
    // Empty entries are dropped and text that is no number counts as 0, so "40, 80,,x" gives 40,
    // 80 and 0.
    for (const QString& item : Qs(table.ColumnWidthText()).split(',', Qt::SkipEmptyParts))
        stored.push_back(item.trimmed().toInt());
    const int margin = table.TextWidth("AB");
    for (int c = 0; c < columns; ++c) {
        int width = 0;
        // Stored widths replace measuring altogether, and a column without a stored entry gets
        // width 0. Otherwise the wider of heading and first cell counts, plus the margin: 30 and
        // 52 with a margin of 16 give 68.
        if (!stored.empty()) {
            width = c < static_cast<int>(stored.size()) ? std::max(stored[c], 0) : 0;
        } else {
            width = table.TextWidth(headers[c]);
            if (rows > 0 && c < static_cast<int>(firstRow.size()))
                width = std::max(width, table.TextWidth(firstRow[c]));
            width += margin;
        }
        table.SetColumnWidth(c, width);
    }
    table.Invalidate();
    return TRUE;
}

// The dialog gets pointers to the view's own font and width list but copies of the other settings,
// which are written back one by one after OK. The dialog must therefore finish before either
// object goes away.
BOOL EditGpxTableSettings(AttributeTableView* table, const std::string& alias, const std::string& path,
                          const std::vector<std::string>& headers)
{
    if (!table || !table->HasGrid())
        return FALSE;
    AttributeTableView& view = *table;
    const int columns = static_cast<int>(headers.size());
    std::vector<int>& widths = view.ColumnWidths();
    // Brought to the number of headings and then refilled from the grid, so the dialog starts from
    // the widths now in use.
    widths.resize(columns, 0);
    for (int c = 0; c < columns; ++c)
        widths[c] = view.GetColumnWidth(c);
    TableSettingsDialogData data;
    data.Printer = view.Printer();
    data.Font = &view.TableFont();
    data.PrintHeader = view.PrintHeader();
    data.PrintFooter = view.PrintFooter();
    data.RowHeight = view.RowHeight();
    data.ColumnTitles = headers;
    data.ColumnCount = columns;
    data.ColumnWidths = &widths;
    data.TitleChoice = view.TitleChoice();
    data.StartPageNo = view.StartPageNo();
    if (view.RunSettingsDialog(data) != IDOK)
        return FALSE;
    view.SetGridFont(view.TableFont());
    view.PrintHeader() = data.PrintHeader;
    view.PrintFooter() = data.PrintFooter;
    view.RowHeight() = data.RowHeight;
    view.SetRowHeight(0, data.RowHeight);
    view.SetRowHeight(1, data.RowHeight);
    std::string text;
    // Writes the comma-separated text that LoadGpxAttributeGrid reads later: widths of 40, -5 and
    // 80 become "40,0,80". The second limit covers a width list that has become shorter in the
    // dialog.
    for (int c = 0; c < columns && c < static_cast<int>(widths.size()); ++c) {
        widths[c] = std::max(widths[c], 0);
        view.SetColumnWidth(c, widths[c]);
        text += (c > 0 ? "," : "") + std::to_string(widths[c]);
    }
    view.ColumnWidthText() = text;
    view.TitleChoice() = data.TitleChoice;
    view.StartPageNo() = data.StartPageNo;
    view.SetTitle(data.TitleChoice == 1 ? alias : path);
    view.SetStartPage(data.StartPageNo);
    view.Invalidate();
    return TRUE;
}

BOOL CGpxPolyline::LoadAttributeGrid(AttributeTableView* table)
{
    // Edits change the parts; the table follows them.
    Recount();
    // Both columns show the row number, so "1" is the true text of the first row.
    return LoadGpxAttributeGrid(table, LayerAlias, FileName, {"FID", "LineNo"}, GroupCount, {"1", "1"});
}

void CGpxPolyline::GetAttributeText(GV_DISPINFO* info)
{
    if (!info || info->row < 0 || info->col < 0 || info->col > 1)
        return;
    if (info->row == 0) {
        info->text = info->col == 0 ? "FID" : "LineNo";
        info->format = kHeaderCellFormat;
        return;
    }
    // Rows past the parts (a table not yet reloaded after a deletion) stay empty.
    if (info->row > static_cast<int>(Parts.size())) {
        info->text.clear();
        return;
    }
    // Row 0 is the heading, so the number is already counted from 1 and part k appears in row k +
    // 1.
    info->text = std::to_string(info->row);
    info->format = info->col == 0 ? kRowNumberCellFormat : kValueCellFormat;
}

BOOL CGpxPolyline::EditTableSettings(AttributeTableView* table)
{
    return EditGpxTableSettings(table, LayerAlias, FileName, {"FID", "LineNo"});
}

// --- Work file -------------------------------------------------------------

void CGpxPolyline::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    FileName = ReadXmlText(layer, "FileName");
    FileShortName = ReadXmlText(layer, "FileShortName");
    SavePath = ReadXmlText(layer, "SavePath");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    Style.StyleID = ReadXmlInt(layer, "StyleID");
    Style.PenStyle = ReadXmlInt(layer, "PenStyle");
    Style.PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    Style.PenColor = ReadXmlColor(layer, "PenColor");
    Style.PenBColor = ReadXmlColor(layer, "PenBColor");
    Style.PenOption = ReadXmlInt(layer, "PenOption");
    Style.StyleID = ReadXmlInt(layer, "BrushStyle");
    Style.Brush.lbColor = ReadXmlColor(layer, "BrushColor");
    Style.BrushBKColor = ReadXmlColor(layer, "BrushBKColor");
    Style.BrushBKMode = ReadXmlInt(layer, "BrushBKMode");
}

void CGpxPolyline::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    // Changes the layer's own style, not just the written value, so saving the work file can alter
    // the pen style in use.
    if (Style.PenStyle > 4)
        Style.PenStyle = 0;
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", "GPX Polyline");
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", Index);
    AppendXmlText(layer, "FileName", FileName);
    AppendXmlText(layer, "FileShortName", FileShortName);
    AppendXmlText(layer, "SavePath", SavePath);
    AppendXmlText(layer, "LayerAlias", LayerAlias);
    AppendXmlDecimal(layer, "MinScale", MinScale, 2);
    AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
    AppendXmlInt(layer, "StyleID", Style.StyleID);
    AppendXmlInt(layer, "PenStyle", Style.PenStyle);
    AppendXmlInt(layer, "PenWidth", Style.PenWidth);
    AppendXmlColor(layer, "PenColor", Style.PenColor);
    AppendXmlColor(layer, "PenBColor", Style.PenBColor);
    AppendXmlInt(layer, "PenOption", Style.PenOption);
    AppendXmlInt(layer, "BrushStyle", Style.StyleID);
    AppendXmlColor(layer, "BrushColor", Style.Brush.lbColor);
    AppendXmlColor(layer, "BrushBKColor", Style.BrushBKColor);
    AppendXmlInt(layer, "BrushBKMode", Style.BrushBKMode);
}

// --- Saving ----------------------------------------------------------------

GpxFileData CGpxPolyline::ToFileData() const
{
    GpxFileData data;
    // The track layer holds neither the waypoints nor the points' names.
    data.source = SourceDocument;
    data.ownsWaypoints = false;
    data.ownsNames = false;
    for (const std::string& name : TrackNames)
        data.tracks.push_back(GpxFileTrack{name, {}});
    // Parts need a track to go into, and the clamp below takes 1 from the number of tracks, which
    // would wrap round to a huge value at 0.
    if (data.tracks.empty())
        data.tracks.emplace_back();
    for (const TrackPart& part : Parts) {
        // Negative values are raised to 0 before the cast, as they would otherwise become huge and
        // end up in the last track. With 3 tracks, -1 goes to track 0 and 7 to track 2.
        const std::size_t track = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(part.track, 0)), 0,
                                                          data.tracks.size() - 1);
        // The reference holds while this part is copied, because the next segment is added only in
        // the next round.
        std::vector<GpxFilePoint>& segment = data.tracks[track].segments.emplace_back();
        for (const GpxTrackPoint& point : part.points) {
            GpxFilePoint out;
            out.lat = point.lat;
            out.lon = point.lon;
            out.ele = point.ele;
            out.time = point.fileTime;
            out.source = point.source;
            segment.push_back(std::move(out));
        }
    }
    return data;
}

bool CGpxPolyline::FillElevations(CDrawCtrl* view)
{
    return FillElevations(view, LookupFactory()());
}

bool CGpxPolyline::FillElevations(CDrawCtrl* view, const ElevationLookup& lookup)
{
    // The slots hold addresses inside Parts, so the parts must not change until the fill ends.
    // FillProgress drops user input while events are handled, so that no command edits them
    // meanwhile.
    std::vector<GpxElevationSlot> targets;
    for (TrackPart& part : Parts)
        for (GpxTrackPoint& point : part.points)
            if (NeedsElevation(point.ele, point.moved))
                targets.push_back(GpxElevationSlot{point.lon, point.lat, &point.ele});
    return FillGpxElevations(view, lookup, targets);
}

// Writes each value straight into the point its slot refers to. When Esc stops the fill the result
// is false, and the elevations found up to then stay in the points.
bool FillGpxElevations(CDrawCtrl* view, const ElevationLookup& lookup, const std::vector<GpxElevationSlot>& targets)
{
    FillProgress progress(view);
    const int n = static_cast<int>(targets.size());
    int i = 0;
    for (const GpxElevationSlot& entry : targets) {
        ++i;
        const double found = lookup(entry.lon, entry.lat);
        // No value from any source: the point keeps what it had.
        if (found != kNoElevation && std::isfinite(found))
            *entry.ele = found;
        // The counter is raised before the lookup, so the display runs from 1 to n. The third of 8
        // shows 3 / 8 and 37 percent, the fraction of 37.5 being cut off. Inside the loop n is at
        // least 1, so the division holds.
        progress.Show(QString::asprintf(" %d / %d ", i, n) + QStringLiteral("標高取得中..."),
                      static_cast<int>(i * 100.0 / n));
        // Asked after each point, the last included, so a late Esc still makes the save stop.
        if (progress.Cancelled())
            return false;
    }
    return true;
}

ElevationLookup MakeGpsElevationLookup()
{
    return LookupFactory()();
}

// The shift works on degrees and so must come before the projection, which replaces them with
// world units. Without a view x is the longitude and y the latitude: latitude 35, longitude 139
// gives x 139 and y 35.
void GpxMapPosition(CDrawCtrl* view, double lat, double lon, double* x, double* y)
{
    double shiftedLat = lat;
    double shiftedLon = lon;
    if (view && view->GCJ == 1)
        Wgs84ToGcj02(lat, lon, &shiftedLat, &shiftedLon);
    *x = shiftedLon;
    *y = shiftedLat;
    if (view)
        view->LonLatToWorld(x, y);
}

namespace {

// The parts of a system that decide where a longitude and latitude land.
bool SamePlacing(const MapCoordinateSystem& a, const MapCoordinateSystem& b)
{
    // Any difference, however small, counts as a change and merely causes another placing. A
    // setting that affects positions but is not compared here would leave points at their old
    // places when it changes.
    return a.GCJ == b.GCJ && a.ProjModel == b.ProjModel && a.EPSG == b.EPSG && a.Proj4 == b.Proj4
           && a.ProjZone == b.ProjZone && a.Radius == b.Radius && a.Factor == b.Factor && a.UpPlus == b.UpPlus;
}

} // namespace

// Copies the coordinate system out of the view instead of keeping a pointer, so later changes in
// the view can be noticed. A null view marks the points as not placed, and the next Outdated call
// with a view returns true.
void GpsPlacing::Take(const CDrawCtrl* view)
{
    m_taken = view != nullptr;
    if (view)
        m_system = static_cast<const MapCoordinateSystem&>(*view);
}

// More than a question: when it returns true it has already recorded the new system, so the caller
// must place its points at once, as a second call would return false. Without a view there is
// nothing to place for.
bool GpsPlacing::Outdated(const CDrawCtrl* view)
{
    if (!view || (m_taken && SamePlacing(m_system, *view)))
        return false;
    Take(view);
    return true;
}

void GpxFilePosition(CDrawCtrl* view, double x, double y, double* lat, double* lon)
{
    *lon = x;
    *lat = y;
    if (!view)
        return;
    // Undoes the steps of GpxMapPosition in reverse order: first the projection, then the shift,
    // which needs degrees.
    view->WorldToLonLat(lon, lat);
    if (view->GCJ == 1)
        Gcj02ToWgs84(*lat, *lon, lat, lon);
}

// Asks for the target first, so that giving up costs no elevation lookups. The document comes as a
// function because it may be built only after the fill has changed the points. When the result is
// FALSE with an empty SaveFailureText, the layer was not being edited or the save was cancelled;
// the other failures leave a text.
BOOL SaveGpxLayer(CBaseObj& layer, bool readAsGpx, const std::function<bool()>& fill,
                  const std::function<GpxFileData()>& document)
{
    layer.SaveFailureText.clear();
    if (layer.Editing != 1)
        return FALSE;
    const std::string& fileName = layer.FileName;
    const GpxSaveChooser& chooser = GetGpxSaveChooser();
    const int choice = chooser.choose(GpxSaveQuestion{"編集レイヤー保存の選択", fileName + "の保存"});
    std::string target;
    if (choice == 1) {
        // Only a file that was read as GPX is written over.
        if (!readAsGpx || !HasGpxExtension(fileName)) {
            layer.SaveFailureText =
                "「" + fileName + "」はGPXファイルとして読まれていないため、上書きできません。名前変更保存を選んでください。";
            return FALSE;
        }
        target = fileName;
    } else if (choice == 2) {
        target = chooser.newPath();
        if (target.empty())
            return FALSE;
    } else {
        return FALSE;
    }
    // The fill changes the layer's own points, so the new elevations remain even when the write
    // below fails.
    if (!fill())
        return FALSE;
    if (!WriteGpxFile(target, document())) {
        layer.SaveFailureText = "「" + target + "」に書き込めません。保存先のフォルダーと書き込みの権限を確認ください。";
        return FALSE;
    }
    return TRUE;
}

BOOL CGpxPolyline::SaveGpx(CDrawCtrl* view)
{
    // Both functions run before SaveGpxLayer returns, so capturing by reference is enough.
    return SaveGpxLayer(*this, ReadAsGpx, [&] { return FillElevations(view); }, [&] { return ToFileData(); });
}
