#pragma once
// A streaming XML reader for the feature converters: it hands out start
// tags, end tags and text pieces of a GML file in document order, so that
// every well-formed layout (one element per line, one feature per line, the
// whole file on one line) reads the same. Only the current token is held:
// memory grows with the longest tag (at most kMaxMarkup bytes), never with
// the file; texts come in pieces that are never cut inside a run of
// non-blank characters shorter than a read block.
//
// Texts and attribute values come decoded: the five predefined entities and
// character references become their characters. Nothing else is expanded or
// fetched: a document type declaration is skipped, and a reference to any
// other entity is an error. The file must be UTF-8 (a declaration naming
// another encoding is refused); nesting deeper than kMaxDepth is refused.
//
// Names are resolved against the namespace declarations in scope, so that
// elements and attributes are matched by namespace URI and local name,
// whatever prefix a file binds ("gml:", "gml32:" or the default). A prefix
// that no declaration binds is an error.
//
// Fails by returning Token::Error with ErrorText() (Japanese) and Line();
// Cut() tells a file that ended inside an element or a tag from one that is
// malformed.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace gmlharvest {

// GML 3.2, in which the agency's files are written, and the older GML
// namespace, which some tools still write.
inline constexpr std::string_view kGmlNamespace = "http://www.opengis.net/gml/3.2";
inline constexpr std::string_view kOldGmlNamespace = "http://www.opengis.net/gml";
// The fundamental data's own vocabulary.
inline constexpr std::string_view kFgdNamespace = "http://fgd.gsi.go.jp/spec/2008/FGD_GMLSchema";

class GmlXmlReader {
public:
    enum class Token { Start, End, Text, Done, Error };

    static constexpr int kMaxDepth = 256;
    static constexpr std::size_t kMaxMarkup = std::size_t(4) << 20;

    // False when the file cannot be opened.
    bool Open(const std::string& path);

    Token Next();

    // Of Start and End tokens: the qualified name as written ("gml:posList"),
    // for messages; its local name ("posList") and namespace URI (empty for
    // none).
    std::string_view Name() const { return m_name; }
    std::string_view LocalName() const;
    std::string_view NamespaceUri() const { return m_uris.back(); }
    // Whether the element is a GML one (either GML namespace) of that local
    // name; a fundamental-data one (its namespace, or none) of that name.
    bool IsGml(std::string_view local) const;
    bool IsFgd(std::string_view local) const;
    // Of Start tokens: the decoded value of the attribute of that namespace
    // (empty for an unprefixed attribute) and local name; false when the tag
    // has none. A GML attribute is looked for in either GML namespace.
    bool Attribute(std::string_view uri, std::string_view local, std::string* value) const;
    bool GmlAttribute(std::string_view local, std::string* value) const;
    // Of Text tokens: the decoded text, valid until the next call.
    std::string_view Text() const { return m_text; }
    // Open elements, the current one included (for an End token, the one it
    // closes).
    int Depth() const { return static_cast<int>(m_stack.size()); }
    // Whether the document element was seen (false for a blank file).
    bool SawRoot() const { return m_sawRoot; }

    const std::string& ErrorText() const { return m_error; }
    bool Cut() const { return m_cut; }
    // Line of the current position, from 1.
    long long Line() const;
    long long Offset() const { return m_discarded + static_cast<long long>(m_pos); }

    // The number of reads a line-wise pass over the file makes (its lines
    // plus the read that meets the end); -1 when it cannot be opened.
    static long long CountReads(const std::string& path);

private:
    struct FileCloser {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };
    struct AttributeSpan {
        std::size_t nameBegin, nameEnd, valueBegin, valueEnd; // into m_buffer
    };

    bool Fill();
    bool Ensure(std::size_t bytes);
    Token Fail(std::string text, bool cut = false);
    Token ReadText();
    Token ReadMarkup();
    Token ReadStartTag();
    Token ReadEndTag();
    bool SkipUntil(std::string_view terminator, std::size_t from);
    // The offset from the current position of the '>' that ends the markup
    // begun there, outside quoted values (and, with `subset`, outside a
    // document type's internal subset); npos, the reader failed, when the
    // markup runs past kMaxMarkup or the file.
    std::size_t MarkupEnd(bool subset, const char* tooLong, const char* cut);
    bool SkipDoctype();
    bool CheckDeclaration(std::string_view declaration);
    bool Decode(std::string_view raw, std::string* out, bool attribute);
    // The URI bound to a prefix ("" for the default namespace); false when
    // none is.
    bool Resolve(std::string_view prefix, std::string_view* uri) const;
    void PopElement();

    std::unique_ptr<std::FILE, FileCloser> m_file;
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
    long long m_discarded = 0;
    long long m_discardedLines = 0;

    std::string m_stackNames; // the open elements' names, back to back
    std::vector<std::size_t> m_stack; // where each name begins in m_stackNames
    std::vector<std::string> m_uris;  // each open element's namespace URI
    // Namespace declarations in scope, innermost last, and how many each
    // open element made.
    std::vector<std::pair<std::string, std::string>> m_bindings; // prefix, URI
    std::vector<std::size_t> m_bindingCounts;
    bool m_sawRoot = false;
    bool m_rootClosed = false;
    bool m_pendingEnd = false;
    bool m_popPending = false;
    bool m_started = false;

    std::vector<AttributeSpan> m_attributes;
    std::string_view m_name;
    std::string_view m_text;
    std::string m_decoded;
    std::string m_error;
    bool m_cut = false;
    bool m_failed = false;
};

} // namespace gmlharvest
