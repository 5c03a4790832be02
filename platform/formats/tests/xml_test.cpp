/*
 * Checks building, saving, loading and querying XML documents. BuildSample fills a document
 * through the node calls, and the tests then save it, select from it or load other text over it.
 * An external parser and a fixed expected text confirm the saved form. Other tests cover what has
 * to hold at the edges: null nodes, nesting beyond the limit, unreadable files and other
 * encodings.
 */
#include "platform/formats/xml.h"

#include "platform/system/text_codec.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, which then fails the comparison in the calling
// test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A small work-file-like document: two layers with texts that need escaping.
void BuildSample(CXml& xml)
{
    // The two layers differ on purpose: only the second has a FileName, which is empty, and an id
    // attribute, so the first serves as the case where they are missing. With LayerNums, the
    // Layers element has three children.
    CXmlNode root = xml.CreateRoot("ChartwiseWorkFile");
    root.AppendTextElement("Version", "2.4.4.3016");
    CXmlNode layers = root.AppendElement("Layers");
    layers.AppendTextElement("LayerNums", "2");
    CXmlNode first = layers.AppendElement("Layer");
    first.AppendTextElement("Name", "地理院地図");
    first.AppendTextElement("LayerAlias", "a < b & \"c\"");
    CXmlNode second = layers.AppendElement("Layer");
    second.AppendTextElement("Name", "Tiff Image");
    second.AppendTextElement("FileName", "");
    second.SetAttribute("id", "2");
}

TEST(XmlTest, SavedDocumentIsIndentedUtf8ThatAnIndependentParserAccepts)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("map.xml");
    CXml xml;
    BuildSample(xml);
    ASSERT_TRUE(xml.Save(path.toStdString()));

    const QByteArray bytes = ReadAll(path);
    // Fixes the exact layout: the declaration on its own line, then one tab per level of nesting.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ChartwiseWorkFile>\n\t<Version>"));
    EXPECT_TRUE(bytes.contains("\t\t<Layer>\n\t\t\t<Name>地理院地図</Name>")) << bytes.constData();
    // In element text the quotes stay as they are; only < and & are escaped.
    EXPECT_TRUE(bytes.contains("<LayerAlias>a &lt; b &amp; \"c\"</LayerAlias>")) << bytes.constData();

    QProcess lint;
    // An independent program parses the file, so an error shared by this code's own writer and
    // reader would still be noticed.
    lint.start("xmllint", {"--noout", "--encode", "UTF-8", path});
    ASSERT_TRUE(lint.waitForStarted()) << "xmllint (libxml2-utils) is needed for this test";
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().constData();
    // XPath counts from 1, so Layer[2] is the second layer. The process object can be started
    // again because the first run has finished.
    lint.start("xmllint", {"--xpath", "string(//Layer[2]/Name)", path});
    ASSERT_TRUE(lint.waitForFinished());
    EXPECT_EQ(QString::fromUtf8(lint.readAllStandardOutput()).trimmed(), "Tiff Image");

    CXml back;
    ASSERT_TRUE(back.Open(path.toStdString()));
    // Reading the saved file back gives the same text, so the indentation added on saving does not
    // pile up.
    EXPECT_EQ(back.ToText(), xml.ToText());
}

