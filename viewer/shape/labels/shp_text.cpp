/*
 * Keeps the fonts of a layer that draws table values as map labels, and moves them between the
 * layer style, the table, the settings file and the dialogs. IndividualFont steers it all: -1
 * draws with the layer font, 1 takes a record's font from FontDataArray, 2 parses it from the
 * table's zqfont column, and 0 still falls back to the layer font per record. A font travels as
 * comma-separated text, as FontSpecFields, as a FontData entry or as LabelSettings for drawing,
 * with FontSpecFields as the hub. Open must come before drawing, since it finds the font column.
 */
#include "viewer/shape/labels/shp_text.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/dbf_records.h"
#include "platform/formats/shape_index.h"
#include "platform/system/number_text.h"
#include "platform/system/text_codec.h"
#include "viewer/canvas/device_context.h"
#include "viewer/canvas/draw_ctrl.h"
#include "viewer/canvas/trunc_int.h"
#include "viewer/decorations/decoration_units.h"
#include "viewer/shape/dbf_text.h"
#include "viewer/shape/labels/text_layer_dlg.h"

#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

// A LOGFONT face array has 32 places, one of them for the closing null.
constexpr int kFaceNameLimit = 31;  // characters a LOGFONT face holds
constexpr int kEntryNameLimit = 49; // characters a FontData face holds

// The limit counts UTF-16 units, not UTF-8 bytes, so a Japanese face name of 31 characters passes
// whole although it takes about 93 bytes. Shorter texts come back unchanged.
std::string CutCharacters(const std::string& text, int limit)
{
    const QString wide = QString::fromStdString(text);
    return wide.size() <= limit ? text : wide.left(limit).toStdString();
}

std::string Trimmed(const std::string& text)
{
    return QString::fromStdString(text).trimmed().toStdString();
}

// A negative lfHeight asks for the character height rather than the cell height, so -10 is a size
// of 10. The rest of this file keeps that sign: sizes in dialogs and entries are positive and are
// negated on the way into a LOGFONT.
LOGFONT LayerDefaultFont()
{
    LOGFONT font;
    font.lfHeight = -10;
    font.lfWeight = 400;
    font.lfCharSet = 1;
    font.lfOutPrecision = 4;
    font.lfClipPrecision = 1;
    font.lfPitchAndFamily = 0x10;
    font.lfFaceName = "MS UI Gothic";
    return font;
}

// The cleared LOGFONT that a record's or an entry's font is loaded into.
LOGFONT BlankRecordFont()
{
    LOGFONT font;
    font.lfCharSet = 1;
    font.lfOutPrecision = 4;
    font.lfClipPrecision = 1;
    font.lfPitchAndFamily = 0x10;
    return font;
}

bool EqualsNoCase(const std::string& a, const char* b)
{
    return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// The label settings of one font text on a blank record font.
LabelSettings LabelSettingsOf(const FontSpecFields& f, LONG weight)
{
    LabelSettings s;
    s.Font = BlankRecordFont();
    s.Font.lfFaceName = CutCharacters(f.face, kFaceNameLimit);
    s.Font.lfHeight = -f.size;
    // LOGFONT counts the angle in tenths of a degree: 45.5 becomes 455, and anything finer than a
    // tenth is cut off.
    s.Font.lfEscapement = TruncToInt(f.angle * 10);
    // The weight comes from the caller because the two sources differ: a table field holds a
    // LOGFONT weight such as 700, an entry only a 0 or 1 flag.
    s.Font.lfWeight = weight;
    s.Font.lfItalic = static_cast<BYTE>(f.italic);
    s.Font.lfUnderline = static_cast<BYTE>(f.underline);
    s.Font.lfStrikeOut = static_cast<BYTE>(f.strikeout);
    s.BKMode = f.bkMode;
    s.Shade = static_cast<BYTE>(f.shade);
    s.TextColor = f.color;
    s.BKColor = f.bkColor;
    s.LineSlop = f.slop;
    s.Align = f.align;
    s.OffsetX = f.offsetX;
    s.OffsetY = f.offsetY;
    return s;
}

} // namespace

