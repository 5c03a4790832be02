/*
 * Runs the main dialog: it creates the two pages, loads the shift grid and sends the OK button to
 * the page in front. Pages and dialog share one state object that holds the grid path and the file
 * job's settings, while the grid itself sits in a table of the whole process. A point is converted
 * directly into the result list; a file job is copied out of the state and run inside a modal
 * progress dialog. The grid has to be loaded before either conversion can use it.
 */
#include "tools/conversion/datumtools/datumhop_dlg.h"

#include "platform/desktop/message_box.h"
#include "platform/desktop/tab_control.h"
#include "platform/system/folders.h"
#include "platform/system/number_text.h"
#include "tools/common/ui/caption_reporter.h"
#include "tools/common/ui/progress_dlg.h"
#include "tools/conversion/datum_shift.h"
#include "tools/conversion/datumtools/datum_templates.h"
#include "tools/conversion/dms.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/plane_rectangular.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

#include <filesystem>

namespace datumtools {

namespace {

// Pairs of shown text and pattern separated by bars, with a double bar as the end mark.
constexpr const char* kGridFilter = "parファイル (*.par)|*.par|全てのファイル(*.*)|*.*||";

toolcommon::ToolAboutInfo AboutInfo(const DatumToolVariant& variant)
{
    const QString name = QString::fromUtf8(variant.programName);
    return {QString::fromUtf8(variant.aboutMenuText), name + QStringLiteral(" のバージョン情報"),
            name + QStringLiteral(" Version 1.0")};
}

double ReadNumber(const QString& text)
{
    return platform::LeadingDecimal(text.toStdString());
}

// Gives each angle twice, split and in decimal degrees: 36.102 becomes 36度6分7.20000秒 and
// 36.10200000度.
void AddAngleLines(QStringList& lines, double lat, double lon)
{
    int d, m, sign;
    double s;
    conversion::DegreesToDms(lat, d, m, s, sign);
    lines << QString::asprintf("緯度: %d度%d分%2.5f秒  %2.8f度", d, m, s, lat);
    conversion::DegreesToDms(lon, d, m, s, sign);
    lines << QString::asprintf("経度: %d度%d分%2.5f秒  %2.8f度", d, m, s, lon);
}

} // namespace

QIcon DatumToolIcon()
{
    QPixmap picture(32, 32);
    // A new pixmap has undefined content, so it must be filled before anything is drawn on it.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x20, 0x50, 0x90), 1.5));
    p.setBrush(QColor(0x9c, 0xc8, 0xf0));
    p.drawEllipse(QRectF(2, 6, 20, 20));
    // The alpha of 200 lets the first disc show through where the two overlap.
    p.setBrush(QColor(0xf0, 0xc8, 0x70, 200));
    p.setPen(QPen(QColor(0x90, 0x50, 0x10), 1.5));
    p.drawEllipse(QRectF(10, 4, 20, 20));
    p.setPen(QPen(QColor(0x20, 0x20, 0x20), 1.0));
    // The two lines cross at (20, 14), the centre of the second disc.
    p.drawLine(QPointF(10, 14), QPointF(30, 14));
    p.drawLine(QPointF(20, 4), QPointF(20, 24));
    return QIcon(picture);
}

// Builds the whole result text without touching a widget, so it can be called without a dialog. It
// reads the title from gridPath but takes the shifts from the grid already loaded, so both must
// belong to the same file. The zone counts from 1 and matters for plane input only. If a
// conversion fails, the list ends with the heading of the result and no figures.
QStringList PointConversionLines(const DatumToolVariant& variant, const std::string& gridPath,
                                 bool latLonInput, bool packedInput, bool reverse, const QString& latitude,
                                 const QString& longitude, int zone, const QString& planeX, const QString& planeY)
{
    using conversion::EllipsoidKind;
    QStringList lines;
    lines << QStringLiteral("補間パラメーターファイル：") << QString::fromStdString(gridPath);
    std::string title;
    // An unreadable file merely leaves its title out, so the later lines have no fixed position in
    // the list.
    if (conversion::ReadFirstLine(gridPath, title))
        lines << QString::fromStdString(title);
    lines << QString::fromUtf8(reverse ? variant.reverseLine : variant.forwardLine);

    const bool tokyo = variant.pair == conversion::DatumPair::TokyoJgd2000;
    if (latLonInput) {
        lines << QStringLiteral("元緯度経度：");
        double lat = 0, lon = 0;
        // Latitude and longitude take the same path, and the pointer in each tuple carries the
        // parsed degrees out to lat and lon for the shift below.
        for (auto [text, value, format] :
             {std::tuple{&latitude, &lat, "緯度: %d度%d分%2.5f秒  %2.8f度"},
              std::tuple{&longitude, &lon, "経度: %d度%d分%2.5f秒  %2.8f度"}}) {
            const double number = ReadNumber(*text);
            int d, m, sign;
            double s;
            // Packed input 360607.2 is split into 36, 6 and 7.2 and gives 36.102 degrees. Decimal
            // input goes the other way and is split only for display.
            if (packedInput)
                conversion::PackedDmsToDegrees(number, *value, sign, d, m, s);
            else {
                *value = number;
                conversion::DegreesToDms(number, d, m, s, sign);
            }
            lines << QString::asprintf(format, d, m, s, *value);
        }
        lines << QStringLiteral("先緯度経度：");
        double lat2 = 0, lon2 = 0;
        const bool ok = reverse ? conversion::ShiftDatumInverse(lat, lon, lat2, lon2)
                                : conversion::ShiftDatumForward(lat, lon, lat2, lon2);
        if (ok)
            AddAngleLines(lines, lat2, lon2);
        return lines;
    }

    lines << QStringLiteral("元平面直角座標値：");
    const double x = ReadNumber(planeX);
    const double y = ReadNumber(planeY);
    lines << QString::asprintf("平面X: %2.4f 平面Y: %2.4f", x, y);
    lines << QStringLiteral("先平面直角座標値：");
    double x2 = 0, y2 = 0;
    bool ok = false;
    // The Tokyo pair changes the ellipsoid, so plane values must go through latitude and
    // longitude: unproject on the source ellipsoid, shift, project on the target one in the same
    // zone. JGD2000 and JGD2011 share GRS80, so the other pair needs no choice of ellipsoid here.
    if (tokyo) {
        const EllipsoidKind from = reverse ? EllipsoidKind::Grs80 : EllipsoidKind::Bessel;
        const EllipsoidKind to = reverse ? EllipsoidKind::Bessel : EllipsoidKind::Grs80;
        double lat = 0, lon = 0, lat2 = 0, lon2 = 0;
        // The chain stops at the first step that fails, so no later step works on coordinates that
        // were never computed.
        ok = conversion::PlaneToLatLon(x, y, zone, from, lat, lon) &&
             (reverse ? conversion::ShiftDatumInverse(lat, lon, lat2, lon2)
                      : conversion::ShiftDatumForward(lat, lon, lat2, lon2)) &&
             conversion::LatLonToPlane(lat2, lon2, zone, to, x2, y2);
    } else {
        ok = reverse ? conversion::ShiftPlaneInverse(x, y, zone, x2, y2) : conversion::ShiftPlaneForward(x, y, zone, x2, y2);
    }
    if (ok)
        lines << QString::asprintf("平面X: %10.4f　平面Y: %10.4f", x2, y2);
    return lines;
}

// The base class is built before variant_, so its arguments come from the parameter. Only a
// reference is kept: the variant must outlive the dialog, which the two static records do.
CDatumhopDlg::CDatumhopDlg(const DatumToolVariant& variant, QWidget* parent)
    : toolcommon::ToolDialog(MainDialogTemplate(variant), DatumToolIcon(), AboutInfo(variant), parent),
      variant_(variant)
{
}

CDatumhopDlg::~CDatumhopDlg()
{
    // The table belongs to the process, not to this object, so it would otherwise stay loaded
    // after the dialog is gone. For the same reason two of these dialogs cannot hold different
    // grids at once.
    conversion::ClearGridParameters();
}

// The pages are created here, not in the constructor, so the page pointers are null until this has
// run. The grid is loaded last, when a message about it can appear over a finished dialog; a
// failed load does not keep the dialog from opening.
bool CDatumhopDlg::OnInitDialog()
{
    toolcommon::ToolDialog::OnInitDialog();
    platform::TabControl* tab = Tab(IDC_TAB);
    tab->InsertItem(0, QStringLiteral("1点毎の変換"));
    tab->InsertItem(1, QStringLiteral("一括ファイル変換"));
    // Set before the pages are created on this state, so their grid buttons find a handler. Either
    // page's button ends up in the same method.
    state_.browseGridFile = [this] { OnBrowseGridFile(); };
    pointPage_ = new CJGD2000PointDlg(state_, this);
    filePage_ = new CJGD2000FileDlg(state_, this);
    pointPage_->Create(this);
    filePage_->Create(this);

    state_.gridPath = (platform::ProgramFolder() + "/" + QString::fromUtf8(variant_.gridFileName)).toStdString();
    const QString gridName = QString::fromUtf8(variant_.gridFileName);
    pointPage_->SetDlgItemText(IDC_POINT_GRID_NAME, gridName);
    filePage_->SetDlgItemText(IDC_FILE_GRID_NAME, gridName);

    // Both pages cover the same rectangle, so just one may be visible at a time.
    const QRect area = tab->DisplayRect();
    pointPage_->setGeometry(area);
    filePage_->setGeometry(area);
    tab->SetCurSel(0);
    ShowPage(0);
    // Connected after the first selection, so setting up the tab does not run the handler.
    connect(tab, &platform::TabControl::selectionChanged, this, [this](int index) { OnTabSelChange(index); });
    LoadGrid(state_.gridPath);
    return true;
}

// Clearing comes first, so a file that cannot be read does not leave the previous shifts in use
// under the new name. Only a negative result counts as failure.
void CDatumhopDlg::LoadGrid(const std::string& path)
{
    conversion::ClearGridParameters();
    if (conversion::ReadGridParameterFile(path) < 0)
        platform::MessageBox(conversion::GridFileErrorText(path), QString::fromUtf8(variant_.programName), MB_OK, this);
}

void CDatumhopDlg::ShowPage(int page)
{
    // Hiding both first makes the call independent of which page was in front. The cast gives the
    // two unrelated page pointers a common type for the conditional.
    pointPage_->hide();
    filePage_->hide();
    (page == 0 ? static_cast<QWidget*>(pointPage_) : filePage_)->show();
    currentPage_ = page;
}

void CDatumhopDlg::OnTabSelChange(int index)
{
    if (index != currentPage_)
        ShowPage(index);
}

void CDatumhopDlg::OnBrowseGridFile()
{
    const QString path = PickFile(this, false, kGridFilter);
    // An empty path means that nothing was picked; the grid, its path and the shown names stay as
    // they are.
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    // Both pages work with the one loaded grid, so both must show its name.
    pointPage_->SetDlgItemText(IDC_POINT_GRID_NAME, name);
    filePage_->SetDlgItemText(IDC_FILE_GRID_NAME, name);
    state_.gridPath = path.toStdString();
    LoadGrid(state_.gridPath);
}

// The base class's handler is not called; the button only starts the work of the page in front.
void CDatumhopDlg::OnOK()
{
    if (currentPage_ == 0)
        ConvertPoint();
    else
        RunFileJob();
}

void CDatumhopDlg::ConvertPoint()
{
    CJGD2000PointDlg& page = *pointPage_;
    // Everything is read from the controls at this moment. Angles count as packed unless the
    // decimal button is checked, and list index 0 is zone 1.
    const QStringList lines = PointConversionLines(
        variant_, state_.gridPath, page.RadioButton(IDC_LATLON_INPUT)->isChecked(),
        !page.RadioButton(IDC_DECIMAL_DEGREES)->isChecked(), page.CheckBox(IDC_POINT_REVERSE)->isChecked(),
        page.GetDlgItemText(IDC_LATITUDE), page.GetDlgItemText(IDC_LONGITUDE),
        page.ComboBox(IDC_POINT_ZONE)->currentIndex() + 1, page.GetDlgItemText(IDC_PLANE_X),
        page.GetDlgItemText(IDC_PLANE_Y));
    QListWidget* results = page.ListBox(IDC_RESULTS);
    results->clear();
    results->addItems(lines);
}

bool CDatumhopDlg::RunFileJob()
{
    // Brings the shared state up to date with paths typed into the fields; the check below and the
    // job read only that state.
    filePage_->ReadTypedPaths();
    if (state_.source.empty() || state_.target.empty() || !state_.kindChosen) {
        platform::MessageBox(QStringLiteral("変換元と変換先のファイルを選んでください。"), QStringLiteral("設定エラー"),
                             MB_OK, this);
        return false;
    }
    // The job is a copy, so later changes to the page do not reach a running conversion.
    DatumFileJob job;
    job.variant = &variant_;
    job.mode = state_.mode;
    job.direction = state_.direction;
    job.zone = filePage_->ComboBox(IDC_FILE_ZONE)->currentIndex() + 1;
    job.kind = state_.kind;
    job.source = state_.source;
    job.target = state_.target;
    // The job replaces the target whole; a missing source or a target that is
    // the source fails in the job before anything is replaced.
    std::error_code ec;
    // The error code overload keeps a path that cannot be examined from throwing; it just counts
    // as no regular file.
    if (std::filesystem::is_regular_file(job.source, ec) && TargetThatIsSource(job).empty()
        && !TargetFilesThere(job).empty()
        && platform::MessageBox(QStringLiteral("既存ファイルがあります、上書きしますか。"),
                                QStringLiteral("上書きの問い合わせ"), MB_YESNO, this) != IDYES)
        return false;

    toolcommon::ProgressDlg progress(ProgressDialogTemplate(), this);
    conversion::PointTextCounts counts;
    // The job is captured by value, but the dialog and the counts by reference. Both live in this
    // method, which stays in DoModal meanwhile; the counts are read only after it returns.
    progress.SetJob([job, &progress, &counts](toolcommon::JobReporter& reporter) {
        toolcommon::CaptionReporter withCaption(reporter, &progress, kCaptionId);
        return RunDatumFileJob(job, withCaption, &counts);
    });
    progress.DoModal();
    QString text;
    switch (progress.RunState()) {
    case toolcommon::kRunStateCancel: text = QStringLiteral("ユーザーがキャンセルしました。"); break;
    case toolcommon::kRunStateFailed: text = QStringLiteral("処理エラー、継続処理ができません。"); break;
    default: text = DatumJobEndText(counts); break;
    }
    platform::MessageBox(text, QStringLiteral("変換結果メセージ"), MB_OK, this);
    // True says that the job was started and its outcome shown, even if that was a cancel or a
    // failure.
    return true;
}

} // namespace datumtools