TEST(XmlTest, ReadingKitAndXPathSelections)
{
    CXml xml;
    BuildSample(xml);
    const CXmlNode root = xml.SelectSingleNode("/ChartwiseWorkFile");
    ASSERT_TRUE(root);
    // Two handles obtained in different ways compare equal when they stand for the same element.
    EXPECT_EQ(root, xml.GetRoot());
    EXPECT_EQ(root.ChildText("Version"), "2.4.4.3016");
    EXPECT_FALSE(xml.SelectSingleNode("/OtherRoot"));

    const std::vector<CXmlNode> layers = xml.SelectNodes("//Layer");
    ASSERT_EQ(layers.size(), 2u);
    EXPECT_EQ(layers[0].ChildText("Name"), "地理院地図");
    EXPECT_EQ(layers[1].Attribute("id"), "2");
    EXPECT_EQ(layers[1].SelectSingleNode("Name").Text(), "Tiff Image");
    // Missing attributes and children read as empty text.
    EXPECT_EQ(layers[0].Attribute("id"), "");
    EXPECT_EQ(layers[0].ChildText("FileName"), "");
    // ChildText gives empty text both for a missing child and for an empty one, such as the second
    // layer's FileName. Only Child tells them apart.
    EXPECT_FALSE(layers[0].Child("FileName"));

    const std::vector<CXmlNode> children = root.Child("Layers").Children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].Name(), "LayerNums");
    EXPECT_EQ(children[2].Name(), "Layer");

    // An expression that does not parse selects nothing.
    EXPECT_FALSE(xml.SelectSingleNode("//Layer["));
    EXPECT_TRUE(xml.SelectNodes("//Layer[").empty());
}

TEST(XmlTest, MissingRequiredElementsAndNullParentsThrowOurOwnError)
{
    CXml xml;
    BuildSample(xml);
    const CXmlNode layer = xml.SelectSingleNode("//Layer");
    EXPECT_EQ(layer.RequiredChildText("Name"), "地理院地図");
    // Caught by hand and not with EXPECT_THROW, because the name the exception carries is checked
    // too.
    try {
        layer.RequiredChildText("MeshuCode");
        FAIL() << "no exception";
    } catch (const XmlElementMissing& e) {
        EXPECT_EQ(e.ElementName(), "MeshuCode");
    }
    // A default-built node stands for no element. The calls that need one throw the same exception
    // type as a missing child does.
    EXPECT_THROW(CXmlNode().RequiredChild("Name"), XmlElementMissing);
    EXPECT_THROW(CXmlNode().AppendElement("Layer"), XmlElementMissing);
    EXPECT_THROW(CXmlNode().AppendTextElement("View", "1"), XmlElementMissing);
    // The reading kit's lenient calls do not throw on a null node.
    EXPECT_EQ(CXmlNode().ChildText("Name"), "");
    EXPECT_TRUE(CXmlNode().SelectNodes("//Layer").empty());
}

TEST(XmlTest, TextJoinsAllTextInsideTheElement)
{
    CXml xml;
    ASSERT_TRUE(xml.LoadText("<a>one<b>two<c/><d>x<e>y</e></d></b><![CDATA[ & three]]><f></f>z</a>"));
    // Text is joined in document order over all levels: "one", "two", "x", "y", the CDATA section
    // with its bare &, then "z". The empty elements c and f add nothing.
    EXPECT_EQ(xml.GetRoot().Text(), "onetwoxy & threez");
    EXPECT_EQ(xml.GetRoot().Child("b").Text(), "twoxy");
    CXmlNode root = xml.GetRoot();
    // Setting the text removes the child elements as well, not only the old text.
    root.SetText("replaced");
    EXPECT_EQ(root.Text(), "replaced");
    EXPECT_TRUE(root.Children().empty());
}

// Builds the text in a loop, so the depth is not limited by the stack: two levels of "e" around
// "1" give <e><e>1</e></e>.
std::string Nested(int levels, const std::string& name, const std::string& inner)
{
    std::string xml;
    for (int i = 0; i < levels; ++i)
        xml += "<" + name + ">";
    xml += inner;
    for (int i = 0; i < levels; ++i)
        xml += "</" + name + ">";
    return xml;
}

TEST(XmlTest, DocumentsNestedDeeperThanTheLimitAreRefused)
{
    static const struct {
        const char* name;
        int levels;
        bool readable;
    } cases[] = {
        {"at_limit", CXml::kMaxDepth, true},
        {"one_past_limit", CXml::kMaxDepth + 1, false},
        {"deep_enough_to_overflow_a_recursive_walk", 300000, false},
    };
    for (const auto& c : cases) {
        CXml xml;
        // The document is filled first, so a refused load must also discard what was there: the
        // root has to be null afterwards and the error text set.
        BuildSample(xml);
        EXPECT_EQ(bool(xml.LoadText(Nested(c.levels, "e", "1"))), c.readable) << c.name;
        EXPECT_EQ(bool(xml.GetRoot()), c.readable) << c.name;
        EXPECT_EQ(xml.ErrorText().empty(), c.readable) << c.name;
    }
    // Depth is counted down every branch, not only the first one.
    CXml xml;
    // The shallow <a/> comes first. The kMaxDepth elements after it are one level too deep because
    // r itself counts.
    EXPECT_FALSE(xml.LoadText("<r><a/>" + Nested(CXml::kMaxDepth, "b", "") + "</r>"));
}