// Splits the text at its commas and reads the fields by position, so their order here has to match
// the one FormatFontSpec writes. Empty fields in the middle keep their place.
FontSpecFields ParseFontSpec(const std::string& text)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(text);
    while (std::getline(in, field, ','))
        fields.push_back(field);
    // A text with fewer than 15 fields is accepted: "Arial,12" gives face and size, and the other
    // fields are converted from an empty string instead of reading past the end of the vector.
    const auto at = [&](size_t i) -> std::string { return i < fields.size() ? fields[i] : std::string(); };
    const auto integer = [&](size_t i) { return platform::LeadingInteger(at(i)); };
    FontSpecFields f;
    f.face = at(0);
    f.size = integer(1);
    f.angle = platform::LeadingDecimal(at(2));
    f.weight = integer(3);
    f.italic = integer(4);
    f.underline = integer(5);
    f.strikeout = integer(6);
    f.bkMode = integer(7);
    f.shade = integer(8);
    f.color = platform::LeadingHex(at(9));
    f.bkColor = platform::LeadingHex(at(10));
    f.slop = integer(11);
    f.align = integer(12);
    f.offsetX = integer(13);
    f.offsetY = integer(14);
    return f;
}

// Writes the 15 fields in the order ParseFontSpec reads them. The colours stand between shade and
// slop as hex with at least six digits, so 255 becomes 0x0000ff.
std::string FormatFontSpec(const FontSpecFields& f)
{
    char colors[32];
    std::snprintf(colors, sizeof colors, "0x%06x,0x%06x", static_cast<unsigned>(f.color),
                  static_cast<unsigned>(f.bkColor));
    // One decimal is enough for the angle, as LOGFONT holds no finer step than a tenth of a
    // degree.
    std::string text = Trimmed(f.face) + "," + std::to_string(f.size) + "," + platform::FixedText(f.angle, 1);
    for (int value : {f.weight, f.italic, f.underline, f.strikeout, f.bkMode, f.shade})
        text += "," + std::to_string(value);
    text += ",";
    text += colors;
    for (int value : {f.slop, f.align, f.offsetX, f.offsetY})
        text += "," + std::to_string(value);
    return text;
}

// Copies field by field without converting anything, so Weight stays the entry's 0 or 1 flag, and
// WriteXml saves it in that form.
FontSpecFields FontSpecOf(const FontData& font)
{
    FontSpecFields f;
    f.face = font.Name;
    f.size = font.Height;
    f.angle = font.Angle;
    f.weight = font.Weight;
    f.italic = font.Italic;
    f.underline = font.Underline;
    f.strikeout = font.Strikeout;
    f.bkMode = font.BKMode;
    f.shade = font.Shade;
    f.color = font.Color;
    f.bkColor = font.BKColor;
    f.slop = font.Slop;
    f.align = font.Align;
    f.offsetX = font.OffsetX;
    f.offsetY = font.OffsetY;
    return f;
}

// Reverse of FontSpecOf, except that a face longer than 49 characters is cut. The weight is taken
// as it is, so a caller with a real LOGFONT weight has to turn it into the flag first, as
// EntryOfRecordFont does.
FontData FontDataOf(const FontSpecFields& f)
{
    FontData font;
    font.Name = CutCharacters(f.face, kEntryNameLimit);
    font.Height = f.size;
    font.Angle = f.angle;
    font.Weight = f.weight;
    font.Italic = f.italic;
    font.Underline = f.underline;
    font.Strikeout = f.strikeout;
    font.BKMode = f.bkMode;
    font.Shade = f.shade;
    font.Color = f.color;
    font.BKColor = f.bkColor;
    font.Slop = f.slop;
    font.Align = f.align;
    font.OffsetX = f.offsetX;
    font.OffsetY = f.offsetY;
    return font;
}

CShpText::CShpText()
{
    Index = 104;
    LayerKind = 104;
    LegendImage = 0;
    Name = "Shape Text";
    // Matches none of the types tested in EditDisplaySettings, which then passes kind 0.
    ShapeType = -1;
    MinObjectSize = 1;
    MinMeshPixels = 50;
    SavePath = GetMapDataFolder() + "JapanMap";
    FileName = "JapanCityP";
    Style.TextColor = 0x000000;
    Style.BKColor = 0xFFFFFF;
    Style.Align = 30;
    Style.BKMode = 1;
    Style.Shade = 0;
    Style.LineSlop = 1;
    Style.OffsetX = 0;
    Style.OffsetY = 0;
    Style.Font = LayerDefaultFont();
}

CShpText::~CShpText() = default;

