// Printing of the map on one page and the print preview's opening.
#include "viewer/view/map_view.h"

#include "viewer/decorations/decoration_units.h"
#include "viewer/dialogs/dic.h"
#include "viewer/layer/area_image_export.h"
#include "viewer/layer/image_obj.h"
#include "viewer/legend/legend_view.h"
#include "viewer/view/map_print_preview.h"

#include "platform/desktop/message_box.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kOpenStreetMapIndex = 35;

QString DocumentName(const QWidget* view)
{
    const QString title = QStringLiteral("Chartwise");
    if (!title.isEmpty())
        return title;
    for (const QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (!w->windowTitle().isEmpty())
            return w->windowTitle();
    }
    return {};
}

// Hundredths of a millimetre on a device of `dpi` dots per inch.
int HimetricToDevice(LONG value, int dpi)
{
    return decoration::MulDiv(static_cast<int>(value), dpi, 2540);
}

} // namespace

bool CMapView::OnPreparePrinting(QPrinter* job)
{
    if (!job)
        return false;
    job->setFromTo(1, 1);
    PrintSettings.CreatePrinterDC(job);
    // Qt draws its own page numbers; the text is looked up so that a loaded
    // dictionary is consulted exactly as for the other captions.
    (void)CDic::Lookup("Preview", "PAGEDESC", "Page %u\nPages %u-%u\n", true);
    return true;
}

void CMapView::OnBeginPrinting(DeviceContext* dc, QPrinter* job)
{
    // A job already directed to a file (a test, a PDF export) stays so.
    const QString file = job ? job->outputFileName() : QString();
    const QPrinter::OutputFormat format = job ? job->outputFormat() : QPrinter::NativeFormat;
    PrintSettings.ApplyDevMode(dc, job);
    if (job && !file.isEmpty()) {
        job->setOutputFormat(format);
        job->setOutputFileName(file);
    }
}

void CMapView::OnFilePrint()
{
    QPrinter job(QPrinter::HighResolution);
    if (!OnPreparePrinting(&job))
        return;
    // Without a printer the page goes to a PDF file that the user names;
    // a job without a file name would end silently.
    const bool toFile = job.outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        const QString file = AskPdfPath();
        if (file.isEmpty())
            return;
        job.setOutputFileName(file);
    }
    const bool printed = PrintMap(&job);
    if (!toFile)
        return;
    const QString shown = QDir::toNativeSeparators(job.outputFileName());
    platform::AfxMessageBox(printed ? QString::fromUtf8("プリンターがないので、「%1」にPDFで保存しました。").arg(shown)
                                    : QString::fromUtf8("「%1」に書き込めません。保存先のフォルダーと書き込みの権限を確認ください。")
                                          .arg(shown));
}

