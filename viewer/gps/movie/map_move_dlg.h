#pragma once
// The settings dialog of the route movie ("動画作成"): how the movie is made
// and moves, the zoom range, the route file and its line, the marker image,
// the MP4 file, frame size, length and frame rate. It edits a copy of the
// values (Data) and hands it back after OK; it reads no layer. A missing
// route or marker file, or an empty MP4 path for an MP4 movie, keeps it open
// with a message. A marker size or frame rate the lists do not offer is kept
// or becomes 30 as the lists allow.

#include "platform/desktop/template_dialog.h"
#include "platform/system/win_types.h"

#include <QImage>

#include <initializer_list>
#include <string>

class CColorButton;
class QLabel;

struct MapMoveSettings {
    int ViewMethod = 1;
    int MoveMethod = 1;
    int ZoomMethod = 1;
    std::string RoutePath;
    std::string MP4FileName;
    std::string IconFileName;
    int AVIIconWidth = 32;
    int AVIIconHeight = 32;
    COLORREF AVIIconTrColor = RGB(64, 96, 128);
    int PenStyle = 2;
    int PenWidth = 4;
    COLORREF PenColor = 0;
    int AVIWidth = 1920;
    int AVIHeight = 1080;
    int ZoomMinScale = 1000000;
    int ZoomMaxScale = 1000;
    int DataInterval = 0;
    int AVISec = 10;
    int AVIFps = 30;
};

// The marker as the movie draws it: the transparent colour (and black) left
// out, stretched to width x height without smoothing. Null when the file
// cannot be read or the size is not positive.
QImage MovieMarkerImage(const std::string& path, COLORREF transparent, int width, int height);

class CMapMoveDlg : public platform::TemplateDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 168;
    static constexpr int IDC_VIEW_SCREEN = 1156;
    static constexpr int IDC_VIEW_MP4 = 1061;
    static constexpr int IDC_MOVE_MARKER = 1138;
    static constexpr int IDC_MOVE_BACKGROUND = 1139;
    static constexpr int IDC_MOVE_ZOOM = 1232;
    static constexpr int IDC_ZOOM_IN = 1140;
    static constexpr int IDC_ZOOM_OUT = 1141;
    static constexpr int IDC_ZOOM_MIN = 1164;
    static constexpr int IDC_ZOOM_MAX = 1165;
    static constexpr int IDC_ROUTE_PATH = 1059;
    static constexpr int IDC_ROUTE_BROWSE = 1060;
    static constexpr int IDC_LINE_STYLE = 1158;
    static constexpr int IDC_LINE_WIDTH = 1155;
    static constexpr int IDC_LINE_COLOR = 1154;
    static constexpr int IDC_MARKER_PATH = 1159;
    static constexpr int IDC_MARKER_BROWSE = 1160;
    static constexpr int IDC_MARKER_SIZE = 1161;
    static constexpr int IDC_MARKER_TRCOLOR = 1162;
    static constexpr int IDC_MARKER_PREVIEW = 1196;
    static constexpr int IDC_MP4_PATH = 1057;
    static constexpr int IDC_MP4_BROWSE = 1058;
    static constexpr int IDC_SIZE_HD = 1065;
    static constexpr int IDC_SIZE_USER = 1068;
    static constexpr int IDC_FRAME_WIDTH = 1070;
    static constexpr int IDC_FRAME_HEIGHT = 1071;
    static constexpr int IDC_SECONDS = 1163;
    static constexpr int IDC_FPS = 1149;
    static constexpr int IDC_BY_TIME = 1169;
    static constexpr int IDC_BY_DISTANCE = 1170;

    explicit CMapMoveDlg(QWidget* parent = nullptr);

    MapMoveSettings Data;

    // The marker preview as last drawn.
    const QImage& PreviewImage() const { return m_previewImage; }
    void DrawMarkerPreview();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void SetMoveMethod(int method);
    void CheckOne(std::initializer_list<int> group, int id);
    void OnChooseRoute();
    void OnChooseMarker();
    void OnChooseMovie();

    CColorButton* m_lineColor = nullptr;
    CColorButton* m_trColor = nullptr;
    QLabel* m_preview = nullptr;
    QImage m_previewImage;
    std::string m_shownMoviePath;
};