BOOL CShpText::Open(const std::string& path)
{
    if (!OpenLayerData(path))
        return FALSE;
    // Has to follow OpenLayerData, because it searches the table behind DbfHandle. A layer still
    // on the layer font switches to the table's fonts when the column exists; modes 0 and 1 are
    // left alone.
    FindFontColumn();
    if (IndividualFont == -1 && FontColumn >= 0)
        IndividualFont = 2;
    // Without the field the labels keep the layer font; saying so once is
    // enough, not once per label.
    if (IndividualFont == 2 && FontColumn < 0 && !m_fontColumnReported) {
        m_fontColumnReported = true;
        platform::AfxMessageBox(QStringLiteral("zqFont列がありません"));
    }
    return TRUE;
}

// Starts from -1 so that a column found in an earlier table does not survive. The name matches in
// any letter case, and if several columns match, the last one wins.
void CShpText::FindFontColumn()
{
    FontColumn = -1;
    if (!DbfHandle)
        return;
    const int count = DBFGetFieldCount(DbfHandle.get());
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(DbfHandle.get(), i, name, nullptr, nullptr);
        if (EqualsNoCase(name, "zqfont"))
            FontColumn = i;
    }
}

// Mode -1 draws all labels with one font; the other modes go through the drawing with a font per
// record. The buffer is copied to the view only on screen, not when printing.
int CShpText::Draw(CDrawCtrl* view)
{
    const bool printing = SetDrawTarget(view);
    if (IndividualFont == -1)
        DrawLabels();
    else
        DrawIndividualFontLabels();
    if (!printing)
        view->BlitBuffer();
    return 1;
}

void CShpText::DrawLegendSymbol(DeviceContext* dc, const RECT& rect)
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter)
        return;
    decoration::EnsureFontSubstitutes();
    LOGFONT font;
    font.lfHeight = 10;
    font.lfWeight = 400;
    font.lfFaceName = "Arial";
    const int x = TruncToInt(rect.left - 2 * ScreenScale);
    const int y = TruncToInt(rect.top + 4 * ScreenScale);
    // Saved and restored so that the sample text leaves no font, pen or transform behind for
    // whatever the caller draws next.
    painter->save();
    DrawAlignedText(*painter, QFontOfLogFont(font, dc->Device()), 0, x, y, QStringLiteral("TXT"), 0, false, 0,
                    Style.TextColor);
    painter->restore();
}

// The layer's own style in the form the label drawing takes. It is also the fallback for a record
// that has no font of its own.
LabelSettings CShpText::LayerLabelSettings() const
{
    LabelSettings s;
    s.Font = Style.Font;
    s.TextColor = Style.TextColor;
    s.BKColor = Style.BKColor;
    s.Align = Style.Align;
    s.BKMode = Style.BKMode;
    s.Shade = Style.Shade;
    s.LineSlop = Style.LineSlop;
    s.OffsetX = Style.OffsetX;
    s.OffsetY = Style.OffsetY;
    return s;
}

// Reads and parses the font field anew on each call. Without a column, a table or a valid record
// number the layer font is used; a null read is parsed like an empty text.
LabelSettings CShpText::ReadRecordFont(int record) const
{
    if (FontColumn < 0 || !DbfHandle || record < 0 || record >= DBFGetRecordCount(DbfHandle.get()))
        return LayerLabelSettings();
    const char* raw = DBFReadStringAttribute(DbfHandle.get(), record, FontColumn);
    const FontSpecFields f = ParseFontSpec(Trimmed(DbfDisplayText(DbfHandle.get(), raw ? raw : "")));
    // The field holds the weight itself.
    return LabelSettingsOf(f, f.weight);
}

// Record numbers count from 0 and index FontDataArray directly, so entry 0 belongs to the first
// record. In mode 1 a record beyond the end of the array gets the layer font, as does every record
// in mode 0.
LabelSettings CShpText::SettingsOfRecord(int record) const
{
    if (IndividualFont == 2)
        return ReadRecordFont(record);
    if (IndividualFont != 1 || record < 0 || record >= static_cast<int>(FontDataArray.size()))
        return LayerLabelSettings();
    const FontData& entry = FontDataArray[record];
    // Expands the entry's flag into a LOGFONT weight: 1 becomes 700 (bold), anything else 0, which
    // leaves the weight to the font system.
    return LabelSettingsOf(FontSpecOf(entry), entry.Weight == 1 ? 700 : 0);
}

