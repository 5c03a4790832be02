// The sketch XML file: the objects' elements and the document around them.
#include "platform/formats/xml.h"
#include "platform/system/number_text.h"
#include "viewer/sketch/sketch_files.h"
#include "viewer/sketch/sketch_list.h"
#include "viewer/sketch/sketch_number_text.h"
#include "viewer/sketch/sketch_objects.h"
#include "viewer/workfile/work_file.h"

#include <QFile>
#include <QString>

#include <initializer_list>
#include <memory>

namespace {

// Decimals of "XY" and "Rect" by the coordinate model.
int CoordinateDecimals(int model)
{
    // Model 0 gives whole numbers and 1 gives two decimals; any other value, negative ones
    // included, falls through to six.
    if (model == 0)
        return 0;
    return model == 1 ? 2 : 6;
}

// Joins the values with single spaces in the order given, so 139.5 and 35.5 under model 2 become
// "139.500000 35.500000". The ReadXml methods split the same text again with LeadingNumbers, so
// order and separator have to stay in step with them.
std::string CoordinatesText(std::initializer_list<double> values, int model)
{
    std::string text;
    for (double value : values) {
        // The space goes in front of each value but the first, which leaves none at the end.
        if (!text.empty())
            text += ' ';
        text += platform::FixedText(value, CoordinateDecimals(model));
    }
    return text;
}

// Writes the two children that objects of each kind start with and returns the node, so the caller
// can append its own after them. On reading, Name alone picks the class; Type is written but not
// read back here.
CXmlNode AppendObject(CXmlNode parent, const char* name, int type)
{
    CXmlNode object = parent.AppendElement("Object");
    object.AppendTextElement("Name", name);
    object.AppendTextElement("Type", std::to_string(type));
    return object;
}

// Matches the name in any letter case and returns a default-constructed object for ReadXml to
// fill. An unknown name gives nullptr, which ReadSketchXml treats as an element to skip.
std::unique_ptr<ShapeBase> ObjectOfName(const std::string& name)
{
    const QString kind = QString::fromStdString(name);
    if (kind.compare(QLatin1String("point"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PointRect>();
    if (kind.compare(QLatin1String("text"), Qt::CaseInsensitive) == 0)
        return std::make_unique<TextRect>();
    if (kind.compare(QLatin1String("polyline"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PolyLineRect>();
    if (kind.compare(QLatin1String("polygon"), Qt::CaseInsensitive) == 0)
        return std::make_unique<PolyGonRect>();
    return nullptr;
}

// True when the prolog declares a document type. Only the prolog can hold
// one: it ends at the first element.
bool DeclaresDocumentType(const QByteArray& bytes)
{
    // With a UTF-16 byte order mark the two mark bytes are skipped and the rest is taken in 16-bit
    // units. Anything else is read as Latin-1, which maps each byte to one character and so cannot
    // fail; ASCII markup is still found in UTF-8 text.
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    else
        text = QString::fromLatin1(bytes);
    // Big-endian units come out swapped on a little-endian host: the bytes 00 3C of '<' read as
    // 0x3C00, and the swap makes them 0x003C again.
    if (bytes.startsWith("\xFE\xFF")) {
        for (QChar& c : text)
            c = QChar(static_cast<char16_t>((c.unicode() >> 8) | (c.unicode() << 8)));
    }
    // Each pass goes to the next '<'. Processing instructions and comments are stepped over, so a
    // "<!DOCTYPE" quoted in a comment does not count; the first other tag settles the answer.
    qsizetype at = 0;
    while (at < text.size()) {
        at = text.indexOf(QLatin1Char('<'), at);
        if (at < 0)
            return false;
        const QStringView rest = QStringView(text).mid(at);
        if (rest.startsWith(QLatin1String("<?"))) {
            // The position stays on the closing mark, which holds no '<', so the next search moves
            // on from there.
            at = text.indexOf(QLatin1String("?>"), at);
        } else if (rest.startsWith(QLatin1String("<!--"))) {
            at = text.indexOf(QLatin1String("-->"), at);
        } else {
            return rest.startsWith(QLatin1String("<!DOCTYPE"));
        }
        // An unclosed instruction or comment counts as no document type; the malformed text is
        // left to the parser.
        if (at < 0)
            return false;
    }
    return false;
}

} // namespace

// --- The objects' elements -------------------------------------------------------------------

void PointRect::WriteXml(CXml&, CXmlNode parent)
{
    // Has to come before the Ele line, which writes Elevation as it stands after this call.
    EnsureElevation();
    CXmlNode object = AppendObject(parent, "Point", m_type);
    object.AppendTextElement("XY", CoordinatesText({MinX, MinY}, m_coordinateModel));
    object.AppendTextElement("Ele", platform::FixedText(Elevation, 2));
}

void TextRect::WriteXml(CXml&, CXmlNode parent)
{
    EnsureElevation();
    CXmlNode object = AppendObject(parent, "Text", m_type);
    object.AppendTextElement("XY", CoordinatesText({MinX, MinY}, m_coordinateModel));
    object.AppendTextElement("Ele", platform::FixedText(Elevation, 2));
    object.AppendTextElement("String", Text);
}

// Serves polylines and polygons alike, which differ here only in XmlName() and m_type. XYListNo
// must equal the number of XY elements after it, because ReadXml takes that many and throws on
// fewer.
void VertexShape::WriteXml(CXml&, CXmlNode parent)
{
    CXmlNode object = AppendObject(parent, XmlName(), m_type);
    // These are the stored bounds, not ones worked out from the vertices.
    object.AppendTextElement("Rect", CoordinatesText({MinX, MinY, MaxX, MaxY}, m_coordinateModel));
    object.AppendTextElement("XYListNo", std::to_string(VertexCount()));
    for (const SketchVertex& v : Vertices)
        object.AppendTextElement("XY", CoordinatesText({v.x, v.y}, m_coordinateModel));
}

// Both texts are fetched before a member changes, so a missing element throws with the object
// untouched. Only the minimum corner is set; MaxX and MaxY are not filled from the file.
void PointRect::ReadXml(const CXmlNode& object)
{
    const std::vector<double> xy = sketchtext::LeadingNumbers(object.RequiredChildText("XY"), 2);
    const std::string ele = object.RequiredChildText("Ele");
    MinX = xy[0];
    MinY = xy[1];
    Elevation = platform::LeadingDecimal(ele);
}

void TextRect::ReadXml(const CXmlNode& object)
{
    const std::vector<double> xy = sketchtext::LeadingNumbers(object.RequiredChildText("XY"), 2);
    const std::string ele = object.RequiredChildText("Ele");
    std::string text = object.RequiredChildText("String");
    MinX = xy[0];
    MinY = xy[1];
    Elevation = platform::LeadingDecimal(ele);
    Text = std::move(text);
}

// Parses into locals and assigns at the end, so an exception leaves the shape as it was.
void VertexShape::ReadXml(const CXmlNode& object)
{
    const std::vector<double> rect = sketchtext::LeadingNumbers(object.RequiredChildText("Rect"), 4);
    // A negative count is taken as 0 and gives a shape without vertices.
    const int count = std::max(0, platform::LeadingInteger(object.RequiredChildText("XYListNo")));
    std::vector<SketchVertex> vertices;
    for (const CXmlNode& child : object.Children()) {
        // Surplus vertices are ignored: with XYListNo 2 and three XY elements, the first two are
        // kept.
        if (static_cast<int>(vertices.size()) >= count)
            break;
        if (child.Name() != "XY")
            continue;
        const std::vector<double> xy = sketchtext::LeadingNumbers(child.Text(), 2);
        vertices.push_back({xy[0], xy[1]});
    }
    // Too few vertices count as a missing element: XYListNo 3 with two XY elements throws, and
    // ReadSketchXml then stops.
    if (static_cast<int>(vertices.size()) < count)
        throw XmlElementMissing("XY");
    MinX = rect[0];
    MinY = rect[1];
    MaxX = rect[2];
    MaxY = rect[3];
    Vertices = std::move(vertices);
}

// --- The list and the document ---------------------------------------------------------------

void WriteSketchXml(const SketchList& list, CXml& document, CXmlNode parent, SketchCanvas* view)
{
    CXmlNode objects = parent.AppendElement("Objects");
    // A count for the file's readers; ReadSketchXml goes by the elements it is handed instead.
    objects.AppendTextElement("ObjectNums", std::to_string(list.ObjectCount()));
    for (const auto& object : list.Objects()) {
        // The view is attached before WriteXml runs. The list is const, but the objects behind its
        // pointers are not, and saving can change them.
        object->AttachView(view);
        object->WriteXml(document, objects);
    }
}

// Appends to whatever the list already holds. An unknown name is skipped, while a missing element
// ends the read with FALSE and leaves the objects added so far in the list.
BOOL ReadSketchXml(SketchList& list, const std::vector<CXmlNode>& objects)
{
    for (const CXmlNode& element : objects) {
        try {
            std::unique_ptr<ShapeBase> object = ObjectOfName(element.RequiredChildText("Name"));
            if (!object)
                continue;
            object->ReadXml(element);
            list.Add(std::move(object));
        } catch (const XmlElementMissing&) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL SaveSketchXmlFile(const SketchList& list, const std::string& path, SketchCanvas* view)
{
    CXml document;
    CXmlNode root = document.CreateRoot("zqXMLFile");
    WriteSketchXml(list, document, root, view);
    return SaveDomIndented(&document, path, "UTF-8");
}

// The document is cleared first, so an unreadable file or one with a document type does not leave
// earlier content behind. The root's name is not checked here.
bool LoadSketchXmlDocument(CXml& document, const std::string& path)
{
    document.Clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (DeclaresDocumentType(bytes))
        return false;
    // The parser gets the raw bytes, not the text decoded for the check above. The view points
    // into the local byte array, which lives until the call returns.
    return document.LoadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))) != FALSE;
}
