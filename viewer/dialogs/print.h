#pragma once
// The printer settings of one printable window (the map view, the attribute
// table): which printer, its device names and device mode, paper size,
// orientation and source in the platform's paper and bin numbering, and four
// page margins in hundredths of a millimetre. The owner hands them to the
// print, print-setup and page-setup dialogs, applies them to a print job and
// keeps them in its work-file section as a "Printer" element.
//
// A new object takes the default printer at once. Without any printer (a
// headless machine) the blocks stay empty, the cached values keep A4
// landscape, and a print job prepared from them goes to a PDF file on the
// cached paper size and orientation, margins counted from the paper's edge. A
// printer named in a work file that is not installed is replaced by the
// default printer without a message, while its name is kept for the next
// save. User-interface thread only.

#include "platform/formats/xml.h"
#include "platform/system/win_types.h"

#include <QPrinter>

#include <optional>
#include <string>

class DeviceContext;
class QWidget;

// Field bits of DevModeBlock::Fields.
inline constexpr DWORD DM_ORIENTATION = 0x00000001;
inline constexpr DWORD DM_PAPERSIZE = 0x00000002;
inline constexpr DWORD DM_PAPERLENGTH = 0x00000004;
inline constexpr DWORD DM_PAPERWIDTH = 0x00000008;
inline constexpr DWORD DM_COPIES = 0x00000100;
inline constexpr DWORD DM_DEFAULTSOURCE = 0x00000200;
inline constexpr DWORD DM_COLOR = 0x00000800;
inline constexpr DWORD DM_COLLATE = 0x00008000;

inline constexpr short DMORIENT_PORTRAIT = 1;
inline constexpr short DMORIENT_LANDSCAPE = 2;
inline constexpr short DMPAPER_A4 = 9;
inline constexpr short DMBIN_AUTO = 7;
inline constexpr short DMCOLOR_MONOCHROME = 1;
inline constexpr short DMCOLOR_COLOR = 2;

// What a printer's device mode says of the job, in the platform's numbers.
struct DevModeBlock {
    std::string DeviceName;
    short Orientation = DMORIENT_PORTRAIT;
    short PaperSize = DMPAPER_A4;
    short PaperLength = 2970; // tenths of a millimetre
    short PaperWidth = 2100;
    short DefaultSource = DMBIN_AUTO;
    DWORD Fields = 0; // which of the values the printer honours
    short Color = DMCOLOR_MONOCHROME;
    short Copies = 1;
    short Collate = 0;
    friend bool operator==(const DevModeBlock&, const DevModeBlock&) = default;
};

struct DevNamesBlock {
    std::string Driver;
    std::string Device;
    std::string Port;
    WORD Default = 0;
    friend bool operator==(const DevNamesBlock&, const DevNamesBlock&) = default;
};

struct PrinterBlocks {
    DevNamesBlock names;
    DevModeBlock mode;
};

// Where the installed printers are learnt from: the system's print service,
// or a stand-in a test installs.
class PrinterSource {
public:
    virtual ~PrinterSource() = default;
    virtual std::optional<PrinterBlocks> DefaultPrinter() = 0;
    virtual std::optional<PrinterBlocks> FindPrinter(const std::string& name) = 0;
};

// Replaces the source (null restores the system's); returns the one replaced.
PrinterSource* SetPrinterSource(PrinterSource* source);

// Between the platform's numbering and Qt's page sizes and paper sources.
// Unknown paper codes give a custom size from the paper's tenths of a
// millimetre; unknown sources give Auto.
QPageSize PageSizeFromDevMode(const DevModeBlock& mode);
QPrinter::PaperSource PaperSourceFromBin(short bin);
short BinFromPaperSource(QPrinter::PaperSource source);

class CPrint {
public:
    CPrint();
    virtual ~CPrint();
    CPrint(const CPrint&) = delete;
    CPrint& operator=(const CPrint&) = delete;

    std::optional<DevNamesBlock> DevNames; // none while no printer is known
    std::optional<DevModeBlock> DevMode;
    LONG MarginLeft = 1000;
    LONG MarginTop = 1000;
    LONG MarginRight = 1000;
    LONG MarginBottom = 1000;
    // The printer name in effect: the device mode's, or the one read from
    // the work file; empty when no device mode is known.
    std::string DeviceName;
    // A cache of the device mode, refreshed by SyncFromDevMode and written
    // into a job by ApplyDevMode.
    short Orientation = DMORIENT_LANDSCAPE;
    short PaperSize = DMPAPER_A4;
    short PaperLength = 2970;
    short PaperWidth = 2100;
    short PaperSource = DMBIN_AUTO;
    DWORD Fields = DM_ORIENTATION;
    short Color = DMCOLOR_MONOCHROME;

    void LoadDefaultPrinter();
    void SyncFromDevMode();
    // The blocks of an installed printer by name; FALSE when there is none.
    static BOOL OpenPrinterSettings(const std::string& name, DevNamesBlock* names, DevModeBlock* mode);

    // Reads the "Printer" element; a missing child throws XmlElementMissing
    // with the values read before it kept and the blocks not rebuilt.
    void ReadXml(CXmlNode printer);
    // Appends "Printer" with its eight children under `parent`; throws
    // XmlElementMissing under a null document or parent.
    void WriteXml(CXml* document, CXmlNode parent);

    // Sets a job up for the stored printer (the default printer when none is
    // stored; PDF output when there is none at all). Always TRUE.
    BOOL CreatePrinterDC(QPrinter* job);
    // Writes paper size, orientation, source, fields and colour of the
    // cache into the stored device mode and applies it to the job; without
    // stored blocks the cached paper size and orientation go to the job
    // directly. TRUE.
    BOOL ApplyDevMode(DeviceContext* dc, QPrinter* job);
    // The print-setup and page-setup dialogs on copies of the settings; OK
    // keeps the dialog's printer (and, for page setup, its margins).
    void PrintSetup(QWidget* parent = nullptr);
    void PageSetup(QWidget* parent = nullptr);
    // Printable width and height in device pixels of the stored printer;
    // FALSE (nothing set) when it cannot be had.
    BOOL GetPageMetrics(int* width, int* height);

private:
    void ConfigureJob(QPrinter* job) const;
    // False when the dialog's printer is a file, which is not kept.
    bool TakeDialogPrinter(const QPrinter& printer);
};
