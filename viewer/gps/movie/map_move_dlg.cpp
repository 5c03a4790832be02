/*
 * Fills the controls from Data, lets clicks change Data at once, and on OK reads the other fields
 * back and checks them. The browse buttons write both Data and the edit field, because OnOK takes
 * the text of the field as final. The marker preview is drawn from Data, so a new file or colour
 * must be stored there before a redraw. As the handlers write straight into Data, a cancelled
 * dialog can leave it changed, and a caller should use it only after OK.
 */
#include "viewer/gps/movie/map_move_dlg.h"

#include "platform/desktop/button_ids.h"
#include "platform/desktop/dialog_controls.h"
#include "platform/desktop/file_dialog.h"
#include "platform/desktop/message_box.h"
#include "viewer/canvas/device_context.h"
#include "viewer/gps/movie/map_move.h"
#include "viewer/style/pickers/color_button.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>

namespace {

using platform::ControlKind;
namespace style = platform::style;
using D = CMapMoveDlg;

// Each row gives id, kind, text, then x, y, width and height, and optional style bits. A Group bit
// starts a new run of radio buttons, so a row moved across one changes which buttons belong
// together. The Custom rows only reserve a place: the constructor puts its own widgets there. The
// hidden interpolation buttons at the end are still wired and set like the visible ones.
constexpr platform::DialogControl kControls[] = {
    {IDC_STATIC, ControlKind::GroupBox, "作成方法：", 7, 4, 136, 28},
    {D::IDC_VIEW_SCREEN, ControlKind::RadioButton, "画面表示", 14, 16, 56, 10, style::Group},
    {D::IDC_VIEW_MP4, ControlKind::RadioButton, "MP4動画", 76, 16, 56, 10},
    {IDC_STATIC, ControlKind::GroupBox, "移動設定：", 148, 4, 136, 28},
    {D::IDC_MOVE_MARKER, ControlKind::RadioButton, "マーカー移動", 153, 16, 48, 10, style::Group},
    {D::IDC_MOVE_BACKGROUND, ControlKind::RadioButton, "背景移動", 203, 16, 38, 10},
    {D::IDC_MOVE_ZOOM, ControlKind::RadioButton, "背景ズーム", 242, 16, 40, 10},
    {IDC_STATIC, ControlKind::GroupBox, "背景ズーム及び縮尺設定：", 7, 36, 277, 46},
    {D::IDC_ZOOM_IN, ControlKind::RadioButton, "ズームイン", 14, 48, 56, 10, style::Group},
    {D::IDC_ZOOM_OUT, ControlKind::RadioButton, "ズームアウト", 76, 48, 60, 10},
    {IDC_STATIC, ControlKind::Static, "最小縮尺：", 14, 65, 40, 8},
    {D::IDC_ZOOM_MIN, ControlKind::Edit, "", 56, 63, 60, 12, style::Number | style::Group},
    {IDC_STATIC, ControlKind::Static, "m/cm", 119, 65, 20, 8},
    {IDC_STATIC, ControlKind::Static, "最大縮尺：", 146, 65, 40, 8},
    {D::IDC_ZOOM_MAX, ControlKind::Edit, "", 188, 63, 60, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "m/cm", 251, 65, 20, 8},
    {IDC_STATIC, ControlKind::GroupBox, "ルート線設定(SHP)：", 7, 86, 277, 50},
    {IDC_STATIC, ControlKind::Static, "ファイル名：", 14, 100, 42, 8},
    {D::IDC_ROUTE_PATH, ControlKind::Edit, "", 58, 98, 200, 12},
    {D::IDC_ROUTE_BROWSE, ControlKind::PushButton, "...", 262, 98, 16, 12},
    {IDC_STATIC, ControlKind::Static, "線スタイル：", 14, 118, 42, 8},
    {D::IDC_LINE_STYLE, ControlKind::ComboBox, "", 58, 116, 50, 100, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "線幅：", 114, 118, 24, 8},
    {D::IDC_LINE_WIDTH, ControlKind::ComboBox, "", 138, 116, 34, 100, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "線カラー：", 182, 118, 38, 8},
    {D::IDC_LINE_COLOR, ControlKind::Custom, "", 222, 115, 36, 14},
    {IDC_STATIC, ControlKind::GroupBox, "マーカー設定(BMP/JPG/PNG)：", 7, 140, 277, 68},
    {IDC_STATIC, ControlKind::Static, "ファイル名：", 14, 154, 42, 8},
    {D::IDC_MARKER_PATH, ControlKind::Edit, "", 58, 152, 200, 12},
    {D::IDC_MARKER_BROWSE, ControlKind::PushButton, "...", 262, 152, 16, 12},
    {IDC_STATIC, ControlKind::Static, "表示大きさ：", 14, 172, 42, 8},
    {D::IDC_MARKER_SIZE, ControlKind::ComboBox, "", 58, 170, 40, 120, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "透明色：", 14, 190, 42, 8},
    {D::IDC_MARKER_TRCOLOR, ControlKind::Custom, "", 58, 187, 40, 14},
    {D::IDC_MARKER_PREVIEW, ControlKind::Custom, "", 222, 168, 56, 36, style::Border | style::Sunken},
    {IDC_STATIC, ControlKind::GroupBox, "動画ファイル設定(MP4)：", 7, 212, 277, 80},
    {IDC_STATIC, ControlKind::Static, "ファイル名：", 14, 226, 42, 8},
    {D::IDC_MP4_PATH, ControlKind::Edit, "", 58, 224, 200, 12},
    {D::IDC_MP4_BROWSE, ControlKind::PushButton, "...", 262, 224, 16, 12},
    {IDC_STATIC, ControlKind::Static, "動画幅高：", 14, 244, 42, 8},
    {D::IDC_SIZE_HD, ControlKind::RadioButton, "HD（1920X1080）", 58, 242, 80, 10, style::Group},
    {D::IDC_SIZE_USER, ControlKind::RadioButton, "ユーザー指定", 142, 242, 60, 10},
    {D::IDC_FRAME_WIDTH, ControlKind::Edit, "", 58, 257, 40, 12, style::Number | style::Group},
    {IDC_STATIC, ControlKind::Static, "ピクセル x", 101, 259, 30, 8},
    {D::IDC_FRAME_HEIGHT, ControlKind::Edit, "", 132, 257, 40, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "ピクセル", 175, 259, 24, 8},
    {IDC_STATIC, ControlKind::Static, "表示時間：", 14, 276, 42, 8},
    {D::IDC_SECONDS, ControlKind::Edit, "", 58, 274, 30, 12, style::Number},
    {IDC_STATIC, ControlKind::Static, "秒", 91, 276, 10, 8},
    {IDC_STATIC, ControlKind::Static, "フレーム/秒:", 118, 276, 18, 8},
    {D::IDC_FPS, ControlKind::ComboBox, "", 138, 274, 34, 60, style::DropDownList},
    {IDC_STATIC, ControlKind::Static, "フレーム/秒", 176, 276, 48, 8},
    {IDC_STATIC, ControlKind::GroupBox, "補間計算", 7, 296, 120, 22, style::Hidden},
    {D::IDC_BY_TIME, ControlKind::RadioButton, "経過時間", 14, 306, 50, 10, style::Hidden | style::Group},
    {D::IDC_BY_DISTANCE, ControlKind::RadioButton, "移動距離", 68, 306, 50, 10, style::Hidden},
    {IDOK, ControlKind::DefPushButton, "OK", 176, 320, 50, 14},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 232, 320, 50, 14},
};

