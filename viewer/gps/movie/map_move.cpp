/*
 * Runs the route movie layer and joins its frames into an MP4 file. Open picks a reader by the
 * last three letters of the path and needs at least two points. Settings travel through ReadXml
 * and WriteXml, or through EditSettings, which hands a copy to the dialog and calls ApplySettings
 * after OK. StartMovie runs MovieThreadProc on the layer's one thread; m_running meanwhile refuses
 * a second start and the dialog, and m_stop asks the run to end. The encoder locator and the
 * chosen paths are shared by the whole process.
 */
#include "viewer/gps/movie/map_move.h"

#include "platform/desktop/message_box.h"
#include "platform/system/folders.h"
#include "platform/system/hidden_process.h"
#include "viewer/canvas/device_context.h"
#include "viewer/gps/gpx/accepted_paths.h"
#include "viewer/gps/movie/map_move_dlg.h"
#include "viewer/layer/image_obj.h"
#include "viewer/layer/work_file_context.h"
#include "viewer/legend/legend_view.h"
#include "viewer/view/map_view.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>
#include <fstream>

namespace {

constexpr const char* kLegacyMoviePath = "c:\\temp\\move.mp4";

MovieEncoderLocator& EncoderLocator()
{
    static MovieEncoderLocator locator;
    return locator;
}

AcceptedPaths& ChosenPaths()
{
    static AcceptedPaths paths;
    return paths;
}

// A path shorter than three characters is taken whole. The cast to unsigned char is needed because
// tolower is undefined for the negative values that UTF-8 bytes can have as char.
std::string Lower3(const std::string& path)
{
    std::string tail = path.size() >= 3 ? path.substr(path.size() - 3) : path;
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail;
}

std::string DefaultMoviePath()
{
    QString folder = platform::UserDataFolder();
    if (!folder.endsWith('/'))
        folder += '/';
    return (folder + QStringLiteral("move.mp4")).toStdString();
}

std::string FileTitle(const std::string& path)
{
    return QFileInfo(QString::fromStdString(path)).completeBaseName().toStdString();
}

CMapView* ApplicationView()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* view = widget->findChild<CMapView*>())
            return view;
    return nullptr;
}

} // namespace

// --- Movie files -----------------------------------------------------------------------------

MovieEncoderLocator SetMovieEncoderLocator(MovieEncoderLocator locator)
{
    // The old locator goes back to the caller, who can restore it later.
    MovieEncoderLocator previous = std::move(EncoderLocator());
    EncoderLocator() = std::move(locator);
    return previous;
}

