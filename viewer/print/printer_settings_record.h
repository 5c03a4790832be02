#pragma once
// The printer settings that the map view and the attribute table keep and
// save as their "Printer" element: printer name, paper size (DMPAPER
// numbers, 9 = A4), orientation (1 portrait, 2 landscape), paper source
// (DMBIN numbers, 7 = automatic) and the four margins in 0.01 mm. It only
// carries the values; the printer-settings class with its dialogs and the
// printer lookups takes its place when it arrives.
//
// ReadXml throws XmlElementMissing at the first missing child (and for a
// null element); the values read before it stay.

#include "platform/formats/xml.h"

#include <string>

class QPrinter;

class PrinterSettingsRecord {
public:
    std::string DeviceName;
    int PaperSize = 9;
    int PaperOrient = 2;
    int PaperSource = 7;
    int MarginLeft = 1000;
    int MarginTop = 1000;
    int MarginRight = 1000;
    int MarginBottom = 1000;

    void WriteXml(CXml* document, CXmlNode parent) const;
    void ReadXml(CXmlNode printer);

    // The named printer when it is installed (the default printer
    // otherwise), with the paper and orientation applied.
    void ApplyTo(QPrinter& printer) const;
};
