// The map-definition file installed with the program: a section for every
// background layer, none of which changes what the layer would be without
// it, and its copy into the user's map-data folder on the first start.
#include "viewer/frame/main_frame.h"
#include "viewer/layers/defined_layer_catalog.h"
#include "viewer/layers/layer_factory.h"

#include "viewer/datasets/layers/dataset_layers.h"
#include "viewer/gps/gps_layers.h"
#include "viewer/layer/ini_file.h"
#include "viewer/raster/raster_layers.h"
#include "viewer/shape/registry/shape_layers.h"
#include "viewer/tiles/services/tile_layers.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// The macro is a string literal joined to the file name at compile time. SetUp passes the same
// folder to the program-folder override, so the test and the code under test look at one file.
const QString kShipped = QStringLiteral(CHARTWISE_PROGRAM_DIR "/Chartwise.ini");
// Searched for with contains, so a box may add further text, such as a path, and still match.
constexpr const char* kMissing = "初期マップデーター設定ファイルが見つかりません。";

// What the map-definition file can change in a layer.
std::string Facts(const CImageObj& layer)
{
    std::ostringstream text;
    // Ten significant digits instead of the stream's default six: a coordinate of 139.1234567
    // would otherwise print as 139.123 and hide a small change.
    text.precision(10);
    text << "URL " << layer.UrlTemplate << "\nSavePath " << layer.SavePath << "\nFileType " << layer.FileType
         << "\nEPSG " << layer.EPSG << "\nsize " << layer.ImageWidth << " x " << layer.ImageHeight << "\ncentre "
         << layer.CentreX << ", " << layer.CentreY << " given " << int(layer.HasDefaultCentre) << "\nmesh "
         << layer.MeshCode;
    return text.str();
}

class ShippedMapIniTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        platform::SetProfileFolder(m_root.filePath("config"));
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(CHARTWISE_PROGRAM_DIR);
        RegisterRasterLayers(m_factory);
        RegisterShapeLayers(m_factory);
        RegisterTileLayers(m_factory);
        RegisterDatasetLayers(m_factory);
        RegisterGpsLayers(m_factory);
    }
    void TearDown() override
    {
        // These settings live outside the fixture, so they would carry over into later tests of
        // the same process.
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }

    // The map-data folder becomes `name` below the test folder, holding
    // `ini` as its Chartwise.ini.
    void UseMapData(const QString& name, const QByteArray& ini)
    {
        const QString folder = m_root.filePath(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/Chartwise.ini");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(ini) == ini.size());
        // Despite its key, the setting holds the folder with a closing slash and not the path of
        // the file.
        platform::WriteProfileString("Settings", "MapIniFile", folder + "/");
    }

    struct Made {
        std::string facts;
        QStringList boxes;
    };
    // Builds one layer and returns its values with the boxes raised meanwhile. The scripted boxes
    // must exist before the layer, or a warning from its construction would go unrecorded. The
    // results are copies, because the layer is destroyed when the call ends.
    Made Make(int index, bool defined)
    {
        platform::testing::ScriptedMessageBoxes boxes;
        std::unique_ptr<CBaseObj> layer = defined ? std::unique_ptr<CBaseObj>(m_factory.CreateDefinedLayer(index, 0))
                                                  : m_factory.CreateFileLayer(index);
        auto* image = dynamic_cast<CImageObj*>(layer.get());
        return {image ? Facts(*image) : std::string("no layer"), boxes.Texts()};
    }

    QTemporaryDir m_root;
    LayerFactory m_factory;
};

// Gives an empty array when the file cannot be opened, so callers first make sure that the file is
// there.
QByteArray Shipped()
{
    QFile file(kShipped);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Builds each layer twice, once with an ini file without sections and once with the shipped one,
// and expects the same values and boxes. A section that overrode a built-in value would make the
// two differ.
TEST_F(ShippedMapIniTest, EveryBackgroundLayerHasItsSectionAndKeepsItsBuiltInValues)
{
    const QByteArray shipped = Shipped();
    ASSERT_FALSE(shipped.isEmpty()) << "the build installs Chartwise.ini into the program folder";
    CIniFile ini;
    ini.SetPath(kShipped.toStdString());
    std::vector<std::string> sections;
    ini.GetSectionNames(sections);

    struct Row {
        int index;
        bool defined;
        std::string name;
    };
    std::vector<Row> rows;
    for (const DefinedLayerRow& row : DefinedLayerCatalog)
        rows.push_back({row.index, true, row.name});
    for (int code : {211, 212, 213})
        rows.push_back({code, false, FindLayerClass(code)->typeName});

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_NE(std::find(sections.begin(), sections.end(), row.name), sections.end()) << "no section";
        UseMapData("bare/" + QString::number(row.index), "; no sections\n");
        const Made bare = Make(row.index, row.defined);
        UseMapData("shipped/" + QString::number(row.index), shipped);
        Made withIni = Make(row.index, row.defined);
        // The cache folders lie below each map-data folder.
        std::string facts = withIni.facts;
        // The nine characters of "/shipped/" become "/bare/", which cannot match again, so the
        // loop ends. A path below shipped/211 thus compares equal to one below bare/211.
        for (std::size_t at; (at = facts.find("/shipped/")) != std::string::npos;)
            facts.replace(at, 9, "/bare/");
        EXPECT_EQ(facts, bare.facts);
        // Boxes are allowed as long as both runs show the same ones. The missing-file text is
        // checked separately, since equality would not notice it if both runs showed it.
        EXPECT_EQ(withIni.boxes.join("\n").replace("/shipped/", "/bare/").toStdString(),
                  bare.boxes.join("\n").toStdString());
        EXPECT_FALSE(withIni.boxes.join("\n").contains(kMissing));
    }
}

TEST_F(ShippedMapIniTest, TheFirstStartCopiesItIntoTheUsersMapDataFolder)
{
    ASSERT_TRUE(QFileInfo::exists(kShipped));
    // No UseMapData call comes first, so the map-data folder is still unset and this call has to
    // choose it.
    EnsureFrameSettings();
    const QString folder = platform::MapDataFolder();
    EXPECT_EQ(folder, platform::AppDataFolder() + "/");
    QFile copy(folder + "Chartwise.ini");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << copy.fileName().toStdString();
    EXPECT_EQ(copy.readAll(), Shipped());
    EXPECT_TRUE(copy.permissions() & QFile::WriteOwner);

    // A TIFF layer, the commonest way to meet the file, finds it.
    const Made tiff = Make(211, false);
    EXPECT_FALSE(tiff.boxes.join("\n").contains(kMissing)) << tiff.boxes.join("\n").toStdString();
}

} // namespace
