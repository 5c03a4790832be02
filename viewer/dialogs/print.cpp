/*
 * Keeps the chosen printer with its paper settings and turns them into configured QPrinter jobs.
 * The settings exist twice: in the optional DevNames and DevMode blocks, and in cached members
 * such as Orientation and PaperSize. SyncFromDevMode copies the device mode into the cache,
 * ApplyDevMode copies cached values back, and ConfigureJob applies the device mode to a job, or
 * the cached paper when there is none. Printers are looked up through a replaceable PrinterSource.
 * Without a printer a job is set up as PDF output.
 */
#include "viewer/dialogs/print.h"

#include "platform/system/number_text.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Bin numbers of the platform against Qt's sources; the first eleven are
// one apart, the later bins are not.
struct BinRow {
    short bin;
    QPrinter::PaperSource source;
};
// Read in both directions by the two lookups below, which take the first match, so a bin or a
// source must not appear twice.
constexpr BinRow kBins[] = {
    {1, QPrinter::OnlyOne},        {2, QPrinter::Lower},         {3, QPrinter::Middle},
    {4, QPrinter::Manual},         {5, QPrinter::Envelope},      {6, QPrinter::EnvelopeManual},
    {7, QPrinter::Auto},           {8, QPrinter::Tractor},       {9, QPrinter::SmallFormat},
    {10, QPrinter::LargeFormat},   {11, QPrinter::LargeCapacity}, {14, QPrinter::Cassette},
    {15, QPrinter::FormSource},
};

constexpr short kUserPaper = 256; // a size given by length and width only

// Reads a QPrinter's current settings into a device mode. Lengths are in tenths of a millimetre,
// and the width is the shorter side whatever the orientation, which is kept apart: A4 gives 2100
// and 2970 in portrait and landscape alike.
DevModeBlock DevModeOf(const QPrinter& printer)
{
    DevModeBlock mode;
    mode.DeviceName = printer.printerName().toStdString();
    const QPageLayout layout = printer.pageLayout();
    mode.Orientation = layout.orientation() == QPageLayout::Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    const QPageSize size = layout.pageSize();
    // A size without a platform number is marked 256, so that PageSizeFromDevMode goes by the
    // measurements instead.
    mode.PaperSize = size.windowsId() > 0 ? static_cast<short>(size.windowsId()) : kUserPaper;
    const QSizeF mm = size.size(QPageSize::Millimeter);
    mode.PaperWidth = static_cast<short>(std::lround(std::min(mm.width(), mm.height()) * 10.0));
    mode.PaperLength = static_cast<short>(std::lround(std::max(mm.width(), mm.height()) * 10.0));
    mode.DefaultSource = BinFromPaperSource(printer.paperSource());
    mode.Color = printer.colorMode() == QPrinter::Color ? DMCOLOR_COLOR : DMCOLOR_MONOCHROME;
    mode.Copies = static_cast<short>(std::max(1, printer.copyCount()));
    mode.Collate = printer.collateCopies() ? 1 : 0;
    // Marks the settings filled in above; ConfigureJob skips a setting whose bit is missing.
    mode.Fields = DM_ORIENTATION | DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH | DM_COPIES | DM_DEFAULTSOURCE
        | DM_COLOR | DM_COLLATE;
    return mode;
}

// A temporary QPrinter made from `info` supplies the printer's own default settings.
PrinterBlocks BlocksOf(const QPrinterInfo& info)
{
    QPrinter printer(info, QPrinter::HighResolution);
    PrinterBlocks blocks;
    blocks.mode = DevModeOf(printer);
    blocks.mode.DeviceName = info.printerName().toStdString();
    blocks.names.Driver = info.makeAndModel().toStdString();
    blocks.names.Device = info.printerName().toStdString();
    blocks.names.Port = info.location().toStdString();
    return blocks;
}

// Asks Qt for the installed printers. A null QPrinterInfo, Qt's answer when there is no such
// printer, becomes an empty optional.
class SystemPrinterSource : public PrinterSource {
public:
    std::optional<PrinterBlocks> DefaultPrinter() override
    {
        const QPrinterInfo info = QPrinterInfo::defaultPrinter();
        if (info.isNull())
            return std::nullopt;
        return BlocksOf(info);
    }
    std::optional<PrinterBlocks> FindPrinter(const std::string& name) override
    {
        if (name.empty())
            return std::nullopt;
        const QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(name));
        if (info.isNull())
            return std::nullopt;
        return BlocksOf(info);
    }
};

// Returns a reference to the static pointer so that SetPrinterSource can assign through it. Null
// stands for the system's printers.
PrinterSource*& InstalledSource()
{
    static PrinterSource* source = nullptr;
    return source;
}