QString CMapView::AskPdfPath()
{
    QString name = m_host ? QFileInfo(m_host->MapFilePath()).completeBaseName() : QString();
    if (name.isEmpty())
        name = QString::fromUtf8("無題");
    const QString folder = QString::fromStdString(GetUserDataFolder());
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    QFileDialog dialog(this, QString::fromUtf8("PDFファイルに印刷"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({QStringLiteral("PDF(*.pdf)")});
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (!folder.isEmpty())
        dialog.setDirectory(folder);
    dialog.selectFile(name + QStringLiteral(".pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

bool CMapView::PrintMap(QPrinter* job)
{
    if (!job)
        return false;
    job->setDocName(DocumentName(this));
    job->setFromTo(1, 1);
    DeviceContext dc(job);
    OnBeginPrinting(&dc, job);
    if (!dc.Painter())
        return false; // no printer to draw on: the job ends here
    OnPrint(&dc);
    OnEndPrinting(&dc);
    dc.EndPainting();
    return true;
}

void CMapView::OnPrint(DeviceContext* dc)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    const auto lock = LockDrawing();
    int sl = 0, st = 0, sr = 0, sb = 0;
    GetDeviceRect(&sl, &st, &sr, &sb);
    double wl = 0.0, wt = 0.0, wr = 0.0, wb = 0.0;
    GetWorldRect(&wl, &wt, &wr, &wb);
    double cx = 0.0, cy = 0.0;
    GetWorldCenter(&cx, &cy);

    const QPaintDevice* device = dc->Device();
    const int pageWidth = device->width();
    const int pageHeight = device->height();
    const int dpiX = decoration::DpiX(dc);
    const int dpiY = decoration::DpiY(dc);
    const RECT map {HimetricToDevice(PrintSettings.MarginLeft, dpiX), HimetricToDevice(PrintSettings.MarginTop, dpiY),
                    pageWidth - HimetricToDevice(PrintSettings.MarginRight, dpiX),
                    pageHeight - HimetricToDevice(PrintSettings.MarginBottom, dpiY)};
    PrinterPixelsPerCm = dpiX / 2.54;
    PrinterDpi = dpiX;

    const double screenWidth = std::max(1, sr - sl);
    const double screenHeight = std::max(1, sb - st);
    // The screen's scale, unless the page is narrower or shorter than the
    // view (a portrait page under a wide window): then the scale that fits
    // the whole view on it, so that nothing the user sees is cut off.
    const double pageWidthCm = std::max(1, map.right - map.left) / PrinterPixelsPerCm;
    const double pageHeightCm = std::max(1, map.bottom - map.top) / PrinterPixelsPerCm;
    const double fit = std::max({1.0, (screenWidth / ScreenPixelsPerCm) / pageWidthCm,
                                 (screenHeight / ScreenPixelsPerCm) / pageHeightCm});
    const double halfWidth = fit * std::fabs(wr - wl) * 0.5 * pageWidthCm / (screenWidth / ScreenPixelsPerCm);
    const double halfHeight = fit * std::fabs(wt - wb) * 0.5 * pageHeightCm / (screenHeight / ScreenPixelsPerCm);
    SetDeviceRect(map.left, map.top, map.right, map.bottom);
    const double pl = cx - halfWidth, pt = cy + halfHeight, pr = cx + halfWidth, pb = cy - halfHeight;
    SetWorldRect(pl, pt, pr, pb);

    SetOutputDC(dc);
    RedrawAll = 1;
    painter->save();
    painter->setClipRect(QRect(map.left, map.top, map.right - map.left, map.bottom - map.top));
    OnDraw(dc);

    SetOutputDC(dc);
    if (SketchObjectCount() > 0)
        DrawSketchObjects(dc);
    const int factor = ScreenDpi > 0 ? PrinterDpi / ScreenDpi : 1;
    const int frameWidth = std::max(1, factor);
    painter->setPen(QPen(Qt::black, frameWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter->setBrush(Qt::NoBrush);
    // The pen runs along the inside of the clip: centred on the edges, the
    // right and bottom halves would be cut away and those edges all but vanish.
    const double half = frameWidth / 2.0;
    painter->drawRect(QRectF(map.left + half, map.top + half, map.right - map.left - frameWidth,
                             map.bottom - map.top - frameWidth));
    if (ShowCompass)
        Compass.Draw(dc, map);
    if (ShowScaleBar) {
        const double scale = ComputeScaleForRect(dc, pl, pt, pr, pb, map.right - map.left, map.bottom - map.top);
        ScaleBar.SetScale(scale * 100);
        ScaleBar.Draw(dc, map);
    }
    CImageObj* defined = Legend ? Legend->DefinedLayer() : nullptr;
    if (defined && !defined->Attribution.empty()) {
        QFont font(defined->Index == kOpenStreetMapIndex ? QStringLiteral("Arial") : QStringLiteral("MS UI Gothic"));
        font.setPixelSize(std::max(1, decoration::MulDiv(8, dpiY, 72)));
        font.setBold(true);
        painter->setFont(font);
        const int ox = HimetricToDevice(900, dpiX);
        const int oy = HimetricToDevice(300, dpiY);
        const int halo = std::max(1, decoration::MulDiv(1, dpiY, 72));
        const int height = QFontMetrics(font, painter->device()).height();
        decoration::DrawHaloText(*painter, QString::fromStdString(defined->Attribution), map.left + ox,
                                 map.bottom - (height + oy), halo, 0, false);
    }
    painter->restore();

    SetDeviceRect(sl, st, sr, sb);
    SetWorldRect(wl, wt, wr, wb);
    SetWorldCenter(cx, cy);
    SetOutputDC(GetWindowDC());
    Invalidate();
}

void CMapView::OnEndPrinting(DeviceContext*)
{
    RedrawAll = 1;
}

void CMapView::OnFilePrintPreview()
{
    if (PreviewActive && m_previewFrame) {
        m_previewFrame->raise();
        m_previewFrame->activateWindow();
        m_previewFrame->setFocus();
        return;
    }
    auto* frame = new CPrintPreviewFrame(std::make_unique<CPrintPreview>(this, window()));
    m_previewFrame = frame;
    PreviewActive = 1;
    frame->StartPreview();
}

QWidget* CMapView::PreviewFrame() const
{
    return PreviewActive ? m_previewFrame : nullptr;
}

void CMapView::OnPreviewClosed()
{
    PreviewActive = 0;
    m_previewFrame = nullptr;
    RedrawAll = 1;
    Invalidate();
}