// Undoes the LOGFONT conventions for an entry: height -10 becomes 10 and escapement 455 becomes
// 45.5. Only a weight of exactly 700 sets the flag, so 400 and 600 both become 0.
FontData CShpText::EntryOfLayerFont() const
{
    FontData entry;
    entry.Name = CutCharacters(Style.Font.lfFaceName, kEntryNameLimit);
    entry.Height = -Style.Font.lfHeight;
    entry.Angle = Style.Font.lfEscapement / 10.0;
    entry.Weight = Style.Font.lfWeight == 700 ? 1 : 0;
    entry.Italic = Style.Font.lfItalic;
    entry.Underline = Style.Font.lfUnderline;
    entry.Strikeout = Style.Font.lfStrikeOut;
    entry.Shade = Style.Shade;
    entry.BKMode = Style.BKMode;
    entry.Color = Style.TextColor;
    entry.BKColor = Style.BKColor;
    entry.Slop = Style.LineSlop;
    entry.Align = Style.Align;
    entry.OffsetX = Style.OffsetX;
    entry.OffsetY = Style.OffsetY;
    return entry;
}

// Differs from ReadRecordFont in its result: an editable entry instead of drawing settings. The
// record number is not checked here; EditStyle passes only numbers below the table's record count.
FontData CShpText::EntryOfRecordFont(int record) const
{
    if (FontColumn < 0 || !DbfHandle)
        return EntryOfLayerFont();
    const char* raw = DBFReadStringAttribute(DbfHandle.get(), record, FontColumn);
    FontSpecFields f = ParseFontSpec(Trimmed(DbfDisplayText(DbfHandle.get(), raw ? raw : "")));
    // Entries hold a flag where the table holds the weight, so 700 becomes 1 here and
    // SettingsOfRecord turns it back into 700.
    f.weight = f.weight == 700 ? 1 : 0;
    return FontDataOf(f);
}

// Uses the layer's open table, or else opens the .dbf beside FileName read-only just for this
// call. The result is empty if neither is available. The names are copied into strings, so they
// outlive that table.
std::vector<std::string> CShpText::ListFieldNames() const
{
    std::vector<std::string> names;
    DBFHandle table = DbfHandle.get();
    platform::DbfKeeper own;
    if (!table && !FileName.empty()) {
        own.reset(DBFOpen(platform::ShapeSiblingPath(FileName, "dbf", platform::SiblingCase::AsPath).c_str(), "rb"));
        table = own.get();
    }
    if (!table)
        return names;
    const int count = DBFGetFieldCount(table);
    for (int i = 0; i < count; ++i) {
        char name[XBASE_FLDNAME_LEN_READ + 1] = {};
        DBFGetFieldInfo(table, i, name, nullptr, nullptr);
        names.push_back(DbfDisplayText(table, name));
    }
    return names;
}