PrinterSource& Source()
{
    static SystemPrinterSource system;
    PrinterSource* installed = InstalledSource();
    return installed ? *installed : system;
}

short ShortNumber(const std::string& text)
{
    return static_cast<short>(platform::LeadingInteger(text));
}

} // namespace

// Null brings back the system's printers. The source is not owned here: it must outlive its use,
// and the returned previous one lets a caller restore it.
PrinterSource* SetPrinterSource(PrinterSource* source)
{
    PrinterSource* previous = InstalledSource();
    InstalledSource() = source;
    return previous;
}

// A known paper number wins over the measurements: 9 gives A4 whatever the width and length say.
// With 256 or an unknown number, a width of 1000 and a length of 2000 give 100 x 200 mm. If either
// measurement is not above 0, the result is A4.
QPageSize PageSizeFromDevMode(const DevModeBlock& mode)
{
    const QPageSize::PageSizeId id = QPageSize::id(mode.PaperSize);
    if (mode.PaperSize != kUserPaper && id != QPageSize::Custom)
        return QPageSize(id);
    if (mode.PaperWidth > 0 && mode.PaperLength > 0)
        return QPageSize(QSizeF(mode.PaperWidth / 10.0, mode.PaperLength / 10.0), QPageSize::Millimeter);
    return QPageSize(QPageSize::A4);
}

// A bin without a row falls back to automatic choice, as BinFromPaperSource does in the other
// direction.
QPrinter::PaperSource PaperSourceFromBin(short bin)
{
    for (const BinRow& row : kBins) {
        if (row.bin == bin)
            return row.source;
    }
    return QPrinter::Auto;
}

short BinFromPaperSource(QPrinter::PaperSource source)
{
    for (const BinRow& row : kBins) {
        if (row.source == source)
            return row.bin;
    }
    return DMBIN_AUTO;
}

CPrint::CPrint()
{
    LoadDefaultPrinter();
}

CPrint::~CPrint() = default;

// Sets or clears both blocks together, since other methods need the pair, then refreshes the
// cache.
void CPrint::LoadDefaultPrinter()
{
    const std::optional<PrinterBlocks> printer = Source().DefaultPrinter();
    if (printer) {
        DevNames = printer->names;
        DevMode = printer->mode;
    } else {
        DevNames.reset();
        DevMode.reset();
    }
    SyncFromDevMode();
}

// Without a device mode just the name is cleared: paper, orientation and source keep their last
// values, which ConfigureJob and WriteXml still use.
void CPrint::SyncFromDevMode()
{
    if (!DevMode) {
        DeviceName.clear();
        return;
    }
    DeviceName = DevMode->DeviceName;
    Orientation = DevMode->Orientation;
    PaperSize = DevMode->PaperSize;
    PaperLength = DevMode->PaperLength;
    PaperWidth = DevMode->PaperWidth;
    PaperSource = DevMode->DefaultSource;
    Fields = DevMode->Fields;
    Color = DevMode->Color;
}

// Either output may be null. When the printer is not found, both are left as they were.
BOOL CPrint::OpenPrinterSettings(const std::string& name, DevNamesBlock* names, DevModeBlock* mode)
{
    const std::optional<PrinterBlocks> printer = Source().FindPrinter(name);
    if (!printer)
        return FALSE;
    if (names)
        *names = printer->names;
    if (mode)
        *mode = printer->mode;
    return TRUE;
}

void CPrint::ReadXml(CXmlNode printer)
{
    // Each value is kept as soon as it is read, so that a missing child
    // leaves the earlier ones in place.
    DeviceName = printer.RequiredChildText("DeviceName");
    PaperSize = ShortNumber(printer.RequiredChildText("PaperSize"));
    Orientation = ShortNumber(printer.RequiredChildText("PaperOrient"));
    PaperSource = ShortNumber(printer.RequiredChildText("PaperSource"));
    MarginLeft = platform::LeadingInteger(printer.RequiredChildText("MarginLeft"));
    MarginTop = platform::LeadingInteger(printer.RequiredChildText("MarginTop"));
    MarginRight = platform::LeadingInteger(printer.RequiredChildText("MarginRight"));
    MarginBottom = platform::LeadingInteger(printer.RequiredChildText("MarginBottom"));

    DevNamesBlock names;
    DevModeBlock mode;
    // The printer named in the file comes first, then the default printer, then none. DeviceName
    // keeps the file's name in all three cases, because the cache is not refreshed here; doing so
    // would overwrite the values just read with the printer's own.
    if (OpenPrinterSettings(DeviceName, &names, &mode)) {
        DevNames = names;
        DevMode = mode;
    } else if (const std::optional<PrinterBlocks> fallback = Source().DefaultPrinter()) {
        DevNames = fallback->names;
        DevMode = fallback->mode;
    } else {
        DevNames.reset();
        DevMode.reset();
    }
    if (!DevMode)
        return;
    // The file's values replace the printer's defaults where the device mode marks the setting as
    // used.
    if (DevMode->Fields & DM_PAPERSIZE)
        DevMode->PaperSize = PaperSize;
    if (DevMode->Fields & DM_ORIENTATION)
        DevMode->Orientation = Orientation;
    if (DevMode->Fields & DM_DEFAULTSOURCE)
        DevMode->DefaultSource = PaperSource;
}

