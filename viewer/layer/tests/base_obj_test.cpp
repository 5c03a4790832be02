/*
 * Pins down what CBaseObj gives every layer class: its default values, the inert answers of its
 * virtual operations, the XML helpers and their formats, and the paths it derives. SharedKeysLayer
 * exposes the helpers by writing and reading a small Layer element, and WriteOne turns a layer
 * into text so that two states can be compared as strings. The folder test also changes the stored
 * profile settings, which it clears before and after use.
 */
#include "viewer/layer/base_obj.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"

#include <gtest/gtest.h>

namespace {

// A layer that writes and reads exactly the keys all layer classes share,
// with their shared formats, through the base's element helpers.
class SharedKeysLayer : public CBaseObj {
public:
    void WriteXml(CXml* document, CXmlNode parent) override
    {
        // Throws XmlElementMissing for a null document or an empty parent, before any element is
        // appended.
        RequireXmlTarget(document, parent);
        CXmlNode layer = parent.AppendElement("Layer");
        AppendXmlText(layer, "Name", Name);
        AppendXmlText(layer, "LayerAlias", LayerAlias);
        AppendXmlInt(layer, "View", View);
        AppendXmlInt(layer, "Index", Index);
        AppendXmlDecimal(layer, "MinScale", MinScale, 2);
        AppendXmlDecimal(layer, "MaxScale", MaxScale, 0);
        AppendXmlText(layer, "FileName", FileName);
        AppendXmlText(layer, "FileShortName", FileShortName);
        AppendXmlText(layer, "SavePath", SavePath);
        AppendXmlColor(layer, "PenColor", PenColor);
    }
    // Name and Index are written but not read back, so a test that compares whole elements has to
    // set them itself.
    void ReadXml(CXmlNode layer) override
    {
        LayerAlias = ReadXmlText(layer, "LayerAlias");
        View = ReadXmlInt(layer, "View");
        MinScale = ReadXmlDecimal(layer, "MinScale");
        MaxScale = ReadXmlDecimal(layer, "MaxScale");
        FileName = ReadXmlText(layer, "FileName");
        FileShortName = ReadXmlText(layer, "FileShortName");
        SavePath = ReadXmlText(layer, "SavePath");
        PenColor = ReadXmlColor(layer, "PenColor");
    }
    COLORREF PenColor = 0;
};

// Each call builds a new document, so the text holds this one layer and nothing from earlier
// calls.
std::string WriteOne(CBaseObj& layer)
{
    CXml xml;
    CXmlNode layers = xml.CreateRoot("Layers");
    layer.WriteXml(&xml, layers);
    return xml.ToText();
}

// The base operations accept null arguments and report failure or do nothing, which lets a layer
// class override only what it supports.
TEST(BaseObjTest, AFreshLayerAndThePlainBaseAnswerInertly)
{
    CBaseObj layer;
    EXPECT_EQ(layer.View, 1);
    EXPECT_EQ(layer.MinScale, 1.0);
    EXPECT_EQ(layer.MaxScale, 10000000.0);
    EXPECT_EQ(layer.Editing, 0);
    EXPECT_TRUE(layer.Name.empty() && layer.FileName.empty() && layer.CurrentFile.empty()
                && layer.FileShortName.empty() && layer.SavePath.empty() && layer.LayerAlias.empty());

    EXPECT_EQ(layer.Open("/no/such/file.shp"), FALSE);
    EXPECT_EQ(layer.Save(nullptr), FALSE);
    EXPECT_EQ(layer.Draw(nullptr), 0);
    EXPECT_EQ(layer.EditStyle(), 0);
    EXPECT_EQ(layer.EditDisplaySettings(), FALSE);
    EXPECT_EQ(layer.FillInfoList(nullptr, nullptr), FALSE);
    EXPECT_EQ(layer.LoadAttributeGrid(nullptr), FALSE);
    EXPECT_EQ(layer.EditTableSettings(nullptr), FALSE);
    // The text is a marker: it must survive the call, since the base has no attributes to fill in.
    GV_DISPINFO cell{1, 2, "unchanged", 0};
    layer.GetAttributeText(&cell);
    EXPECT_EQ(cell.text, "unchanged");

    // The XML operations leave the document alone, even with null arguments.
    CXml xml;
    CXmlNode root = xml.CreateRoot("Layers");
    // Comparing the whole text before and after catches any element or attribute the base might
    // add.
    const std::string before = xml.ToText();
    layer.WriteXml(&xml, root);
    layer.WriteXml(nullptr, CXmlNode());
    layer.ReadXml(root);
    layer.ReadXml(CXmlNode());
    EXPECT_EQ(xml.ToText(), before);
    EXPECT_TRUE(layer.FileName.empty());
}

TEST(BaseObjTest, SharedKeysRoundTripInTheirFormats)
{
    SharedKeysLayer layer;
    layer.Name = "Shape Polyline";
    layer.Index = 102;
    // The angle brackets force escaping on writing and unescaping on reading; the Japanese text
    // checks that the characters survive too.
    layer.LayerAlias = "道路 <国道>";
    layer.View = 0;
    layer.FileName = "data/roads.shp";
    layer.FileShortName = "roads.shp";
    layer.SavePath = "/maps/save/";
    layer.PenColor = 0xffffff;
    const std::string first = WriteOne(layer);
    EXPECT_NE(first.find("<MinScale>1.00</MinScale>"), std::string::npos) << first;
    EXPECT_NE(first.find("<MaxScale>10000000</MaxScale>"), std::string::npos);
    EXPECT_NE(first.find("<View>0</View>"), std::string::npos);
    EXPECT_NE(first.find("<PenColor>0xffffff</PenColor>"), std::string::npos);

    CXml xml;
    ASSERT_TRUE(xml.LoadText(first));
    SharedKeysLayer back;
    back.Name = layer.Name;
    back.Index = layer.Index;
    back.ReadXml(xml.SelectSingleNode("//Layer"));
    // Comparing the second output with the first covers all keys at once: a value lost or altered
    // by ReadXml would show up as a difference.
    EXPECT_EQ(WriteOne(back), first);

    // Rounding of the written formats: two decimals and whole numbers.
    layer.MinScale = 1234.567;
    // Lies exactly halfway between two whole numbers and is expected to go to the even one,
    // 2500000, not up to 2500001.
    layer.MaxScale = 2500000.5;
    const std::string rounded = WriteOne(layer);
    EXPECT_NE(rounded.find("<MinScale>1234.57</MinScale>"), std::string::npos) << rounded;
    EXPECT_NE(rounded.find("<MaxScale>2500000</MaxScale>"), std::string::npos) << rounded;
}

// A missing target must raise an exception, whereas odd text inside an existing element is read as
// far as it makes sense.
TEST(BaseObjTest, ElementHelpersRequireTheirTargets)
{
    SharedKeysLayer layer;
    CXml xml;
    CXmlNode root = xml.CreateRoot("Layers");
    EXPECT_THROW(layer.WriteXml(nullptr, root), XmlElementMissing);
    EXPECT_THROW(layer.WriteXml(&xml, CXmlNode()), XmlElementMissing);
    EXPECT_THROW(layer.ReadXml(CXmlNode()), XmlElementMissing);

    // Each value tests one reading rule: "x1" does not start with a digit, "2.5e3" uses an
    // exponent, and " 90000 " has blanks on both sides.
    ASSERT_TRUE(xml.LoadText("<Layer><LayerAlias>a</LayerAlias><View>x1</View><MinScale>2.5e3</MinScale>"
                             "<MaxScale> 90000 </MaxScale><FileName/><FileShortName/><SavePath/>"
                             "<PenColor>FF00</PenColor></Layer>"));
    layer.ReadXml(xml.GetRoot());
    EXPECT_EQ(layer.View, 0); // not a number
    EXPECT_EQ(layer.MinScale, 2500.0);
    EXPECT_EQ(layer.MaxScale, 90000.0);
    EXPECT_EQ(layer.PenColor, 0xff00u); // hexadecimal without "0x"
}

TEST(BaseObjTest, QixPathReplacesOrAppendsTheExtension)
{
    // Both separators count, and only a dot after the last one starts an extension:
    // "/maps.v2/roads" gets ".qix" appended, while "roads.2024.shp" loses just ".shp".
    static const struct {
        const char* name;
        const char* path;
        const char* expected;
    } cases[] = {
        {"windows_path", "D:\\data\\roads.shp", "D:\\data\\roads.qix"},
        {"native_path", "/maps/道路/roads.SHP", "/maps/道路/roads.qix"},
        {"no_extension", "/maps/roads", "/maps/roads.qix"},
        {"dot_in_folder_only", "/maps.v2/roads", "/maps.v2/roads.qix"},
        {"two_dots", "/maps/roads.2024.shp", "/maps/roads.2024.qix"},
    };
    CBaseObj base;
    for (const auto& c : cases)
        EXPECT_EQ(base.MakeQixPath(c.path), c.expected) << c.name;
}

// The stored "MapIniFile" value wins and is returned exactly as stored; without it the per-user
// folder plus "/" is the answer.
TEST(BaseObjTest, MapDataFolderIsTheStoredValueOrThePerUserFolder)
{
    CBaseObj base;
    const std::string program = std::string(CHARTWISE_PROGRAM_DIR) + "/";
    EXPECT_EQ(base.GetProgramFolder(), program);

    // The program folder is read-only once installed.
    platform::DeleteProfileEntry("Settings", "MapIniFile");
    EXPECT_EQ(base.GetMapDataFolder(), platform::AppDataFolder().toStdString() + "/");
    EXPECT_NE(base.GetMapDataFolder(), program);
    ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", "/data/地図/"));
    EXPECT_EQ(base.GetMapDataFolder(), "/data/地図/");
    // Nothing is appended to a stored value.
    ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", "/data/maps"));
    EXPECT_EQ(base.GetMapDataFolder(), "/data/maps");
    // Removes the test's value so that later tests see the default folder again.
    platform::DeleteProfileEntry("Settings", "MapIniFile");
}

} // namespace
