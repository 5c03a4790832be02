#pragma once
// The suite's XML documents: the map work file, sketch files, GPX and the
// tools' XML. A CXml owns one document; CXmlNode is a light handle on one of
// its nodes, copied by value and valid as long as the document and the node
// live. Built on pugixml: DOM, XPath 1.0 selections, indented UTF-8 output.
//
// Element names, texts and attribute values are UTF-8. Reading is lenient as
// the reading kit of the GPX import expects: a missing child or attribute
// reads as empty text. Readers that require an element use the Required...
// calls, which throw XmlElementMissing; so does building under a null
// document or a null parent. The work-file reader catches it and reports the
// file as unreadable, keeping what was read before.
//
// Documents are never validated and external entities are never fetched.
// Save writes a temporary file beside the target and renames it into place.
// Not thread-safe: a document belongs to one thread at a time.

#include "platform/system/win_types.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pugi {
class xml_document;
struct xml_node_struct;
} // namespace pugi

// A required element (or the document, or the parent to build under) is
// missing. what() names it.
class XmlElementMissing : public std::runtime_error {
public:
    explicit XmlElementMissing(const std::string& name);
    const std::string& ElementName() const { return m_name; }

private:
    std::string m_name;
};

class CXmlNode {
public:
    CXmlNode() = default;
    explicit CXmlNode(pugi::xml_node_struct* node) : m_node(node) {}

    bool IsNull() const { return m_node == nullptr; }
    explicit operator bool() const { return m_node != nullptr; }
    friend bool operator==(const CXmlNode&, const CXmlNode&) = default;

    // Element name; empty for a null node.
    std::string Name() const;
    // All text inside the node, in document order (the text of its
    // descendants joined); empty for a null node.
    std::string Text() const;
    // Replaces the node's content by the text.
    void SetText(std::string_view text);

    // Empty when the node is null or has no such attribute.
    std::string Attribute(const char* name) const;
    void SetAttribute(const char* name, std::string_view value);

    // The first child element of that name (exact, case-sensitive); null
    // when there is none.
    CXmlNode Child(const char* name) const;
    std::string ChildText(const char* name) const;
    // As above, but throw XmlElementMissing(name) when the node is null or
    // has no such child.
    CXmlNode RequiredChild(const char* name) const;
    std::string RequiredChildText(const char* name) const;
    // Child elements in document order.
    std::vector<CXmlNode> Children() const;

    // Appends a new child element (with the text, for the second form) and
    // returns it; throws XmlElementMissing when this node is null.
    CXmlNode AppendElement(const char* name);
    CXmlNode AppendTextElement(const char* name, std::string_view text);

    // XPath 1.0 relative to this node. A null node, an expression that does
    // not parse or one that selects no element gives null / an empty list.
    CXmlNode SelectSingleNode(const char* xpath) const;
    std::vector<CXmlNode> SelectNodes(const char* xpath) const;

    pugi::xml_node_struct* Handle() const { return m_node; }

private:
    pugi::xml_node_struct* m_node = nullptr;
};

class CXml {
public:
    CXml();
    ~CXml();
    CXml(const CXml&) = delete;
    CXml& operator=(const CXml&) = delete;

    // Deeper nesting than any of the suite's documents uses is refused on
    // reading, so that no reader walking a document can be driven into
    // unbounded work per level.
    static constexpr int kMaxDepth = 256;

    // Replaces the document by the file's (or the text's) content. FALSE,
    // with the document left empty and ErrorText() saying why, when the file
    // cannot be read, is not well-formed XML or nests elements deeper than
    // kMaxDepth. UTF-8, UTF-16 and a declared Shift_JIS encoding are read.
    // Comments are dropped unless `keepComments` asks for a document that
    // is written back with them.
    BOOL Open(const std::string& path);
    BOOL LoadText(std::string_view xml, bool keepComments = false);
    const std::string& ErrorText() const { return m_error; }

    // Empties the document.
    void Clear();
    // The document element; null for an empty document.
    CXmlNode GetRoot() const;
    // Makes a new document element, replacing any previous content.
    CXmlNode CreateRoot(const char* name);

    // XPath 1.0 from the document node ("/ChartwiseWorkFile", "//Layer").
    CXmlNode SelectSingleNode(const char* xpath) const;
    std::vector<CXmlNode> SelectNodes(const char* xpath) const;

    // The document as indented UTF-8 text with its declaration
    // (<?xml version="1.0" encoding="UTF-8"?>), one tab per level.
    std::string ToText() const;
    // Writes ToText() to the path atomically; FALSE when it cannot be written
    // (an existing file is then left as it was).
    BOOL Save(const std::string& path) const;

private:
    std::unique_ptr<pugi::xml_document> m_doc;
    std::string m_error;
};