constexpr platform::DialogTemplate kTemplate {
    D::kTemplateId, "動画作成", 291, 341, "MS UI Gothic", 10, kControls,
};

// OnInitDialog compares these as integers with AVIIconWidth and OnOK turns the chosen text back
// into a number, so an entry must be a plain decimal number.
constexpr const char* kMarkerSizes[] = {"8", "12", "16", "20", "24", "28", "32", "36", "40", "48", "56", "64", "72"};
// Enabled for move methods 1 and 2 and disabled for 3, the opposite of kZoom. The browse buttons
// are not in the list and keep their state.
constexpr int kRouteAndMarker[] = {D::IDC_ROUTE_PATH,  D::IDC_LINE_WIDTH,  D::IDC_LINE_STYLE,    D::IDC_LINE_COLOR,
                                   D::IDC_MARKER_PATH, D::IDC_MARKER_SIZE, D::IDC_MARKER_TRCOLOR};
// Usable only while the move method is 3. Disabled fields keep their text, and OnOK reads the two
// scales whatever the method is.
constexpr int kZoom[] = {D::IDC_ZOOM_IN, D::IDC_ZOOM_OUT, D::IDC_ZOOM_MIN, D::IDC_ZOOM_MAX};

// A folder of that name does not count, and an empty path gives false.
bool FileExists(const QString& path)
{
    return QFileInfo(path).isFile();
}

