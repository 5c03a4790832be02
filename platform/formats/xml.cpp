/*
 * Wraps a pugixml document for reading, building, querying and saving. Bytes reach the parser
 * through LoadText, which Open also uses; it picks the decoding, parses and then checks the
 * nesting depth, leaving an empty document on failure. Node handles hold pugixml's raw node
 * pointer, which Node and Wrap convert at the border of each call, so resetting the document or
 * removing a node invalidates the handles to it. Output runs the other way, from ToText, which
 * serialises into a string, to Save, which writes that string through a temporary file.
 */
#include "platform/formats/xml.h"

#include "platform/system/text_codec.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <pugixml.hpp>

#include <cctype>

namespace {

pugi::xml_node Node(pugi::xml_node_struct* node)
{
    return pugi::xml_node(node);
}

// A null pugixml node becomes a null handle, which is how a failed lookup reaches the caller
// without a test here.
CXmlNode Wrap(pugi::xml_node node)
{
    return CXmlNode(node.internal_object());
}

// Walks the subtree in document order without recursion: a document built
// in memory is not bound by the reader's depth limit.
void AppendText(pugi::xml_node node, std::string& out)
{
    pugi::xml_node child = node.first_child();
    while (child) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element && child.first_child()) {
            child = child.first_child();
            continue;
        }
        // Climbs until a node with a next sibling is found, but not past the children of the start
        // node; there the missing sibling gives a null child and ends the loop.
        while (!child.next_sibling() && child.parent() != node)
            child = child.parent();
        child = child.next_sibling();
    }
}

// Whether any element lies inside more than `limit` elements including
// itself, found without recursion.
bool NestedDeeperThan(const pugi::xml_node& document, int limit)
{
    // Counts the open elements around the current node. With limit 2, <a><b><c/></b></a> meets a
    // at 0, b at 1 and c at 2, and 2 + 1 > 2 reports it as too deep.
    int enclosing = 0;
    pugi::xml_node node = document.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            if (enclosing + 1 > limit)
                return true;
            // Only a descent adds to the count, so a childless element must not; each climb below
            // takes one off again and the two stay in balance.
            if (node.first_child()) {
                ++enclosing;
                node = node.first_child();
                continue;
            }
        }
        while (!node.next_sibling() && node.parent() != document) {
            node = node.parent();
            --enclosing;
        }
        node = node.next_sibling();
    }
    return false;
}

CXmlNode SelectOne(pugi::xml_node from, const char* xpath)
{
    if (!from || !xpath)
        return {};
    // pugixml throws both for an expression it cannot parse and for one that yields no node set,
    // such as count(//a); both end as an empty result.
    try {
        for (const pugi::xpath_node& hit : from.select_nodes(xpath)) {
            // A hit on an attribute, as from //a/@id, has a null node() and is passed over like
            // text and comments.
            if (hit.node().type() == pugi::node_element)
                return Wrap(hit.node());
        }
    } catch (const pugi::xpath_exception&) {
    }
    return {};
}

std::vector<CXmlNode> SelectAll(pugi::xml_node from, const char* xpath)
{
    std::vector<CXmlNode> nodes;
    if (!from || !xpath)
        return nodes;
    try {
        for (const pugi::xpath_node& hit : from.select_nodes(xpath)) {
            if (hit.node().type() == pugi::node_element)
                nodes.push_back(Wrap(hit.node()));
        }
    } catch (const pugi::xpath_exception&) {
    }
    return nodes;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The encoding named in the XML declaration at the start of the bytes,
// lower-cased; empty when there is none.
std::string DeclaredEncoding(std::string_view bytes)
{
    // UTF-16 text or a leading byte-order mark does not match these five bytes, so such input
    // counts as undeclared and is left to pugixml's own detection.
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos)
        return {};
    // The search stops at the end of the declaration, so the word "encoding" further down in the
    // document is not taken for it.
    const std::string_view declaration = bytes.substr(0, end);
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return {};
    std::size_t i = declaration.find_first_of("\"'", key);
    if (i == std::string_view::npos)
        return {};
    // The value ends at the same kind of quote that opened it: encoding='Shift_JIS' gives
    // "shift_jis".
    const char quote = declaration[i];
    const std::size_t close = declaration.find(quote, i + 1);
    if (close == std::string_view::npos)
        return {};
    return Lower(declaration.substr(i + 1, close - i - 1));
}

// Compares exactly, so the name must come lower-cased, as DeclaredEncoding returns it.
bool IsShiftJis(const std::string& encoding)
{
    return encoding == "shift_jis" || encoding == "shift-jis" || encoding == "sjis" || encoding == "x-sjis"
        || encoding == "windows-31j" || encoding == "cp932" || encoding == "ms932";
}

// pugixml hands over its output in pieces; they are appended, so text put in beforehand stays in
// front.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override
    {
        text.append(static_cast<const char*>(data), size);
    }
};

} // namespace

XmlElementMissing::XmlElementMissing(const std::string& name)
    : std::runtime_error("missing XML element: " + name), m_name(name)
{
}

// --- CXmlNode ------------------------------------------------------------------

std::string CXmlNode::Name() const
{
    return m_node ? Node(m_node).name() : std::string();
}

std::string CXmlNode::Text() const
{
    std::string text;
    if (m_node)
        AppendText(Node(m_node), text);
    return text;
}

void CXmlNode::SetText(std::string_view text)
{
    if (!m_node)
        throw XmlElementMissing("(null node)");
    pugi::xml_node node = Node(m_node);
    // Child elements go as well as text, and handles still held on them become invalid. Attributes
    // stay.
    while (pugi::xml_node child = node.first_child())
        node.remove_child(child);
    // The copy supplies the terminating zero that a string_view lacks; a zero byte inside the text
    // would therefore cut it short. Empty text leaves the element without children.
    if (!text.empty())
        node.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
}