QString FindMovieEncoder()
{
    // A set locator has the last word: its empty answer does not fall through to the search below.
    if (EncoderLocator())
        return EncoderLocator()();
    // The name is appended directly, so the folder has to end with a slash.
    const QString beside = QString::fromStdString(GetProgramFolder()) + QStringLiteral("ffmpeg");
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

// The file need not exist. A bare ".mp4" is refused for its empty base name, and so is a folder
// called "x.mp4".
bool MovieTargetAcceptable(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    return !info.completeBaseName().isEmpty() && info.suffix().compare(QLatin1String("mp4"), Qt::CaseInsensitive) == 0
        && !info.isDir();
}

void NoteChosenMoviePath(const std::string& path)
{
    ChosenPaths().Accept(path);
}

bool MoviePathChosen(const std::string& path)
{
    return ChosenPaths().Accepted(path);
}

// Every return before the rename leaves the target as it was, and the temporary is deleted when
// its object goes out of scope.
QString EncodeMovieFrames(const QString& encoder, const QString& frameFolder, int fps, const std::string& target)
{
    if (encoder.isEmpty())
        return QString::fromUtf8("ffmpegが見つかりません。");
    if (!MovieTargetAcceptable(target))
        return QString::fromUtf8("動画ファイルはMP4(.mp4)が必要です。");
    const QFileInfo targetInfo(QString::fromStdString(target));
    // A temporary beside the target, so that the rename stays on one file
    // system and an old movie survives every failure.
    QTemporaryFile temporary(targetInfo.absolutePath() + QStringLiteral("/.move-XXXXXX.mp4"));
    if (!temporary.open())
        return QString::fromUtf8("動画ファイルの保存先に書けません。");
    const QString temporaryPath = temporary.fileName();
    // Opening created the file and so reserved its name; closing keeps both while ffmpeg writes
    // there, which is why -y is passed.
    temporary.close();
    // -nostdin keeps ffmpeg from reading the console. -r stands before -i and so sets the rate at
    // which the pictures are read: 300 frames at 30 fps give 10 seconds. The file: prefix keeps a
    // colon in the path from being taken for a protocol.
    const QStringList arguments {QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-r"),
                                 QString::number(fps), QStringLiteral("-i"),
                                 frameFolder + QStringLiteral("/p%05d.png"), QStringLiteral("-pix_fmt"),
                                 QStringLiteral("yuv420p"), QStringLiteral("file:") + temporaryPath};
    const int code = RunHiddenProcess(encoder, arguments);
    if (code == kHiddenProcessNotStarted)
        return QString::fromUtf8("ffmpegが見つかりません。");
    if (code != 0)
        return QString::fromUtf8("MP4ファイルが作成できません。(ffmpeg 終了コード %1)").arg(code);
    if (QFileInfo(temporaryPath).size() <= 0)
        return QString::fromUtf8("MP4ファイルが作成できません。(出力が空です)");
    if (std::rename(temporaryPath.toLocal8Bit().constData(), targetInfo.absoluteFilePath().toLocal8Bit().constData())
        != 0)
        return QString::fromUtf8("MP4ファイルを置き換えられません。");
    // The temporary's name is gone after the rename, so there is nothing left for the object to
    // remove.
    temporary.setAutoRemove(false);
    return {};
}

// --- The layer -------------------------------------------------------------------------------

CMapMove::CMapMove()
{
    Index = 155;
    LayerKind = 155;
    Name = "Map Move";
    View = 1;
    IconFileName = GetProgramFolder() + "bmp/Airplane3.bmp";
    MP4FileName = DefaultMoviePath();
}

// The worker uses this object, so it has to end before the members go; destroying a joinable
// std::thread would also end the program.
CMapMove::~CMapMove()
{
    StopAndWait();
    Route.clear();
}

void CMapMove::StopAndWait()
{
    // The flag comes first so that the run can notice it while the loop below serves its requests.
    // Joining at once would deadlock with a worker that waits for this thread.
    m_stop = true;
    // The worker may be waiting for a request on this thread.
    while (m_running)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (m_worker.joinable())
        m_worker.join();
}

BOOL CMapMove::Open(const std::string& path)
{
    FileName = path;
    RouteKind = -1;
    if (path.empty()) {
        RouteKind = 0;
        return FALSE;
    }
    // Stays -1 for a GPX kind other than 2 or 4, which the count check below then refuses.
    int count = -1;
    const std::string type = Lower3(path);
    if (type == "gpx") {
        RouteKind = DetectGpxRouteKind(path);
        if (RouteKind < 0)
            return FALSE;
        if (RouteKind == 2) {
            count = ReadGpxTimedRoute(path);
            DataInterval = 1;
        } else if (RouteKind == 4) {
            count = ReadGpxRoute(path);
            DataInterval = 2;
        }
        SourceCode = 4;
    } else if (type == "log") {
        // Tried before the question, so that nobody is asked about a file that cannot be read.
        if (!std::ifstream(path).good())
            return FALSE;
        if (DataInterval == 1)
            RouteKind = 2;
        else if (DataInterval == 2)
            RouteKind = 4;
        else if (DataInterval == 0) {
            const int choice = ChooseRouteSpacing("LOG作図方法選択", "LOG作図の時間間隔/距離間隔の選択");
            RouteKind = choice == 1 ? 1 : choice == 2 ? 4 : -1;
        }
        // Still -1 after a cancelled choice or with a DataInterval outside 0 to 2.
        if (RouteKind < 0)
            return FALSE;
        count = ReadLogRoute(path);
        SourceCode = 1;
    } else if (type == "shp") {
        RouteKind = TestShapeRoute(path);
        if (RouteKind != 5)
            return FALSE;
        count = ReadShapeRoute(path);
        SourceCode = 0;
    } else {
        return FALSE;
    }
    FileType = type;
    PointCount = count;
    // One point has no segment to move along. PointCount keeps the reader's number, -1 included,
    // after the route is emptied.
    if (count < 2) {
        Route.clear();
        return FALSE;
    }
    return TRUE;
}

int CMapMove::Draw(CDrawCtrl*)
{
    // The route shows only during a run.
    return TRUE;
}

void CMapMove::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    painter->save();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    painter->setFont(font);
    painter->setPen(QColor(0, 0, 0));
    // drawText takes the baseline, so 10 pixels down puts the 10-pixel text just inside the top
    // edge.
    painter->drawText(QPoint(rect.left, rect.top + 10), QStringLiteral("AVI"));
    QPen pen(ColorFromRef(PenColor), 2, PenStyle == 0 ? Qt::SolidLine : QtPenStyle(PenStyle), Qt::FlatCap);
    painter->setPen(pen);
    const int y = (rect.top + rect.bottom) / 2;
    painter->drawLine(rect.left + 1, y, rect.right - 1, y);
    painter->restore();
}