// Writes the cached members, not the device mode, under the element names ReadXml looks for. The
// check comes before the first append, so a failed call leaves the document as it was. Margins are
// whole hundredths of a millimetre.
void CPrint::WriteXml(CXml* document, CXmlNode parent)
{
    if (!document || parent.IsNull())
        throw XmlElementMissing("Printer");
    CXmlNode printer = parent.AppendElement("Printer");
    printer.AppendTextElement("DeviceName", DeviceName);
    printer.AppendTextElement("PaperSize", std::to_string(PaperSize));
    printer.AppendTextElement("PaperOrient", std::to_string(Orientation));
    printer.AppendTextElement("PaperSource", std::to_string(PaperSource));
    printer.AppendTextElement("MarginLeft", std::to_string(MarginLeft));
    printer.AppendTextElement("MarginTop", std::to_string(MarginTop));
    printer.AppendTextElement("MarginRight", std::to_string(MarginRight));
    printer.AppendTextElement("MarginBottom", std::to_string(MarginBottom));
}

// Chooses the output first, then the paper and the other settings. Margins are not set here; a
// caller that needs them has to do so afterwards, as PageSetup does.
void CPrint::ConfigureJob(QPrinter* job) const
{
    if (DevNames && !DevNames->Device.empty()) {
        job->setOutputFormat(QPrinter::NativeFormat);
        job->setPrinterName(QString::fromStdString(DevNames->Device));
    } else {
        job->setOutputFormat(QPrinter::PdfFormat);
        // A file has no unprintable border: the margins count from the paper's edge.
        job->setFullPage(true);
    }
    if (!DevMode) {
        // Without a printer the paper read from the work file still holds.
        DevModeBlock paper;
        paper.PaperSize = PaperSize;
        paper.PaperLength = PaperLength;
        paper.PaperWidth = PaperWidth;
        job->setPageSize(PageSizeFromDevMode(paper));
        job->setPageOrientation(Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
        return;
    }
    const DevModeBlock& mode = *DevMode;
    // Any of the three bits is enough, because PageSizeFromDevMode itself chooses between the
    // number and the measurements.
    if (mode.Fields & (DM_PAPERSIZE | DM_PAPERLENGTH | DM_PAPERWIDTH))
        job->setPageSize(PageSizeFromDevMode(mode));
    if (mode.Fields & DM_ORIENTATION)
        job->setPageOrientation(mode.Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape
                                                                        : QPageLayout::Portrait);
    if (mode.Fields & DM_DEFAULTSOURCE)
        job->setPaperSource(PaperSourceFromBin(mode.DefaultSource));
    if (mode.Fields & DM_COLOR)
        job->setColorMode(mode.Color == DMCOLOR_COLOR ? QPrinter::Color : QPrinter::GrayScale);
    // A stored count of 0 or less still prints one copy.
    if (mode.Fields & DM_COPIES)
        job->setCopyCount(std::max<int>(1, mode.Copies));
    if (mode.Fields & DM_COLLATE)
        job->setCollateCopies(mode.Collate != 0);
}

// Looks for the default printer when none is held; if one is found, its settings also replace the
// cached ones. The answer is TRUE even without a printer, since ConfigureJob then prepares a PDF
// job.
BOOL CPrint::CreatePrinterDC(QPrinter* job)
{
    if (!DevNames || !DevMode)
        LoadDefaultPrinter();
    if (job)
        ConfigureJob(job);
    return TRUE;
}

// Brings changes made to the cached members into the device mode before a job is configured.
// Without both blocks there is nothing to write to, and the job is configured from what is there.
BOOL CPrint::ApplyDevMode(DeviceContext*, QPrinter* job)
{
    if (!DevNames || !DevMode) {
        if (job)
            ConfigureJob(job);
        return TRUE;
    }
    // The job works on the stored device mode itself, so the cache lands in it.
    DevMode->PaperSize = PaperSize;
    DevMode->Orientation = Orientation;
    DevMode->DefaultSource = PaperSource;
    // The cached bits replace the stored ones too, so they decide which settings ConfigureJob
    // applies.
    DevMode->Fields = Fields;
    DevMode->Color = Color;
    if (job)
        ConfigureJob(job);
    return TRUE;
}

// Replaces both blocks or, on false, neither. The cache is not touched, so callers have to run
// SyncFromDevMode afterwards.
bool CPrint::TakeDialogPrinter(const QPrinter& printer)
{
    // A file output chosen in the dialog is no printer to keep.
    if (printer.outputFormat() != QPrinter::NativeFormat || printer.printerName().isEmpty())
        return false;
    const QPrinterInfo info(printer);
    DevNamesBlock names;
    names.Driver = info.makeAndModel().toStdString();
    names.Device = printer.printerName().toStdString();
    names.Port = info.location().toStdString();
    DevNames = names;
    DevMode = DevModeOf(printer);
    return true;
}

void CPrint::PrintSetup(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    // Without a stored printer the dialog starts from Qt's own defaults.
    if (DevNames && DevMode)
        ConfigureJob(&printer);
    QPrintDialog dialog(&printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
    dialog.setOption(QAbstractPrintDialog::PrintCollateCopies, true);
    dialog.setOption(QAbstractPrintDialog::PrintShowPageSize, true);
    if (dialog.exec() == QDialog::Accepted)
        TakeDialogPrinter(printer);
    // Runs after a cancel as well, which sets the cache back to the stored device mode.
    SyncFromDevMode();
}

void CPrint::PageSetup(QWidget* parent)
{
    QPrinter printer(QPrinter::HighResolution);
    ConfigureJob(&printer);
    // The dialog opens with the orientation the map prints with, which is
    // the cache's even where the device mode does not mark it.
    printer.setPageOrientation(Orientation == DMORIENT_LANDSCAPE ? QPageLayout::Landscape : QPageLayout::Portrait);
    // ConfigureJob turns full page on for a PDF job; it is turned off again before the margins are
    // set.
    printer.setFullPage(false);
    // Margins are stored in hundredths of a millimetre: 1500 is shown as 15.0 mm, and an answer of
    // 12.7 mm is stored as 1270.
    printer.setPageMargins(
        QMarginsF(MarginLeft / 100.0, MarginTop / 100.0, MarginRight / 100.0, MarginBottom / 100.0),
        QPageLayout::Millimeter);
    QPageSetupDialog dialog(&printer, parent);
    if (dialog.exec() == QDialog::Accepted) {
        const bool taken = TakeDialogPrinter(printer);
        const QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
        MarginLeft = static_cast<LONG>(std::lround(margins.left() * 100.0));
        MarginTop = static_cast<LONG>(std::lround(margins.top() * 100.0));
        MarginRight = static_cast<LONG>(std::lround(margins.right() * 100.0));
        MarginBottom = static_cast<LONG>(std::lround(margins.bottom() * 100.0));
        // A job to a file is no printer to keep, but its paper is the map's.
        if (!taken) {
            const DevModeBlock chosen = DevModeOf(printer);
            Orientation = chosen.Orientation;
            PaperSize = chosen.PaperSize;
            PaperLength = chosen.PaperLength;
            PaperWidth = chosen.PaperWidth;
            // The device mode has to receive the paper as well, or the SyncFromDevMode below would
            // put the old values back into the cache. Without a device mode the cached values are
            // left alone there and hold.
            if (DevMode) {
                DevMode->Orientation = chosen.Orientation;
                DevMode->PaperSize = chosen.PaperSize;
                DevMode->PaperLength = chosen.PaperLength;
                DevMode->PaperWidth = chosen.PaperWidth;
            }
        }
    }
    SyncFromDevMode();
}

// Measures the printable area in device pixels on a temporary high-resolution printer set up like
// a real job. The cached margins play no part, as ConfigureJob does not apply them. Either output
// may be null, and both are left untouched when the answer is FALSE.
BOOL CPrint::GetPageMetrics(int* width, int* height)
{
    if (!DevNames || !DevMode)
        return FALSE;
    QPrinter printer(QPrinter::HighResolution);
    ConfigureJob(&printer);
    if (!printer.isValid())
        return FALSE;
    const QRectF page = printer.pageRect(QPrinter::DevicePixel);
    if (width)
        *width = std::abs(static_cast<int>(page.width()));
    if (height)
        *height = std::abs(static_cast<int>(page.height()));
    return TRUE;
}