// Mode -1 edits the layer style in one dialog, modes 0 to 2 edit FontDataArray in another. Returns
// TRUE when changes were accepted.
int CShpText::EditStyle()
{
    const std::vector<std::string> fields = ListFieldNames();
    if (IndividualFont == -1) {
        CTextLayerDlg dialog;
        TextLayerSettings& d = dialog.Data;
        d.IndividualFont = IndividualFont;
        d.FieldName = FieldName;
        d.FieldNo = FieldNo;
        d.FieldNameList = fields;
        d.Face = Style.Font.lfFaceName;
        d.Size = -Style.Font.lfHeight;
        d.Angle = Style.Font.lfEscapement / 10.0;
        d.Weight = Style.Font.lfWeight;
        d.Italic = Style.Font.lfItalic;
        d.Underline = Style.Font.lfUnderline;
        d.StrikeOut = Style.Font.lfStrikeOut;
        d.TextColor = Style.TextColor;
        d.BKColor = Style.BKColor;
        d.Shade = Style.Shade;
        d.Align = Style.Align;
        d.BKMode = Style.BKMode;
        d.LineSlop = Style.LineSlop;
        d.OffsetX = Style.OffsetX;
        d.OffsetY = Style.OffsetY;
        d.IndividualAllowed = 1;
        // The dialog worked on copies, so cancelling here leaves the layer as it was.
        if (dialog.DoModal() != IDOK)
            return FALSE;
        FieldName = d.FieldName;
        FieldNo = d.FieldNo;
        Style.Font.lfFaceName = CutCharacters(d.Face, kFaceNameLimit);
        Style.Font.lfHeight = -d.Size;
        Style.Font.lfEscapement = TruncToInt(d.Angle * 10);
        Style.Font.lfWeight = d.Weight;
        Style.Font.lfItalic = static_cast<BYTE>(d.Italic);
        Style.Font.lfUnderline = static_cast<BYTE>(d.Underline);
        Style.Font.lfStrikeOut = static_cast<BYTE>(d.StrikeOut);
        Style.TextColor = d.TextColor;
        Style.BKColor = d.BKColor;
        Style.Shade = static_cast<BYTE>(d.Shade);
        Style.Align = d.Align;
        Style.BKMode = d.BKMode;
        Style.LineSlop = d.LineSlop;
        Style.OffsetX = d.OffsetX;
        Style.OffsetY = d.OffsetY;
        // The mode chosen in the dialog decides which of the two dialogs the next call opens.
        IndividualFont = d.IndividualFont;
        return TRUE;
    }

    // Without an open table the count is 0, and modes 0 and 2 then add no entries.
    const int records = DbfHandle ? platform::DbfRecordsInFile(DbfHandle.get()) : 0;
    switch (IndividualFont) {
    case 0:
        // Mode 0 starts every record from the layer font: 500 records give 500 equal entries,
        // replacing whatever the array held.
        FontDataArray.assign(static_cast<size_t>(records), EntryOfLayerFont());
        break;
    case 1:
        break;
    case 2:
        // The table's fonts are loaded only into an empty array; entries already there are kept
        // and shown instead.
        if (FontDataArray.empty()) {
            FontDataArray.clear();
            for (int r = 0; r < records; ++r)
                FontDataArray.push_back(EntryOfRecordFont(r));
        }
        break;
    default:
        return FALSE;
    }

    CTextIndividualFontDlg dialog;
    TextIndividualFontSettings& d = dialog.Data;
    d.Table = DbfHandle.get();
    d.FieldNameList = fields;
    d.FieldName = FieldName;
    d.FieldNo = FieldNo;
    d.IndividualFont = IndividualFont;
    // The dialog gets the layer's own array, not a copy, so the array has to be filled before this
    // point and nothing is copied back afterwards.
    d.Entries = &FontDataArray;
    if (dialog.DoModal() != IDOK)
        return FALSE;
    if (d.IndividualFont == -1) {
        FontDataArray.clear();
        IndividualFont = -1;
        return FALSE;
    }
    FieldName = d.FieldName;
    FieldNo = d.FieldNo;
    // From now on the entries count, not the zqfont column, so labels follow the edited array and
    // WriteXml saves it.
    IndividualFont = 1;
    return TRUE;
}

// Each pair is a shapefile type and its Z variant: 1 and 11 points, 3 and 13 lines, 5 and 15
// polygons. Other types keep kind 0.
BOOL CShpText::EditDisplaySettings()
{
    int kind = 0;
    if (ShapeType == 1 || ShapeType == 11)
        kind = 101;
    else if (ShapeType == 3 || ShapeType == 13)
        kind = 102;
    else if (ShapeType == 5 || ShapeType == 15)
        kind = 103;
    return RunDisplaySettings(kind);
}

void CShpText::ReadXml(CXmlNode layer)
{
    View = ReadXmlInt(layer, "View");
    MinScale = ReadXmlDecimal(layer, "MinScale");
    MaxScale = ReadXmlDecimal(layer, "MaxScale");
    FileName = ReadXmlText(layer, "FileName");
    LayerAlias = ReadXmlText(layer, "LayerAlias");
    FieldName = ReadXmlText(layer, "FieldName");
    FieldNo = ReadXmlInt(layer, "FieldNo");
    IndividualFont = ReadXmlInt(layer, "IndividualFont");
    // Read in every mode, since the layer font also serves records without an entry. The angle is
    // in degrees here, as WriteXml writes it.
    ReadLabelFontXml(layer, true);
    if (IndividualFont != 1)
        return;
    const int count = ReadXmlInt(layer, "FontCount");
    FontDataArray.clear();
    // Entries are looked up by their No attribute, so their order in the file does not matter. No
    // 1 lands at index 0, the first record. A gap in the numbering throws, because skipping it
    // would shift all later fonts to the wrong records.
    for (int k = 1; k <= count; ++k) {
        const std::string path = "FontData[@No='" + std::to_string(k) + "']";
        const CXmlNode entry = layer.SelectSingleNode(path.c_str());
        if (!entry)
            throw XmlElementMissing(path);
        FontDataArray.push_back(FontDataOf(ParseFontSpec(entry.Text())));
    }
}