void CMapMove::WriteXml(CXml* document, CXmlNode parent)
{
    RequireXmlTarget(document, parent);
    CXmlNode layer = parent.AppendElement("Layer");
    AppendXmlText(layer, "Name", "Map Move");
    AppendXmlInt(layer, "View", View);
    AppendXmlInt(layer, "Index", 155);
    AppendXmlDecimal(layer, "MinScale", MinScale, 2);
    AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
    AppendXmlInt(layer, "ViewMethod", ViewMethod);
    AppendXmlInt(layer, "MoveMethod", MoveMethod);
    AppendXmlInt(layer, "ZoomMethod", ZoomMethod);
    AppendXmlInt(layer, "ZoomMinScale", ZoomMinScale);
    AppendXmlInt(layer, "ZoomMaxScale", ZoomMaxScale);
    AppendXmlText(layer, "FileName", WorkFileContext::StoredPath(FileName));
    AppendXmlText(layer, "FileAlias", LayerAlias);
    AppendXmlInt(layer, "PenStyle", PenStyle);
    AppendXmlInt(layer, "PenWidth", PenWidth);
    AppendXmlColor(layer, "PenColor", PenColor);
    AppendXmlText(layer, "IconFileName", WorkFileContext::StoredPath(IconFileName));
    AppendXmlInt(layer, "AVIIconWidth", AVIIconWidth);
    AppendXmlInt(layer, "AVIIconHeight", AVIIconHeight);
    AppendXmlColor(layer, "AVIIconTrColor", AVIIconTrColor);
    AppendXmlInt(layer, "DataInterval", DataInterval);
    AppendXmlText(layer, "MP4FileName", MP4FileName);
    AppendXmlInt(layer, "AVIWidth", AVIWidth);
    AppendXmlInt(layer, "AVIHeight", AVIHeight);
    AppendXmlInt(layer, "AVISec", AVISec);
    AppendXmlInt(layer, "AVIFps", AVIFps);
}

// Restores settings only: Route stays as it is until Open gets a path.
void CMapMove::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    ViewMethod = ReadXmlInt(layer, "ViewMethod");
    MoveMethod = ReadXmlInt(layer, "MoveMethod");
    ZoomMethod = ReadXmlInt(layer, "ZoomMethod");
    ZoomMinScale = ReadXmlInt(layer, "ZoomMinScale");
    ZoomMaxScale = ReadXmlInt(layer, "ZoomMaxScale");
    FileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "FileAlias");
    PenStyle = ReadXmlInt(layer, "PenStyle");
    PenWidth = ReadXmlInt(layer, "PenWidth", 0, kMaxXmlDrawSize);
    PenColor = ReadXmlColor(layer, "PenColor");
    IconFileName = ReadXmlText(layer, "IconFileName");
    if (!IconFileName.empty())
        IconFileName = WorkFileContext::ResolvePath(IconFileName);
    // MarkerOn is not stored in the XML but follows from whether the icon file exists now.
    MarkerOn = !IconFileName.empty() && QFileInfo::exists(QString::fromStdString(IconFileName)) ? 1 : 0;
    AVIIconWidth = ReadXmlInt(layer, "AVIIconWidth", 0, kMaxXmlDrawSize);
    AVIIconHeight = ReadXmlInt(layer, "AVIIconHeight", 0, kMaxXmlDrawSize);
    AVIIconTrColor = ReadXmlColor(layer, "AVIIconTrColor");
    DataInterval = ReadXmlInt(layer, "DataInterval");
    MP4FileName = ReadXmlText(layer, "MP4FileName");
    // The old built-in default names a Windows folder.
    if (QString::fromStdString(MP4FileName).compare(QLatin1String(kLegacyMoviePath), Qt::CaseInsensitive) == 0)
        MP4FileName = DefaultMoviePath();
    AVIWidth = ReadXmlInt(layer, "AVIWidth");
    AVIHeight = ReadXmlInt(layer, "AVIHeight");
    AVISec = ReadXmlInt(layer, "AVISec");
    AVIFps = ReadXmlInt(layer, "AVIFps");
}