// The depth limit applies to loading, not to building, so a document may reach 200001 levels this
// way. Collecting its text must not recurse once per level, or the stack could run out.
TEST(XmlTest, TextOfADeepDocumentBuiltInMemory)
{
    CXml xml;
    CXmlNode node = xml.CreateRoot("e");
    for (int i = 0; i < 200000; ++i)
        node = node.AppendElement("e");
    node.SetText("deep");
    // A second child of the root shows that the walk finds its way back up from the deepest
    // element and goes on.
    xml.GetRoot().AppendTextElement("tail", "!");
    EXPECT_EQ(xml.GetRoot().Text(), "deep!");
}

TEST(XmlTest, FilesThatCannotBeReadLeaveAnEmptyDocumentAndAReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    static const struct {
        const char* name;
        const char* content; // null: no file
    } cases[] = {
        {"missing_file", nullptr},
        {"not_well_formed", "<ChartwiseWorkFile><Map></ChartwiseWorkFile>"},
        {"no_element", "<?xml version=\"1.0\"?>"},
        {"empty_file", ""},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(QString(c.name) + ".xml");
        // Only a null pointer leaves the file out; the empty string of the last row still creates
        // a file of no bytes.
        if (c.content)
            WriteAll(path, c.content);
        CXml xml;
        // The document is filled before the failing Open, which has to leave it empty rather than
        // keep the sample.
        BuildSample(xml);
        EXPECT_FALSE(xml.Open(path.toStdString())) << c.name;
        EXPECT_FALSE(xml.GetRoot()) << c.name;
        EXPECT_FALSE(xml.ErrorText().empty()) << c.name;
    }
}

TEST(XmlTest, DeclaredShiftJisAndUtf16AreRead)
{
    std::string sjis;
    // The source text is UTF-8, so it is converted first; the bytes then match the encoding the
    // declaration names.
    ASSERT_TRUE(platform::Utf8ToCp932("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><gpx><name>東京駅</name></gpx>",
                                      sjis));
    CXml xml;
    ASSERT_TRUE(xml.LoadText(sjis));
    EXPECT_EQ(xml.GetRoot().ChildText("name"), "東京駅");

    // FF FE marks little-endian UTF-16. The length is passed explicitly because these are raw
    // bytes and not a text.
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QStringLiteral("<gpx><name>富士山</name></gpx>");
    // Appends the code units as they lie in memory, two bytes each, which fits the mark on a
    // little-endian machine.
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The view carries its length, since UTF-16 text is full of zero bytes: "<" is 3C 00, and a
    // plain C string would end there.
    ASSERT_TRUE(xml.LoadText(std::string_view(utf16.constData(), static_cast<std::size_t>(utf16.size()))));
    EXPECT_EQ(xml.GetRoot().ChildText("name"), "富士山");
}

TEST(XmlTest, SaveReplacesTheFileOrFails)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    CXml xml;
    BuildSample(xml);
    // Missing folders are not created on saving; the call reports failure.
    EXPECT_FALSE(xml.Save(dir.filePath("no/such/folder/map.xml").toStdString()));

    const QString path = dir.filePath("map.xml");
    WriteAll(path, "<old>a much longer document than the new one will be, so no tail may stay</old>");
    CXml small;
    small.CreateRoot("new");
    ASSERT_TRUE(small.Save(path.toStdString()));
    EXPECT_EQ(ReadAll(path), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<new />\n");
    // No other visible file may remain beside the saved one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"map.xml"});
}

} // namespace