void CShpText::WriteXml(CXml* document, CXmlNode parent)
{
    CXmlNode layer = AppendLayerHead(document, parent);
    AppendXmlText(layer, "FieldName", FieldName);
    AppendXmlInt(layer, "FieldNo", FieldNo);
    AppendXmlInt(layer, "IndividualFont", IndividualFont);
    WriteLabelFontXml(layer, true);
    // Only mode 1 has fonts of its own to save; in mode 2 they stay in the table and are read from
    // there again.
    if (IndividualFont != 1)
        return;
    AppendXmlInt(layer, "FontCount", static_cast<int>(FontDataArray.size()));
    for (size_t i = 0; i < FontDataArray.size(); ++i) {
        CXmlNode entry = layer.AppendTextElement("FontData", FormatFontSpec(FontSpecOf(FontDataArray[i])));
        entry.SetAttribute("No", std::to_string(i + 1));
    }
}

// The flag chooses the unit of lfEscapement: an angle of 455 tenths is written as 45.5 or as 455.
// ReadLabelFontXml has to be given the same flag, or the angle comes back wrong by a factor of
// ten.
void CShpText::WriteLabelFontXml(CXmlNode layer, bool escapementInDegrees) const
{
    const LOGFONT& font = Style.Font;
    AppendXmlText(layer, "lfFaceName", font.lfFaceName);
    AppendXmlInt(layer, "lfHeight", font.lfHeight);
    if (escapementInDegrees)
        AppendXmlDecimal(layer, "lfEscapement", font.lfEscapement / 10.0, 1);
    else
        AppendXmlInt(layer, "lfEscapement", font.lfEscapement);
    AppendXmlInt(layer, "lfWeight", font.lfWeight);
    AppendXmlInt(layer, "lfItalic", font.lfItalic);
    AppendXmlInt(layer, "lfUnderline", font.lfUnderline);
    AppendXmlInt(layer, "lfStrikeOut", font.lfStrikeOut);
    AppendXmlColor(layer, "TextColor", Style.TextColor);
    AppendXmlColor(layer, "BKColor", Style.BKColor);
    AppendXmlInt(layer, "Align", Style.Align);
    AppendXmlInt(layer, "BKMode", Style.BKMode);
    AppendXmlInt(layer, "Shade", Style.Shade);
    AppendXmlInt(layer, "LineSlop", Style.LineSlop);
    AppendXmlInt(layer, "OffsetX", Style.OffsetX);
    AppendXmlInt(layer, "OffsetY", Style.OffsetY);
}

void CShpText::ReadLabelFontXml(CXmlNode layer, bool escapementInDegrees)
{
    LOGFONT& font = Style.Font;
    font.lfFaceName = CutCharacters(ReadXmlText(layer, "lfFaceName"), kFaceNameLimit);
    // The height keeps its LOGFONT sign in the file, hence a range that reaches below zero.
    font.lfHeight = ReadXmlInt(layer, "lfHeight", -kMaxXmlDrawSize, kMaxXmlDrawSize);
    // Degrees are scaled back to tenths, 45.5 to 455. The plain form is already in tenths, and its
    // range of 3600 is one full turn either way.
    font.lfEscapement = escapementInDegrees ? TruncToInt(ReadXmlDecimal(layer, "lfEscapement") * 10)
                                            : ReadXmlInt(layer, "lfEscapement", -3600, 3600);
    font.lfWeight = ReadXmlInt(layer, "lfWeight", 0, 1000);
    font.lfItalic = static_cast<BYTE>(ReadXmlInt(layer, "lfItalic"));
    font.lfUnderline = static_cast<BYTE>(ReadXmlInt(layer, "lfUnderline"));
    font.lfStrikeOut = static_cast<BYTE>(ReadXmlInt(layer, "lfStrikeOut"));
    Style.TextColor = ReadXmlColor(layer, "TextColor");
    Style.BKColor = ReadXmlColor(layer, "BKColor");
    Style.Align = ReadXmlInt(layer, "Align");
    Style.BKMode = ReadXmlInt(layer, "BKMode");
    Style.Shade = static_cast<BYTE>(ReadXmlInt(layer, "Shade"));
    Style.LineSlop = ReadXmlInt(layer, "LineSlop");
    Style.OffsetX = ReadXmlInt(layer, "OffsetX", -kMaxXmlDrawSize, kMaxXmlDrawSize);
    Style.OffsetY = ReadXmlInt(layer, "OffsetY", -kMaxXmlDrawSize, kMaxXmlDrawSize);
}