// Takes the last three characters without looking for a dot: "a.JPG" gives "jpg", while "a.jpeg"
// gives "peg" and so fails the test in OnChooseMarker.
QString Tail3(const QString& path)
{
    return path.right(3).toLower();
}

// COLORREF keeps red in the lowest byte, unlike QRgb, so the channels are passed one by one; pure
// red becomes 0x0000FF. Alpha is dropped.
COLORREF RefFromColor(QColor color)
{
    return RGB(color.red(), color.green(), color.blue());
}

// An empty result means that no file was chosen, and the callers then leave Data as it is, though
// OnChooseMovie still goes on to its question.
std::optional<QString> ChooseFile(QWidget* owner, bool open, const char* filter, const QString& extension)
{
    platform::FileDialogRequest request;
    request.open = open;
    request.filter = filter;
    request.defaultExtension = extension;
    // Only a file to be read has to exist; the movie file is usually a new one.
    request.fileMustExist = open;
    // The overwrite prompt stays off because OnChooseMovie asks its own question about an existing
    // file, and the user would otherwise be asked twice.
    request.promptOverwrite = false;
    return platform::RunFileDialog(request, owner);
}

} // namespace

// Clears the left-out pixels first and scales afterwards, so the colour test sees the colours of
// the file itself.
QImage MovieMarkerImage(const std::string& path, COLORREF transparent, int width, int height)
{
    if (width <= 0 || height <= 0 || path.empty())
        return {};
    QImage source(QString::fromStdString(path));
    if (source.isNull())
        return {};
    // The transparent colour turns black, and black is what is left out.
    QImage marker = source.convertToFormat(QImage::Format_ARGB32);
    // qRgb sets alpha to 255, so the pixels are compared with their alpha forced to 255 as well.
    // With a transparent colour of RGB(64, 96, 128) the key is 0xff406080, and a half transparent
    // pixel 0x80406080 matches it too.
    const QRgb key = qRgb(GetRValue(transparent), GetGValue(transparent), GetBValue(transparent));
    for (int y = 0; y < marker.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(marker.scanLine(y));
        for (int x = 0; x < marker.width(); ++x) {
            const QRgb rgb = line[x] | 0xff000000u;
            // Three cases end as fully transparent: the key colour, pure black whatever the key
            // is, and pixels that had no opacity in the file. A marker that needs black lines must
            // therefore use a near black such as RGB(1, 1, 1).
            if (rgb == key || (rgb & 0x00ffffffu) == 0 || qAlpha(line[x]) == 0)
                line[x] = 0;
        }
    }
    // Fast transformation picks existing pixels. Smoothing would mix marker edges with the cleared
    // pixels and leave a fringe of half transparent colours. The aspect ratio is not kept, so a
    // wide image is squeezed into a square size.
    return marker.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

// Puts the colour buttons and the preview label in their places before any handler is connected,
// since the colour signals need the buttons to exist. Data still has its defaults here; the values
// a caller sets are shown later, in OnInitDialog.
CMapMoveDlg::CMapMoveDlg(QWidget* parent) : platform::TemplateDialog(kTemplate, parent)
{
    m_lineColor = new CColorButton;
    ReplaceDlgItem(IDC_LINE_COLOR, m_lineColor);
    m_trColor = new CColorButton;
    ReplaceDlgItem(IDC_MARKER_TRCOLOR, m_trColor);
    m_preview = new QLabel;
    m_preview->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_preview->setAlignment(Qt::AlignCenter);
    ReplaceDlgItem(IDC_MARKER_PREVIEW, m_preview);

    // ViewMethod is 1 for the screen and 2 for an MP4 file. OnOK asks for a movie path only when
    // it is 2, so the path field is disabled here without being cleared.
    OnClicked(IDC_VIEW_SCREEN, [this] {
        Data.ViewMethod = 1;
        EnableDlgItem(IDC_MP4_PATH, false);
    });
    OnClicked(IDC_VIEW_MP4, [this] {
        Data.ViewMethod = 2;
        EnableDlgItem(IDC_MP4_PATH, true);
    });
    // SetMoveMethod stores the number and switches the fields that go with it, so the three
    // buttons share one rule.
    OnClicked(IDC_MOVE_MARKER, [this] { SetMoveMethod(1); });
    OnClicked(IDC_MOVE_BACKGROUND, [this] { SetMoveMethod(2); });
    OnClicked(IDC_MOVE_ZOOM, [this] { SetMoveMethod(3); });
    OnClicked(IDC_ZOOM_IN, [this] {
        Data.ZoomMethod = 1;
        CheckRadioButton(IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_ZOOM_IN);
    });
    OnClicked(IDC_ZOOM_OUT, [this] {
        Data.ZoomMethod = 2;
        CheckRadioButton(IDC_ZOOM_IN, IDC_ZOOM_OUT, IDC_ZOOM_OUT);
    });
    OnClicked(IDC_BY_TIME, [this] { Data.DataInterval = 1; });
    OnClicked(IDC_BY_DISTANCE, [this] { Data.DataInterval = 2; });
    // The fixed size goes into Data as well as the fields, because the user-size handler refills
    // the fields from Data.
    OnClicked(IDC_SIZE_HD, [this] {
        Data.AVIWidth = 1920;
        Data.AVIHeight = 1080;
        SetDlgItemInt(IDC_FRAME_WIDTH, Data.AVIWidth);
        SetDlgItemInt(IDC_FRAME_HEIGHT, Data.AVIHeight);
    });
    // Numbers typed into the fields reach Data only in OnOK. After a click on the HD button this
    // therefore shows 1920 x 1080 as the starting point.
    OnClicked(IDC_SIZE_USER, [this] {
        SetDlgItemInt(IDC_FRAME_WIDTH, Data.AVIWidth);
        SetDlgItemInt(IDC_FRAME_HEIGHT, Data.AVIHeight);
    });
    OnClicked(IDC_ROUTE_BROWSE, [this] { OnChooseRoute(); });
    OnClicked(IDC_MARKER_BROWSE, [this] { OnChooseMarker(); });
    OnClicked(IDC_MP4_BROWSE, [this] { OnChooseMovie(); });
    connect(m_lineColor, &CColorButton::ColourChosen, this, [this](COLORREF color) {
        Data.PenColor = color;
        DrawMarkerPreview();
    });
    // The key colour decides which marker pixels are left out, so Data must have it before the
    // preview is drawn again.
    connect(m_trColor, &CColorButton::ColourChosen, this, [this](COLORREF color) {
        Data.AVIIconTrColor = color;
        DrawMarkerPreview();
    });
}

// For groups such as 1138, 1139 and 1232, where a call over the range from first to last id would
// also cover unrelated controls. An id outside the group clears every button in it.
void CMapMoveDlg::CheckOne(std::initializer_list<int> group, int id)
{
    // The ids of a group are not a range here, so each is set on its own.
    for (int member : group)
        CheckDlgButton(member, member == id ? 1 : 0);
}

// Shows Data in the controls, with substitutes on screen for values that a list or button pair
// cannot show. Data itself is not changed here.
bool CMapMoveDlg::OnInitDialog()
{
    CheckOne({IDC_VIEW_SCREEN, IDC_VIEW_MP4}, Data.ViewMethod == 1 ? IDC_VIEW_SCREEN : IDC_VIEW_MP4);
    EnableDlgItem(IDC_MP4_PATH, Data.ViewMethod == 2);
    SetDlgItemText(IDC_ROUTE_PATH, QString::fromStdString(Data.RoutePath));
    SetDlgItemText(IDC_MP4_PATH, QString::fromStdString(Data.MP4FileName));
    // Kept so that OnOK can see whether the movie path was edited; OnChooseMovie moves it along
    // with each choice.
    m_shownMoviePath = Data.MP4FileName;
    SetDlgItemText(IDC_MARKER_PATH, QString::fromStdString(Data.IconFileName));

    QComboBox* styles = ComboBox(IDC_LINE_STYLE);
    for (const char* text : {"実線", "破線", "点線", "1点線", "2点線"})
        styles->addItem(QString::fromUtf8(text));
    // The list position is the stored pen style, 0 to 4, so the order of the texts must not
    // change. Any other value shows an empty box.
    styles->setCurrentIndex(Data.PenStyle >= 0 && Data.PenStyle < 5 ? Data.PenStyle : -1);
    QComboBox* widths = ComboBox(IDC_LINE_WIDTH);
    // Item w sits at index w, which lets OnOK store the index itself as the width. Starting the
    // list at 1 would shift every stored width by one.
    for (int w = 0; w <= 10; ++w)
        widths->addItem(QString::number(w));
    widths->setCurrentIndex(Data.PenWidth >= 0 && Data.PenWidth <= 10 ? Data.PenWidth : -1);
    m_lineColor->SetColor(Data.PenColor);

    QComboBox* sizes = ComboBox(IDC_MARKER_SIZE);
    int selected = -1;
    for (const char* text : kMarkerSizes) {
        sizes->addItem(QString::fromLatin1(text));
        // A width of 32 matches the seventh entry and selects index 6; a width of 30 matches none
        // and leaves -1.
        if (std::atoi(text) == Data.AVIIconWidth)
            selected = sizes->count() - 1;
    }
    // A size the list lacks selects nothing, so OK keeps it.
    sizes->setCurrentIndex(selected);

    m_trColor->SetColor(Data.AVIIconTrColor);
    // Both numbers must match: 1920 x 1200 is shown as a user size.
    CheckRadioButton(IDC_SIZE_HD, IDC_SIZE_USER,
                     Data.AVIWidth == 1920 && Data.AVIHeight == 1080 ? IDC_SIZE_HD : IDC_SIZE_USER);
    SetDlgItemInt(IDC_FRAME_WIDTH, Data.AVIWidth);
    SetDlgItemInt(IDC_FRAME_HEIGHT, Data.AVIHeight);

    // A method outside 1 to 3 leaves the three buttons as they are, and the fields are then set as
    // for a moving marker.
    const int move = Data.MoveMethod;
    if (move >= 1 && move <= 3)
        CheckOne({IDC_MOVE_MARKER, IDC_MOVE_BACKGROUND, IDC_MOVE_ZOOM},
                 move == 1 ? IDC_MOVE_MARKER : move == 2 ? IDC_MOVE_BACKGROUND : IDC_MOVE_ZOOM);
    const bool zoom = move == 3;
    for (int id : kZoom)
        EnableDlgItem(id, zoom);
    for (int id : kRouteAndMarker)
        EnableDlgItem(id, !zoom);

    CheckRadioButton(IDC_ZOOM_IN, IDC_ZOOM_OUT, Data.ZoomMethod == 1 ? IDC_ZOOM_IN : IDC_ZOOM_OUT);
    SetDlgItemInt(IDC_ZOOM_MIN, Data.ZoomMinScale);
    SetDlgItemInt(IDC_ZOOM_MAX, Data.ZoomMaxScale);
    // A DataInterval of 0 shows the distance button, but OnOK does not read this pair. The 0
    // therefore stays in Data unless one of the two is clicked.
    CheckRadioButton(IDC_BY_TIME, IDC_BY_DISTANCE, Data.DataInterval == 1 ? IDC_BY_TIME : IDC_BY_DISTANCE);
    SetDlgItemInt(IDC_SECONDS, Data.AVISec);
    QComboBox* fps = ComboBox(IDC_FPS);
    fps->addItem(QStringLiteral("25"));
    fps->addItem(QStringLiteral("30"));
    // Any rate other than 25 shows as 30, and OnOK then stores what is shown: 24 comes back as 30.
    fps->setCurrentIndex(Data.AVIFps == 25 ? 0 : 1);
    DrawMarkerPreview();
    return true;
}

// Must enable the same fields as OnInitDialog does for a stored method, or a reopened dialog would
// differ from the one that was closed.
void CMapMoveDlg::SetMoveMethod(int method)
{
    Data.MoveMethod = method;
    const bool zoom = method == 3;
    for (int id : kZoom)
        EnableDlgItem(id, zoom);
    for (int id : kRouteAndMarker)
        EnableDlgItem(id, !zoom);
    if (zoom)
        CheckRadioButton(IDC_ZOOM_IN, IDC_ZOOM_OUT, Data.ZoomMethod == 1 ? IDC_ZOOM_IN : IDC_ZOOM_OUT);
}

// A cancelled choice changes nothing. The field is set along with Data because OnOK replaces the
// route path with the text of the field.
void CMapMoveDlg::OnChooseRoute()
{
    const auto path = ChooseFile(this, true, "Shapeファイル (*.shp)|*.shp|GPXファイル (*.gpx)|*.gpx||", QStringLiteral("shp"));
    if (!path)
        return;
    Data.RoutePath = path->toStdString();
    SetDlgItemText(IDC_ROUTE_PATH, *path);
}

void CMapMoveDlg::OnChooseMarker()
{
    const auto path = ChooseFile(this, true,
                                 "BMP Files (*.bmp)|*.bmp|PNG Files (*.png)|*.png|JPG Files (*.jpg)|*.jpg||",
                                 QStringLiteral("bmp"));
    if (!path)
        return;
    Data.IconFileName = path->toStdString();
    SetDlgItemText(IDC_MARKER_PATH, *path);
    const QString tail = Tail3(*path);
    if (tail == QLatin1String("bmp") || tail == QLatin1String("jpg") || tail == QLatin1String("png")) {
        const QImage image(*path);
        if (!image.isNull()) {
            // The top left pixel is taken as the background of the image. With a white corner,
            // every pure white pixel of the marker is left out, inside the shape as well. An image
            // that cannot be read keeps the former colour.
            Data.AVIIconTrColor = RefFromColor(image.pixelColor(0, 0));
            m_trColor->SetColor(Data.AVIIconTrColor);
        }
    }
    DrawMarkerPreview();
}

// A yes to the question removes the file at once, and closing the dialog with cancel later does
// not bring it back. A no keeps both the file and the chosen path.
void CMapMoveDlg::OnChooseMovie()
{
    const auto path = ChooseFile(this, false, "MP4ファイル (*.mp4)|*.mp4||", QStringLiteral("mp4"));
    if (path) {
        Data.MP4FileName = path->toStdString();
        SetDlgItemText(IDC_MP4_PATH, *path);
        NoteChosenMoviePath(Data.MP4FileName);
        // With the remembered path equal to the new one, OnOK does not note the same choice a
        // second time.
        m_shownMoviePath = Data.MP4FileName;
    }
    // Asked after a cancel too: the path in the field may name a file.
    const QString current = QString::fromStdString(Data.MP4FileName);
    if (!current.isEmpty() && FileExists(current)
        && platform::MessageBox("MP4ファイル存在します。削除しますか。", "ファイル削除の問い合わせ", MB_YESNO, this)
               == IDYES)
        QFile::remove(current);
}

void CMapMoveDlg::DrawMarkerPreview()
{
    // Before the label has a size, the measures of its row in the template stand in, since an
    // image of no size could not be painted.
    const QSize box = m_preview->size().isEmpty() ? QSize(56, 36) : m_preview->size();
    QImage preview(box, QImage::Format_RGB32);
    const QColor face = palette().color(QPalette::Button);
    preview.fill(face);
    // Stretched to the preview box and not to AVIIconWidth, so the preview shows the colours left
    // out but not the size in the movie. Cleared pixels let the button colour show through, and an
    // unreadable file leaves the plain background.
    const QImage marker = MovieMarkerImage(Data.IconFileName, Data.AVIIconTrColor, box.width(), box.height());
    if (!marker.isNull()) {
        QPainter painter(&preview);
        painter.drawImage(0, 0, marker);
    }
    m_previewImage = preview;
    m_preview->setPixmap(QPixmap::fromImage(preview));
}

// Checks route, marker and movie path in that order and returns at the first failure, with the
// dialog still open. Values read up to that point are already in Data; the later ones are not.
void CMapMoveDlg::OnOK()
{
    const QString route = GetDlgItemText(IDC_ROUTE_PATH);
    Data.RoutePath = route.toStdString();
    if (!route.isEmpty() && !FileExists(route)) {
        platform::MessageBox("選択したルート線ファイルがありません、再設定ください。", {}, MB_OK, this);
        return;
    }
    Data.PenStyle = ComboBox(IDC_LINE_STYLE)->currentIndex();
    Data.PenWidth = ComboBox(IDC_LINE_WIDTH)->currentIndex();
    Data.PenColor = m_lineColor->GetColor();
    const QString marker = GetDlgItemText(IDC_MARKER_PATH);
    Data.IconFileName = marker.toStdString();
    if (!marker.isEmpty() && !FileExists(marker)) {
        platform::MessageBox("選択したマーカーファイル(BMP/JPG/PNG)がありません、再設定ください。", {}, MB_OK, this);
        return;
    }
    QComboBox* sizes = ComboBox(IDC_MARKER_SIZE);
    // One number sets both sides, so a size picked from the list is square. With nothing selected,
    // a stored size such as 30 x 20 stays as it was.
    if (sizes->currentIndex() >= 0)
        Data.AVIIconWidth = Data.AVIIconHeight = sizes->currentText().toInt();
    Data.AVIIconTrColor = m_trColor->GetColor();
    const QString movie = GetDlgItemText(IDC_MP4_PATH);
    Data.MP4FileName = movie.toStdString();
    if (Data.ViewMethod == 2 && movie.size() < 3) {
        platform::MessageBox("保存用ファイル(MP4)がありません、設定ください。", {}, MB_OK, this);
        return;
    }
    // A path the user typed here is theirs; one that came with a work file
    // is asked about before it is replaced.
    if (Data.MP4FileName != m_shownMoviePath)
        NoteChosenMoviePath(Data.MP4FileName);
    // atoi gives 0 for an empty field, and no range is checked here before the number is stored.
    Data.AVIWidth = std::atoi(GetDlgItemText(IDC_FRAME_WIDTH).toStdString().c_str());
    Data.AVIHeight = std::atoi(GetDlgItemText(IDC_FRAME_HEIGHT).toStdString().c_str());
    Data.AVISec = std::atoi(GetDlgItemText(IDC_SECONDS).toStdString().c_str());
    Data.AVIFps = ComboBox(IDC_FPS)->currentIndex() == 0 ? 25 : 30;
    Data.ZoomMinScale = std::atoi(GetDlgItemText(IDC_ZOOM_MIN).toStdString().c_str());
    Data.ZoomMaxScale = std::atoi(GetDlgItemText(IDC_ZOOM_MAX).toStdString().c_str());
    EndDialog(IDOK);
}
