/*
 * Moves the printer settings between their XML element and a QPrinter. WriteXml and ReadXml use
 * the same child names, so what one writes the other reads back, and ApplyTo hands the printer
 * name, paper size and orientation on to Qt.
 */
#include "viewer/print/printer_settings_record.h"

#include "platform/system/number_text.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Number 9 and any number not listed give A4. The record keeps its own number, so an unlisted size
// is still saved unchanged.
QPageSize::PageSizeId PageSizeOf(int paper)
{
    switch (paper) {
    case 1:
        return QPageSize::Letter;
    case 5:
        return QPageSize::Legal;
    case 8:
        return QPageSize::A3;
    case 11:
        return QPageSize::A5;
    case 12:
        return QPageSize::B4;
    case 13:
        return QPageSize::B5;
    default:
        return QPageSize::A4;
    }
}

} // namespace

void PrinterSettingsRecord::WriteXml(CXml* document, CXmlNode parent) const
{
    // The document serves only for this check; the element is appended through the parent.
    if (!document || parent.IsNull())
        throw XmlElementMissing("Printer");
    CXmlNode printer = parent.AppendElement("Printer");
    printer.AppendTextElement("DeviceName", DeviceName);
    printer.AppendTextElement("PaperSize", std::to_string(PaperSize));
    printer.AppendTextElement("PaperOrient", std::to_string(PaperOrient));
    printer.AppendTextElement("PaperSource", std::to_string(PaperSource));
    printer.AppendTextElement("MarginLeft", std::to_string(MarginLeft));
    printer.AppendTextElement("MarginTop", std::to_string(MarginTop));
    printer.AppendTextElement("MarginRight", std::to_string(MarginRight));
    printer.AppendTextElement("MarginBottom", std::to_string(MarginBottom));
}

void PrinterSettingsRecord::ReadXml(CXmlNode printer)
{
    auto number = [&](const char* key) {
        // Paper values are 16-bit fields of the printer's device mode.
        return platform::LeadingInteger(printer.RequiredChildText(key));
    };
    DeviceName = printer.RequiredChildText("DeviceName");
    // The cast keeps the low 16 bits: 65545 becomes 9. The margins below are not narrowed.
    PaperSize = static_cast<short>(number("PaperSize"));
    PaperOrient = static_cast<short>(number("PaperOrient"));
    PaperSource = static_cast<short>(number("PaperSource"));
    MarginLeft = number("MarginLeft");
    MarginTop = number("MarginTop");
    MarginRight = number("MarginRight");
    MarginBottom = number("MarginBottom");
}

void PrinterSettingsRecord::ApplyTo(QPrinter& printer) const
{
    // A printer that writes PDF skips the name. A name that is not installed is passed over, and
    // the printer stays as it was.
    if (printer.outputFormat() == QPrinter::NativeFormat && !DeviceName.empty()) {
        const QString name = QString::fromStdString(DeviceName);
        if (!QPrinterInfo::printerInfo(name).isNull())
            printer.setPrinterName(name);
    }
    printer.setPageSize(QPageSize(PageSizeOf(PaperSize)));
    // Any value other than 2, 0 included, means portrait.
    printer.setPageOrientation(PaperOrient == 2 ? QPageLayout::Landscape : QPageLayout::Portrait);
}
