/*
 * Supplies the inert defaults of a layer's operations and the helpers through which subclasses
 * store their settings in the work file. The append helpers turn a value into text and add it as a
 * child element; the read helpers fetch the required child and parse the start of its text. Each
 * pair must therefore agree on one text format, or saved files stop reading back. None of these
 * helpers touches the fields of the layer.
 */
#include "viewer/layer/base_obj.h"

#include "platform/system/folders.h"
#include "platform/system/number_text.h"
#include "platform/system/profile.h"

#include <algorithm>

// The default refuses without setting OpenFailureText, so a caller finds no reason to show.
BOOL CBaseObj::Open(const std::string&)
{
    return FALSE;
}

BOOL CBaseObj::Save(CDrawCtrl*)
{
    return FALSE;
}

int CBaseObj::Draw(CDrawCtrl*)
{
    return 0;
}

void CBaseObj::DrawLegendSymbol(DeviceContext*, const RECT&) {}

int CBaseObj::EditStyle()
{
    return 0;
}

BOOL CBaseObj::EditDisplaySettings()
{
    return FALSE;
}

BOOL CBaseObj::FillInfoList(QTreeWidget*, QDialog*)
{
    return FALSE;
}

BOOL CBaseObj::LoadAttributeGrid(AttributeTableView*)
{
    return FALSE;
}

void CBaseObj::GetAttributeText(GV_DISPINFO*) {}

BOOL CBaseObj::EditTableSettings(AttributeTableView*)
{
    return FALSE;
}

void CBaseObj::ReadXml(CXmlNode) {}

void CBaseObj::WriteXml(CXml*, CXmlNode) {}

std::string CBaseObj::GetMapDataFolder() const
{
    // The stored value ends with its separator and is used as it stands.
    return platform::MapDataFolder().toStdString();
}

std::string CBaseObj::MakeQixPath(const std::string& path) const
{
    // Both slash kinds count as separators, so that a dot in a folder name is not taken for an
    // extension. In "a.b/roads" the dot is at 1 and the name starts at 4, which gives
    // "a.b/roads.qix", while "a.b/roads.shp" gives the same path by replacement.
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    const std::size_t dot = path.rfind('.');
    const std::size_t stem = dot != std::string::npos && dot >= nameStart ? dot : path.size();
    return path.substr(0, stem) + ".qix";
}

void CBaseObj::AppendXmlText(CXmlNode parent, const char* key, std::string_view text)
{
    parent.AppendTextElement(key, text);
}

void CBaseObj::AppendXmlInt(CXmlNode parent, const char* key, int value)
{
    parent.AppendTextElement(key, std::to_string(value));
}

void CBaseObj::AppendXmlDecimal(CXmlNode parent, const char* key, double value, int precision)
{
    parent.AppendTextElement(key, platform::FixedText(value, precision));
}

void CBaseObj::AppendXmlColor(CXmlNode parent, const char* key, COLORREF value)
{
    // In the "%#x" format zero is written as a bare "0", which is why reading must not insist on
    // the prefix.
    parent.AppendTextElement(key, platform::HexPrefixedText(value));
}

std::string CBaseObj::ReadXmlText(CXmlNode layer, const char* key)
{
    return layer.RequiredChildText(key);
}

int CBaseObj::ReadXmlInt(CXmlNode layer, const char* key)
{
    return platform::LeadingInteger(layer.RequiredChildText(key));
}

int CBaseObj::ReadXmlInt(CXmlNode layer, const char* key, int low, int high)
{
    // The caller must pass low <= high, as std::clamp requires. Text that is not a number parses
    // to 0 first and is then clamped, so it becomes low when low is positive.
    return std::clamp(ReadXmlInt(layer, key), low, high);
}

double CBaseObj::ReadXmlDecimal(CXmlNode layer, const char* key)
{
    return platform::LeadingDecimal(layer.RequiredChildText(key));
}

COLORREF CBaseObj::ReadXmlColor(CXmlNode layer, const char* key)
{
    return platform::LeadingHex(layer.RequiredChildText(key));
}

void CBaseObj::RequireXmlTarget(const CXml* document, CXmlNode parent)
{
    if (!document)
        throw XmlElementMissing("(document)");
    if (!parent)
        throw XmlElementMissing("(parent)");
}
