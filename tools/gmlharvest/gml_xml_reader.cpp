/*
 * Reads a UTF-8 XML file as a stream of tokens from a buffer that Fill tops up, without loading
 * the file whole. Next hands out one start tag, end tag or piece of text per call; ReadMarkup
 * picks the reader for what follows a '<', and comments, declarations and blanks outside the root
 * are passed over. Open elements live on parallel stacks of names, namespace URIs and binding
 * counts, pushed by ReadStartTag and popped on the call after their End token. Names, texts and
 * attributes may point into the buffer, so a caller must use or copy them before the next call.
 * The first failure closes the file, and later calls keep returning Error.
 */
#include "tools/gmlharvest/gml_xml_reader.h"

#include <algorithm>
#include <cstring>

namespace gmlharvest {
namespace {

// The buffer's first size and the block size of CountReads; half of it is the length from which
// ReadText gives out a text in pieces.
constexpr std::size_t kBlock = 1 << 16;
// What Next() returns internally for markup that yields no token (comments,
// processing instructions, blank text outside the document element).
constexpr GmlXmlReader::Token kNothing = static_cast<GmlXmlReader::Token>(-1);

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool IsNameStart(unsigned char c)
{
    // Every byte from 0x80 up is accepted, so names with UTF-8 multibyte characters pass without
    // being decoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

bool IsNameChar(unsigned char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsName(std::string_view name)
{
    if (name.empty() || !IsNameStart(static_cast<unsigned char>(name.front())))
        return false;
    for (char c : name)
        if (!IsNameChar(static_cast<unsigned char>(c)))
            return false;
    return true;
}

// Expects a code point up to 0x10FFFF, which CharacterReference guarantees. U+3042 takes the third
// branch: 0xE0|3, 0x80|1 and 0x80|2 give E3 81 82.
void AppendUtf8(char32_t code, std::string* out)
{
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// The code point of a character reference's digits ("x41" or "65"); 0 when
// they name no character XML allows.
char32_t CharacterReference(std::string_view digits)
{
    const bool hex = !digits.empty() && digits.front() == 'x';
    if (hex)
        digits.remove_prefix(1);
    // Eight digits are the limit, leading zeros included.
    if (digits.empty() || digits.size() > 8)
        return 0;
    char32_t code = 0;
    for (char c : digits) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        code = code * (hex ? 16 : 10) + static_cast<char32_t>(digit);
        // Tested after each digit, so the next multiplication by 16 cannot overflow 32 bits. "x41"
        // runs 4, then 4*16+1 = 65, the letter A.
        if (code > 0x10FFFF)
            return 0;
    }
    // Leaves out the control characters other than tab, line feed and carriage return, the
    // surrogates D800 to DFFF, and FFFE and FFFF.
    const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                         (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
    return allowed ? code : 0;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A name's prefix (empty without a colon) and its local part.
struct QualifiedName {
    std::string_view prefix;
    std::string_view local;
};

// Splits at the first colon; both parts are views into the given name and last no longer than it
// does.
QualifiedName SplitQualified(std::string_view name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return {std::string_view(), name};
    return {name.substr(0, colon), name.substr(colon + 1)};
}

long long CountNewlines(const char* begin, const char* end)
{
    long long lines = 0;
    // memchr jumps from newline to newline; stepping past each hit ends with a zero length, for
    // which it returns null.
    while ((begin = static_cast<const char*>(std::memchr(begin, '\n', end - begin))) != nullptr) {
        ++lines;
        ++begin;
    }
    return lines;
}

// Replaces the predefined entities and character references of `raw`;
// attribute values also get their raw blanks as spaces. False with *error
// set on a reference that is not one of those.
bool DecodeReferences(std::string_view raw, std::string* out, bool attribute, std::string* error)
{
    std::size_t amp = raw.find('&');
    // The output is emptied first, so `raw` must not be a view into `out`.
    out->clear();
    std::size_t from = 0;
    // Only literal blanks become spaces in an attribute. A newline written as &#10; is appended by
    // AppendUtf8 below and so stays a newline.
    auto appendPlain = [&](std::string_view plain) {
        if (!attribute) {
            out->append(plain);
            return;
        }
        for (char c : plain)
            out->push_back(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
    };
    while (amp != std::string_view::npos) {
        appendPlain(raw.substr(from, amp - from));
        const std::size_t semicolon = raw.find(';', amp + 1);
        // The bound keeps a stray '&' from pairing with a ';' far along in the text. The longest
        // code point still fits: in &#x10FFFF; the ';' is 9 places after the '&'.
        if (semicolon == std::string_view::npos || semicolon - amp > 12) {
            *error = "実体参照 " + std::string(raw.substr(amp, 12)) + " が ; で閉じていません。";
            return false;
        }
        const std::string_view entity = raw.substr(amp + 1, semicolon - amp - 1);
        if (entity == "lt")
            out->push_back('<');
        else if (entity == "gt")
            out->push_back('>');
        else if (entity == "amp")
            out->push_back('&');
        else if (entity == "quot")
            out->push_back('"');
        else if (entity == "apos")
            out->push_back('\'');
        else if (!entity.empty() && entity.front() == '#') {
            const char32_t code = CharacterReference(entity.substr(1));
            if (code == 0) {
                *error = "文字参照 &" + std::string(entity) + "; は文字を表しません。";
                return false;
            }
            AppendUtf8(code, out);
        } else {
            // Declared entities are never expanded: a file that needs them is
            // not read rather than read differently.
            *error = "解釈できない実体参照 &" + std::string(entity) + "; があります。";
            return false;
        }
        from = semicolon + 1;
        amp = raw.find('&', from);
    }
    appendPlain(raw.substr(from));
    return true;
}

} // namespace

bool GmlXmlReader::Open(const std::string& path)
{
    *this = GmlXmlReader();
    // Assigning a fresh reader above drops all state of an earlier file, so one object can read
    // several files in turn. Callers must check the result: with no file open, Next reports Done
    // and not Error.
    m_file.reset(std::fopen(path.c_str(), "rb"));
    m_buffer.assign(kBlock, '\0');
    return m_file != nullptr;
}

long long GmlXmlReader::Line() const
{
    // Counted on demand from the lines already dropped plus the newlines before m_pos, starting at
    // 1. After a token it gives the line where that token ends.
    return m_discardedLines + 1 + CountNewlines(m_buffer.data(), m_buffer.data() + m_pos);
}

// Drops what was read, grows the buffer when the unread rest fills it, and
// reads more. False when nothing more can be read.
bool GmlXmlReader::Fill()
{
    if (m_eof || !m_file)
        return false;
    // Moving the unread rest to the front invalidates views and pointers into the buffer; offsets
    // relative to m_pos stay right. Lines and bytes are counted before they are dropped, since
    // Line and the offsets need them later.
    if (m_pos > 0) {
        m_discardedLines += CountNewlines(m_buffer.data(), m_buffer.data() + m_pos);
        m_discarded += static_cast<long long>(m_pos);
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    // Full even after the move, so a single piece of markup or text fills the buffer; doubling is
    // the only way to see its end.
    if (m_end == m_buffer.size())
        m_buffer.resize(m_buffer.size() * 2);
    const std::size_t got = std::fread(m_buffer.data() + m_end, 1, m_buffer.size() - m_end, m_file.get());
    m_end += got;
    if (got == 0) {
        m_eof = true;
        return false;
    }
    return true;
}

// Makes that many unread bytes available from m_pos on. False means the file ends sooner; the
// bytes that are there remain unread.
bool GmlXmlReader::Ensure(std::size_t bytes)
{
    while (m_end - m_pos < bytes)
        if (!Fill())
            return false;
    return true;
}

// Makes the failure permanent: Next checks m_failed first. `cut` is set by the callers that met
// the end of the file too early, which tells a truncated file from a malformed one.
GmlXmlReader::Token GmlXmlReader::Fail(std::string text, bool cut)
{
    m_error = std::move(text);
    m_cut = cut;
    m_failed = true;
    m_file.reset();
    return Token::Error;
}

GmlXmlReader::Token GmlXmlReader::Next()
{
    if (m_failed)
        return Token::Error;
    // The element of the last End token is popped only now, so that its name and namespace could
    // still be asked for while the caller handled that token. When the stack empties here, the
    // root is closed.
    if (m_popPending) {
        PopElement();
        m_rootClosed = m_stack.empty();
        m_popPending = false;
    }
    // An empty element such as <a/> gave Start on the last call; its End follows here without
    // reading anything, so callers see the same pair as for <a></a>.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_name = std::string_view(m_stackNames).substr(m_stack.back());
        m_popPending = true;
        return Token::End;
    }
    if (!m_started) {
        m_started = true;
        if (Ensure(2)) {
            // A UTF-16 byte order mark is refused before parsing, where it would only show up as
            // stray characters. The UTF-8 mark is stepped over instead.
            const auto b0 = static_cast<unsigned char>(m_buffer[0]);
            const auto b1 = static_cast<unsigned char>(m_buffer[1]);
            if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0xFF && b1 == 0xFE))
                return Fail("UTF-16 のファイルです。UTF-8 のGMLだけを読めます。");
        }
        if (Ensure(3) && std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0)
            m_pos = 3;
    }
    for (;;) {
        // The input may end only between elements. With an element still open the file is reported
        // as cut, naming the innermost one.
        if (m_pos == m_end && !Fill()) {
            if (!m_stack.empty())
                return Fail("要素 <" + m_stackNames.substr(m_stack.back()) + "> の途中でファイルが終わっています。",
                            true);
            return Token::Done;
        }
        const Token token = m_buffer[m_pos] == '<' ? ReadMarkup() : ReadText();
        if (token != kNothing)
            return token;
    }
}

// Gives the text up to the next '<'. One element's text may arrive as several Text tokens, because
// long runs are cut and comments or CDATA sections divide it, so callers must join the pieces.
GmlXmlReader::Token GmlXmlReader::ReadText()
{
    std::size_t length;
    for (;;) {
        const char* start = m_buffer.data() + m_pos;
        const std::size_t available = m_end - m_pos;
        const void* markup = std::memchr(start, '<', available);
        if (markup) {
            length = static_cast<const char*>(markup) - start;
            break;
        }
        if (m_eof) {
            length = available;
            break;
        }
        // From 32768 bytes on without a '<', a piece goes out rather than letting the buffer grow
        // with the text.
        if (available >= kBlock / 2) {
            // A long text goes out in pieces cut after a blank, so that no
            // number or reference is split.
            length = available;
            while (length > 0 && !IsBlank(start[length - 1]))
                --length;
            // With no blank in the piece it is cut before a last '&' that has no ';' yet, so
            // "...12&am" leaves "&am" for the next piece; otherwise everything available goes out.
            if (length == 0) {
                const std::size_t amp = std::string_view(start, available).rfind('&');
                length = amp != std::string_view::npos && amp > 0 &&
                                 std::string_view(start + amp, available - amp).find(';') == std::string_view::npos
                             ? amp
                             : available;
            }
            break;
        }
        if (!Fill()) {
            m_eof = true;
        }
    }
    const std::string_view raw(m_buffer.data() + m_pos, length);
    // Outside the root only blanks are allowed; they yield no token, and Next goes on to the
    // markup that follows.
    if (m_stack.empty()) {
        for (char c : raw)
            if (!IsBlank(c))
                return Fail(m_rootClosed ? "文書要素の後に文字があります。" : "文書要素の前に文字があります。");
        m_pos += length;
        return kNothing;
    }
    // Text without a reference is handed out as a view into the buffer and costs no copy. Moving
    // m_pos below leaves the bytes in place until the next Fill.
    if (raw.find('&') == std::string_view::npos) {
        m_text = raw;
    } else {
        if (!Decode(raw, &m_decoded, false))
            return Token::Error;
        m_text = m_decoded;
    }
    m_pos += length;
    return Token::Text;
}

// Moves past the first `terminator` at or after `from` bytes from the
// current position. False (the reader failed) when the file ends first or
// the markup grows past kMaxMarkup.
bool GmlXmlReader::SkipUntil(std::string_view terminator, std::size_t from)
{
    for (;;) {
        const std::string_view rest(m_buffer.data() + m_pos, m_end - m_pos);
        const std::size_t at = rest.find(terminator, from);
        if (at != std::string_view::npos && at <= kMaxMarkup) {
            m_pos += at + terminator.size();
            return true;
        }
        if (rest.size() > kMaxMarkup) {
            Fail("長すぎるコメントや宣言があります。");
            return false;
        }
        // The bytes searched so far need no second look, except the last few, where the terminator
        // may have begun. With 10 bytes read and "-->" sought, the search resumes at 8, so a "--"
        // at the end is found once '>' arrives.
        from = rest.size() >= terminator.size() ? rest.size() - terminator.size() + 1 : from;
        // m_pos still marks the start of the markup, so Fill keeps all of it in the buffer and
        // callers can look back at it afterwards.
        if (!Fill()) {
            Fail("コメントや宣言の途中でファイルが終わっています。", true);
            return false;
        }
    }
}

// Returns the offset from m_pos of the '>' that closes the markup, or npos after failing. A '>'
// inside quotes does not count, nor, with `subset`, one inside the brackets of a DOCTYPE: in <a
// b="x>y"> the result is 10, not 7.
std::size_t GmlXmlReader::MarkupEnd(bool subset, const char* tooLong, const char* cut)
{
    char quote = 0;
    int brackets = 0;
    for (std::size_t i = 1;; ++i) {
        if (i > kMaxMarkup) {
            Fail(tooLong);
            return std::string_view::npos;
        }
        // `i` grows by one at a time, so it meets the end of the data exactly; as it is relative
        // to m_pos it stays right when Fill moves the buffer.
        if (m_pos + i == m_end && !Fill()) {
            Fail(cut, true);
            return std::string_view::npos;
        }
        const char c = m_buffer[m_pos + i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (subset && c == '[') {
            ++brackets;
        } else if (subset && c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i;
        }
    }
}

bool GmlXmlReader::SkipDoctype()
{
    const std::size_t end = MarkupEnd(true, "長すぎる文書型宣言があります。", "文書型宣言の途中でファイルが終わっています。");
    if (end == std::string_view::npos)
        return false;
    // The declaration is stepped over unread, so entities declared in it stay unknown and
    // DecodeReferences refuses their use.
    m_pos += end + 1;
    return true;
}

// A declaration that names no encoding passes, UTF-8 being the default of XML; the name is
// compared without regard to case.
bool GmlXmlReader::CheckDeclaration(std::string_view declaration)
{
    const std::size_t key = declaration.find("encoding");
    if (key == std::string_view::npos)
        return true;
    const std::size_t open = declaration.find_first_of("\"'", key);
    if (open == std::string_view::npos)
        return true;
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos)
        return true;
    const std::string encoding(declaration.substr(open + 1, close - open - 1));
    if (Lower(encoding) == "utf-8")
        return true;
    Fail("文字コード " + encoding + " のファイルです。UTF-8 のGMLだけを読めます。");
    return false;
}

GmlXmlReader::Token GmlXmlReader::ReadMarkup()
{
    if (!Ensure(2))
        return Fail("タグの途中でファイルが終わっています。", true);
    // The second character settles the kind: '/' for an end tag, '?' for an instruction, '!' for a
    // comment, CDATA or DOCTYPE, and anything else for a start tag.
    const char kind = m_buffer[m_pos + 1];
    if (kind == '/')
        return ReadEndTag();
    if (kind == '?') {
        // The XML declaration may stand only at the very start, or right after the three bytes of
        // a UTF-8 byte order mark. This must be worked out before SkipUntil moves on.
        const bool atStart = Offset() == 0 || (Offset() == 3 && m_discarded == 0 &&
                                                std::memcmp(m_buffer.data(), "\xEF\xBB\xBF", 3) == 0);
        const long long begin = Offset();
        if (!SkipUntil("?>", 2))
            return Token::Error;
        // SkipUntil may have moved the buffer; the tag ends at m_pos.
        const std::size_t length = static_cast<std::size_t>(Offset() - begin);
        const std::string_view tag(m_buffer.data() + m_pos - length, length);
        std::size_t targetEnd = 2;
        while (targetEnd < tag.size() && !IsBlank(tag[targetEnd]) && tag[targetEnd] != '?')
            ++targetEnd;
        // The whole target is compared, so <?xml-stylesheet ...?> is passed over like other
        // instructions and is not taken for the declaration.
        if (tag.substr(2, targetEnd - 2) == "xml") {
            if (!atStart)
                return Fail("XML宣言が文書の先頭にありません。");
            if (!CheckDeclaration(tag))
                return Token::Error;
        }
        return kNothing;
    }
    if (kind == '!') {
        // Nine bytes are the length of both "<![CDATA[" and "<!DOCTYPE". The result is ignored
        // because a short comment may end the file sooner; `head` then takes what there is.
        Ensure(9);
        const std::string_view head(m_buffer.data() + m_pos, std::min<std::size_t>(9, m_end - m_pos));
        if (head.substr(0, 4) == "<!--")
            return SkipUntil("-->", 4) ? kNothing : Token::Error;
        if (head == "<![CDATA[") {
            if (m_stack.empty())
                return Fail("文書要素の外に CDATA があります。");
            const long long begin = Offset();
            if (!SkipUntil("]]>", 9))
                return Token::Error;
            const std::size_t length = static_cast<std::size_t>(Offset() - begin);
            // The 12 bytes taken off are the 9 of "<![CDATA[" and the 3 of "]]>": <![CDATA[a<b]]>
            // has 15 bytes and leaves "a<b". References are not decoded in here.
            m_decoded.assign(m_buffer.data() + m_pos - length + 9, length - 12);
            m_text = m_decoded;
            return Token::Text;
        }
        if (head == "<!DOCTYPE") {
            if (m_sawRoot)
                return Fail("文書型宣言が文書要素の後にあります。");
            return SkipDoctype() ? kNothing : Token::Error;
        }
        return Fail("解釈できないマークアップ " + std::string(head) + " があります。");
    }
    return ReadStartTag();
}

// Checks the tag in full before changing the stacks: name, attributes, place in the document,
// depth, then namespaces. After MarkupEnd nothing calls Fill, so the views taken here hold to the
// end of the method.
GmlXmlReader::Token GmlXmlReader::ReadStartTag()
{
    // The tag ends at the first '>' outside a quoted value.
    const std::size_t i = MarkupEnd(false, "長すぎるタグがあります。", "タグの途中でファイルが終わっています。");
    if (i == std::string_view::npos)
        return Token::Error;
    const std::string_view body(m_buffer.data() + m_pos + 1, i - 1);
    // Values must be quoted, so a '/' as the last character can only mark an empty element.
    const bool empty = !body.empty() && body.back() == '/';
    const std::string_view inner = empty ? body.substr(0, body.size() - 1) : body;
    std::size_t at = 0;
    while (at < inner.size() && !IsBlank(inner[at]))
        ++at;
    const std::string_view name = inner.substr(0, at);
    if (!IsName(name))
        return Fail("タグ名 <" + std::string(name.substr(0, 64)) + "> が正しくありません。");
    m_attributes.clear();
    // Attributes are stored as offsets into the buffer, and `base` is where the tag name starts.
    // With <a b="1"> at offset 0, base is 1, the name b spans 3 to 4 and the value 6 to 7.
    const std::size_t base = body.data() - m_buffer.data();
    for (;;) {
        const std::size_t blankStart = at;
        while (at < inner.size() && IsBlank(inner[at]))
            ++at;
        if (at == inner.size())
            break;
        // No blank was passed, so this attribute follows the tag name or the last value directly,
        // as in b="1"c="2".
        if (at == blankStart)
            return Fail("タグ <" + std::string(name) + "> の属性の前に空白がありません。");
        const std::size_t nameBegin = at;
        while (at < inner.size() && !IsBlank(inner[at]) && inner[at] != '=')
            ++at;
        const std::size_t nameEnd = at;
        while (at < inner.size() && IsBlank(inner[at]))
            ++at;
        if (at == inner.size() || inner[at] != '=' || !IsName(inner.substr(nameBegin, nameEnd - nameBegin)))
            return Fail("タグ <" + std::string(name) + "> の属性が正しくありません。");
        ++at;
        while (at < inner.size() && IsBlank(inner[at]))
            ++at;
        if (at == inner.size() || (inner[at] != '"' && inner[at] != '\''))
            return Fail("タグ <" + std::string(name) + "> の属性値が引用符で囲まれていません。");
        const std::size_t close = inner.find(inner[at], at + 1);
        if (close == std::string_view::npos)
            return Fail("タグ <" + std::string(name) + "> の属性値が閉じていません。");
        const std::string_view value = inner.substr(at + 1, close - at - 1);
        if (value.find('<') != std::string_view::npos)
            return Fail("タグ <" + std::string(name) + "> の属性値に < があります。");
        std::string decoded;
        // Decoded here only to check the references; the result is thrown away, and Attribute
        // decodes again when a value is asked for.
        if (value.find('&') != std::string_view::npos && !Decode(value, &decoded, true))
            return Token::Error;
        const std::string_view attributeName = inner.substr(nameBegin, nameEnd - nameBegin);
        for (const AttributeSpan& other : m_attributes)
            if (std::string_view(m_buffer.data() + other.nameBegin, other.nameEnd - other.nameBegin) == attributeName)
                return Fail("タグ <" + std::string(name) + "> に同じ属性が二つあります。");
        m_attributes.push_back({base + nameBegin, base + nameEnd, base + at + 1, base + close});
        at = close + 1;
    }
    if (m_rootClosed)
        return Fail("文書要素の後に要素 <" + std::string(name) + "> があります。");
    if (Depth() >= kMaxDepth)
        return Fail("要素の入れ子が " + std::to_string(kMaxDepth) + " 段を超えています。");
    // The tag's own declarations hold for its name and attributes.
    std::size_t declared = 0;
    // All declarations are collected before any prefix is resolved, because a tag may use a prefix
    // that it declares itself, even in a later attribute.
    for (const AttributeSpan& span : m_attributes) {
        const std::string_view attribute(m_buffer.data() + span.nameBegin, span.nameEnd - span.nameBegin);
        if (attribute != "xmlns" && attribute.substr(0, 6) != "xmlns:")
            continue;
        std::string uri;
        std::string error;
        DecodeReferences(std::string_view(m_buffer.data() + span.valueBegin, span.valueEnd - span.valueBegin), &uri,
                         true, &error);
        // A name of five characters is the plain "xmlns" and binds the empty prefix; from
        // "xmlns:gml" the part after the colon, "gml", is taken. Only the plain form may have an
        // empty URI, which takes the default namespace back.
        const std::string_view prefix = attribute.size() > 5 ? attribute.substr(6) : std::string_view();
        if (attribute.size() > 5 && (prefix.empty() || uri.empty()))
            return Fail("タグ <" + std::string(name) + "> の名前空間宣言 " + std::string(attribute) + " が正しくありません。");
        m_bindings.emplace_back(std::string(prefix), std::move(uri));
        ++declared;
    }
    // Pushed for every element, with 0 when it declares nothing, so that PopElement removes
    // exactly this element's bindings.
    m_bindingCounts.push_back(declared);
    std::string_view uri;
    if (!Resolve(SplitQualified(name).prefix, &uri))
        return Fail("タグ <" + std::string(name) + "> の名前空間接頭辞が宣言されていません。");
    for (const AttributeSpan& span : m_attributes) {
        const std::string_view attribute(m_buffer.data() + span.nameBegin, span.nameEnd - span.nameBegin);
        const std::string_view prefix = SplitQualified(attribute).prefix;
        std::string_view ignored;
        if (!prefix.empty() && prefix != "xmlns" && !Resolve(prefix, &ignored))
            return Fail("タグ <" + std::string(name) + "> の属性 " + std::string(attribute) +
                        " の名前空間接頭辞が宣言されていません。");
    }
    // The URI is copied because the view from Resolve points into m_bindings, which changes as
    // elements come and go.
    m_uris.emplace_back(uri);
    // m_stackNames holds the open names end to end and m_stack where each begins: with "Dataset"
    // and "RdEdg" open they are "DatasetRdEdg" and 0, 7. The top name therefore runs to the end of
    // the string.
    m_stack.push_back(m_stackNames.size());
    m_stackNames += name;
    m_sawRoot = true;
    m_name = std::string_view(m_buffer.data() + base, name.size());
    m_pendingEnd = empty;
    m_pos += i + 1;
    return Token::Start;
}

bool GmlXmlReader::Resolve(std::string_view prefix, std::string_view* uri) const
{
    if (prefix == "xml") {
        *uri = "http://www.w3.org/XML/1998/namespace";
        return true;
    }
    // Searched from the newest binding back, so an inner declaration hides an outer one for the
    // same prefix.
    for (auto binding = m_bindings.rbegin(); binding != m_bindings.rend(); ++binding) {
        if (binding->first == prefix) {
            *uri = binding->second;
            return true;
        }
    }
    *uri = std::string_view();
    // A name without a prefix is fine without any declaration and has the empty URI; an undeclared
    // prefix is an error for the caller to report.
    return prefix.empty();
}

// Undoes the pushes of one ReadStartTag. The parallel stacks must shrink together, or later names
// and URIs would be taken from the wrong element.
void GmlXmlReader::PopElement()
{
    m_stackNames.resize(m_stack.back());
    m_stack.pop_back();
    m_uris.pop_back();
    m_bindings.resize(m_bindings.size() - m_bindingCounts.back());
    m_bindingCounts.pop_back();
}

std::string_view GmlXmlReader::LocalName() const
{
    return SplitQualified(m_name).local;
}

bool GmlXmlReader::IsGml(std::string_view local) const
{
    // The stack's top belongs to the current Start or End token, since an ended element stays on
    // it until the next call.
    if (m_uris.empty() || LocalName() != local)
        return false;
    return m_uris.back() == kGmlNamespace || m_uris.back() == kOldGmlNamespace;
}

bool GmlXmlReader::IsFgd(std::string_view local) const
{
    if (m_uris.empty() || LocalName() != local)
        return false;
    // Elements in no namespace count as well, so files that do not declare one are still
    // recognised by their local names.
    return m_uris.back() == kFgdNamespace || m_uris.back().empty();
}

// Looks an attribute of the last start tag up by namespace and local name, whatever prefix the
// file uses. *value is left as it was when nothing matches.
bool GmlXmlReader::Attribute(std::string_view uri, std::string_view local, std::string* value) const
{
    for (const AttributeSpan& span : m_attributes) {
        const std::string_view name(m_buffer.data() + span.nameBegin, span.nameEnd - span.nameBegin);
        const QualifiedName qualified = SplitQualified(name);
        if (name == "xmlns" || qualified.prefix == "xmlns")
            continue;
        if (qualified.local != local)
            continue;
        std::string_view bound;
        // An attribute without a prefix keeps an empty `bound` and so matches only an empty `uri`:
        // a default namespace applies to elements, not to attributes.
        if (!qualified.prefix.empty() && !Resolve(qualified.prefix, &bound))
            continue;
        if (bound != uri)
            continue;
        // The tag's check decoded every value once, so this cannot fail.
        const std::string_view raw(m_buffer.data() + span.valueBegin, span.valueEnd - span.valueBegin);
        std::string error;
        DecodeReferences(raw, value, true, &error);
        return true;
    }
    return false;
}

bool GmlXmlReader::GmlAttribute(std::string_view local, std::string* value) const
{
    // kGmlNamespace goes first, so its attribute wins when a tag carries the same local name in
    // both namespaces.
    return Attribute(kGmlNamespace, local, value) || Attribute(kOldGmlNamespace, local, value);
}

GmlXmlReader::Token GmlXmlReader::ReadEndTag()
{
    std::size_t gt;
    for (;;) {
        // An end tag has no quoted values, so the first '>' closes it. The search starts over
        // after each Fill because the buffer may have moved.
        const void* found = std::memchr(m_buffer.data() + m_pos, '>', m_end - m_pos);
        if (found) {
            gt = static_cast<const char*>(found) - (m_buffer.data() + m_pos);
            break;
        }
        if (m_end - m_pos > kMaxMarkup)
            return Fail("長すぎる終了タグがあります。");
        if (!Fill())
            return Fail("終了タグの途中でファイルが終わっています。", true);
    }
    if (gt > kMaxMarkup)
        return Fail("長すぎる終了タグがあります。");
    // Skips the "</"; `gt` is at least 2 because ReadMarkup has seen both characters. Blanks
    // before the '>' are allowed, as in </a >.
    std::string_view name(m_buffer.data() + m_pos + 2, gt - 2);
    while (!name.empty() && IsBlank(name.back()))
        name.remove_suffix(1);
    if (m_stack.empty())
        return Fail("終了タグ </" + std::string(name.substr(0, 64)) + "> に対応する開始タグがありません。");
    const std::string_view open = std::string_view(m_stackNames).substr(m_stack.back());
    if (name != open)
        return Fail("終了タグ </" + std::string(name.substr(0, 64)) + "> が開始タグ <" + std::string(open) +
                    "> と対応しません。");
    // Points into m_stackNames, where the name stays until the pop on the next call, and not into
    // the buffer.
    m_name = open;
    m_popPending = true;
    m_pos += gt + 1;
    return Token::End;
}

// Turns a bad reference into a failure of the reader, so a caller has only to return Error.
bool GmlXmlReader::Decode(std::string_view raw, std::string* out, bool attribute)
{
    std::string error;
    if (DecodeReferences(raw, out, attribute, &error))
        return true;
    Fail(std::move(error));
    return false;
}

// Returns one more than the number of lines in the file, or -1 when it cannot be opened. A last
// line without a newline counts: "a\nb" has one newline, makes 2 lines and gives 3.
long long GmlXmlReader::CountReads(const std::string& path)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return -1;
    std::vector<char> block(kBlock);
    long long lines = 0;
    // Starting as a newline makes an empty file count no lines, so it gives 1.
    char last = '\n';
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file.get())) > 0) {
        lines += CountNewlines(block.data(), block.data() + got);
        last = block[got - 1];
    }
    if (last != '\n')
        ++lines;
    return lines + 1;
}

} // namespace gmlharvest