std::string CXmlNode::Attribute(const char* name) const
{
    return m_node ? Node(m_node).attribute(name).value() : std::string();
}

void CXmlNode::SetAttribute(const char* name, std::string_view value)
{
    if (!m_node)
        throw XmlElementMissing("(null node)");
    pugi::xml_node node = Node(m_node);
    pugi::xml_attribute attribute = node.attribute(name);
    // An existing attribute is overwritten in place, so a name set twice does not appear twice.
    if (!attribute)
        attribute = node.append_attribute(name);
    attribute.set_value(std::string(value).c_str());
}

CXmlNode CXmlNode::Child(const char* name) const
{
    return m_node ? Wrap(Node(m_node).child(name)) : CXmlNode();
}

std::string CXmlNode::ChildText(const char* name) const
{
    // A missing child gives a null handle, whose Text() is empty, so no test is needed between the
    // two calls.
    return Child(name).Text();
}

CXmlNode CXmlNode::RequiredChild(const char* name) const
{
    CXmlNode child = Child(name);
    if (!child)
        throw XmlElementMissing(name);
    return child;
}

std::string CXmlNode::RequiredChildText(const char* name) const
{
    return RequiredChild(name).Text();
}

std::vector<CXmlNode> CXmlNode::Children() const
{
    std::vector<CXmlNode> children;
    if (!m_node)
        return children;
    for (pugi::xml_node child = Node(m_node).first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            children.push_back(Wrap(child));
    }
    return children;
}

CXmlNode CXmlNode::AppendElement(const char* name)
{
    if (!m_node)
        throw XmlElementMissing(std::string("(parent of ") + name + ")");
    return Wrap(Node(m_node).append_child(name));
}

CXmlNode CXmlNode::AppendTextElement(const char* name, std::string_view text)
{
    CXmlNode element = AppendElement(name);
    element.SetText(text);
    return element;
}

CXmlNode CXmlNode::SelectSingleNode(const char* xpath) const
{
    return m_node ? SelectOne(Node(m_node), xpath) : CXmlNode();
}

std::vector<CXmlNode> CXmlNode::SelectNodes(const char* xpath) const
{
    return m_node ? SelectAll(Node(m_node), xpath) : std::vector<CXmlNode>();
}

// --- CXml ----------------------------------------------------------------------

CXml::CXml() : m_doc(std::make_unique<pugi::xml_document>()) {}

CXml::~CXml() = default;

BOOL CXml::Open(const std::string& path)
{
    Clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = "cannot open " + path;
        return FALSE;
    }
    const QByteArray bytes = file.readAll();
    return LoadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

BOOL CXml::LoadText(std::string_view xml, bool keepComments)
{
    Clear();
    const unsigned options = pugi::parse_default | (keepComments ? pugi::parse_comments : 0u);
    pugi::xml_parse_result result;
    // pugixml reads the Unicode encodings itself; Shift_JIS, which Japanese
    // GPS software declares, goes through the suite's codec first.
    if (IsShiftJis(DeclaredEncoding(xml))) {
        // load_buffer parses a copy of its input, so this string may end with the block.
        std::string utf8;
        platform::CodecError codecError;
        if (!platform::Cp932ToUtf8(xml, utf8, &codecError)) {
            m_error = codecError.Message();
            return FALSE;
        }
        // The converted text still declares Shift_JIS, so the encoding is stated here instead of
        // being detected.
        result = m_doc->load_buffer(utf8.data(), utf8.size(), options, pugi::encoding_utf8);
    } else {
        result = m_doc->load_buffer(xml.data(), xml.size(), options, pugi::encoding_auto);
    }
    if (!result || !m_doc->document_element()) {
        m_error = result ? "no document element" : result.description();
        m_error += " at offset " + std::to_string(result.offset);
        m_doc->reset();
        return FALSE;
    }
    // Runs on the parsed tree, so the limit counts elements as readers will meet them; the
    // over-deep document is dropped before a caller can get a handle on it.
    if (NestedDeeperThan(*m_doc, kMaxDepth)) {
        m_error = "elements nested deeper than " + std::to_string(kMaxDepth) + " levels";
        m_doc->reset();
        return FALSE;
    }
    return TRUE;
}

void CXml::Clear()
{
    m_doc->reset();
    m_error.clear();
}

CXmlNode CXml::GetRoot() const
{
    return Wrap(m_doc->document_element());
}

CXmlNode CXml::CreateRoot(const char* name)
{
    // Handles into the previous content are invalid from here on.
    m_doc->reset();
    return Wrap(m_doc->append_child(name));
}

CXmlNode CXml::SelectSingleNode(const char* xpath) const
{
    return SelectOne(*m_doc, xpath);
}

std::vector<CXmlNode> CXml::SelectNodes(const char* xpath) const
{
    return SelectAll(*m_doc, xpath);
}

std::string CXml::ToText() const
{
    StringWriter writer;
    writer.text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The declaration is already in the writer, so pugixml must not add its own. A document read
    // as Shift_JIS is thus written as UTF-8 under a matching declaration.
    m_doc->save(writer, "\t", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return writer.text;
}

BOOL CXml::Save(const std::string& path) const
{
    const std::string text = ToText();
    // The target is replaced only in commit(), so the returns before it leave an existing file as
    // it was.
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly))
        return FALSE;
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return FALSE;
    }
    // commit() does not see a failed flush of the buffered tail (a full disk,
    // a file size limit) and would rename the short file into place.
    if (!file.flush()) {
        file.cancelWriting();
        return FALSE;
    }
    return file.commit() ? TRUE : FALSE;
}