BOOL CMapMove::EditSettings(CMapView* view)
{
    if (!view)
        view = ApplicationView();
    if (m_running) {
        platform::MessageBox("動画作成中です。終了してから設定ください。");
        return FALSE;
    }
    CImageObj* defined = view && view->Legend ? view->Legend->DefinedLayer() : nullptr;
    if (defined) {
        defined->BuildLevelScales(view);
        // ZoomMinScale is the coarse end and so takes the layer's GetMaxScale, while the fine end
        // takes GetMinScale.
        ZoomMinScale = defined->GetMaxScale();
        ZoomMaxScale = defined->GetMinScale();
    } else if (view) {
        // With no defined layer both ends become the current scale, and a zoom between equal ends
        // has no frames until the user sets them apart.
        ZoomMinScale = ZoomMaxScale = static_cast<int>(view->ComputeScale(view->GetOutputDC()));
    }

    CMapMoveDlg dialog(view);
    MapMoveSettings& d = dialog.Data;
    d.ViewMethod = ViewMethod;
    d.MoveMethod = MoveMethod;
    d.ZoomMethod = ZoomMethod;
    d.RoutePath = FileName;
    d.MP4FileName = MP4FileName;
    d.IconFileName = IconFileName;
    d.AVIIconWidth = AVIIconWidth;
    d.AVIIconHeight = AVIIconHeight;
    d.AVIIconTrColor = AVIIconTrColor;
    d.PenStyle = PenStyle;
    d.PenWidth = PenWidth;
    d.PenColor = PenColor;
    d.AVIWidth = AVIWidth;
    d.AVIHeight = AVIHeight;
    d.ZoomMinScale = ZoomMinScale;
    d.ZoomMaxScale = ZoomMaxScale;
    d.DataInterval = DataInterval;
    d.AVISec = AVISec;
    d.AVIFps = AVIFps;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    ApplySettings(d, view);
    return TRUE;
}

void CMapMove::ApplySettings(const MapMoveSettings& d, CMapView* view)
{
    // These checks only warn; the settings are applied in any case. A zoom (method 3) needs no
    // route and is not checked.
    if ((d.MoveMethod == 1 || d.MoveMethod == 2) && !d.RoutePath.empty()) {
        const std::string type = Lower3(d.RoutePath);
        if (type == "gpx") {
            if (DetectGpxRouteKind(d.RoutePath) < 2)
                platform::MessageBox("ルートファイルの点数は2個以上が必要です。動画作成ができません。");
        } else if (type == "shp") {
            if (TestShapeRoute(d.RoutePath) != 5)
                platform::MessageBox("ルートファイルは線タイプが必要です。動画作成ができません。");
        } else {
            platform::MessageBox("ルートファイルはShp/GPXタイプが必要です。動画作成ができません。");
        }
    }
    ViewMethod = d.ViewMethod;
    ZoomMethod = d.ZoomMethod;
    MoveMethod = d.MoveMethod;
    ZoomMinScale = d.ZoomMinScale;
    ZoomMaxScale = d.ZoomMaxScale;
    if (d.RoutePath != FileName) {
        // For an unknown extension Open returns before it touches Route, so the points of the old
        // file have to go first.
        Route.clear();
        Open(d.RoutePath);
        // Open stores the path even when it fails, so the alias follows the new name either way.
        LayerAlias = FileTitle(FileName);
        if (view && view->Legend)
            view->Legend->RefreshSelectedItem();
    }
    MP4FileName = d.MP4FileName;
    IconFileName = d.IconFileName;
    // Here a path of three or more characters is enough; ReadXml looks for the file itself.
    MarkerOn = IconFileName.size() >= 3 ? 1 : 0;
    AVIIconWidth = d.AVIIconWidth;
    AVIIconHeight = d.AVIIconHeight;
    AVIIconTrColor = d.AVIIconTrColor;
    PenStyle = d.PenStyle;
    PenWidth = d.PenWidth;
    PenColor = d.PenColor;
    AVIWidth = d.AVIWidth;
    AVIHeight = d.AVIHeight;
    DataInterval = d.DataInterval;
    AVISec = d.AVISec;
    AVIFps = d.AVIFps;
    if (view)
        view->setFocus();
}

void CMapMove::StartMovie(CMapView* view)
{
    if (m_running || !view)
        return;
    // A finished run leaves its thread joinable, and assigning over a joinable std::thread would
    // end the program.
    if (m_worker.joinable())
        m_worker.join();
    m_view = view;
    // Both flags are set before the thread starts, so an immediate second call is refused and a
    // stop requested right afterwards is not overwritten.
    m_stop = false;
    m_running = true;
    m_worker = std::thread([this] { MovieThreadProc(this); });
}
