#pragma once
// Stand-ins for the layers of a map work file and a main frame to read and
// write it: a background layer and image file layers that keep the raster
// layers' "Layer" element (plus their "FileName"), registered under the real
// class codes in a factory of the test; and helpers that put a work file
// with its data files into a temporary folder and compare files the way an
// outside XML tool sees them.

#include "viewer/frame/main_frame.h"
#include "viewer/legend/legend_view.h"
#include "viewer/workfile/work_file.h"

#include "viewer/layer/image_obj.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace workfiletest {

struct LayerLog {
    std::vector<std::string> opened;  // paths given to Open
    std::vector<int> meshLevels;      // constructor arguments of mesh layers
};
inline LayerLog g_log;

// A background layer in JGD2011 longitude/latitude over one-degree cells.
class Background : public CImageObj {
public:
    explicit Background(int index, const char* name)
    {
        Index = index;
        LayerKind = index;
        Name = name;
        ProjModel = 2;
        EPSG = 6668;
        ProjName = "JGD2011 / 緯度経度";
        DatumName = "JGD2011";
        Proj4 = "+proj=longlat +ellps=GRS80 +no_defs";
        UpPlus = 1;
        PixelsPerUnitX = 100.0;
        PixelsPerUnitY = 100.0;
        LevelCount = 5;
        Level = 1;
    }
    int GetLevel() override { return Level; }
    int GetLevelCount() override { return LevelCount; }
    void SetLevel(int level) override
    {
        Level = level;
        PixelsPerUnitX = PixelsPerUnitY = 100.0 * level;
    }
    std::string GetMeshKeyAt(double x, double y) override
    {
        return std::to_string(static_cast<int>(std::floor(x))) + "_" + std::to_string(static_cast<int>(std::floor(y)));
    }
    BOOL GetMeshBounds(const std::string& key, double* left, double* top, double* right, double* bottom) override
    {
        const std::size_t sep = key.find('_');
        if (sep == std::string::npos)
            return FALSE;
        *left = std::stod(key.substr(0, sep));
        *bottom = std::stod(key.substr(sep + 1));
        *right = *left + 1;
        *top = *bottom + 1;
        return TRUE;
    }
    void BuildLevelScales(CDrawCtrl*) override { ++levelScaleBuilds; }
    void WriteAllMeshShape() override { ++meshShapeWrites; }
    void WriteViewMeshShape() override { ++viewMeshShapeWrites; }
    int levelScaleBuilds = 0;
    int meshShapeWrites = 0;
    int viewMeshShapeWrites = 0;
};

// An image file layer: the raster element with its "FileName" (and "Meshu"
// for the mesh-tiled codes). It opens when its file exists, unless the
// file's name says "broken".
class FileRaster : public CImageObj {
public:
    explicit FileRaster(int code, int meshLevel = 0)
        : m_meshLevel(meshLevel)
    {
        Index = code;
        LayerKind = code;
        if (const LayerClassRow* row = FindLayerClass(code))
            Name = row->typeName;
    }
    BOOL Open(const std::string& path) override
    {
        g_log.opened.push_back(path);
        FileName = path;
        if (Index == 156)
            return TRUE;
        return QFileInfo::exists(QString::fromStdString(path)) && path.find("broken") == std::string::npos;
    }
    void ReadXml(CXmlNode layer) override
    {
        CImageObj::ReadXml(layer);
        FileName = ReadXmlText(layer, "FileName");
    }
    void WriteXml(CXml* document, CXmlNode parent) override
    {
        CImageObj::WriteXml(document, parent);
        CXmlNode layer = parent.Children().back();
        AppendXmlText(layer, "FileName", FileName);
        if (Index == 221)
            AppendXmlInt(layer, "Meshu", m_meshLevel);
    }

private:
    int m_meshLevel;
};

inline void RegisterWorkFileLayers(LayerFactory& factory)
{
    factory.RegisterDefinedLayer(0, [](int) { return std::make_unique<Background>(0, "日本索引図"); });
    factory.RegisterDefinedLayer(36, [](int) { return std::make_unique<Background>(36, "世界索引図"); });
    for (int code : {156, 211}) {
        factory.RegisterFileLayer(code, [code](int) { return std::make_unique<FileRaster>(code); });
    }
    factory.RegisterFileLayer(221, [](int level) {
        g_log.meshLevels.push_back(level);
        return std::make_unique<FileRaster>(221, level);
    });
}

inline QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file as xmllint's canonical form sees it, blanks between elements
// dropped and the save time blanked out. Empty when xmllint fails.
inline QString CanonicalWithoutUpdate(const QString& path)
{
    QProcess lint;
    lint.start("xmllint", {"--noblanks", "--c14n", path});
    if (!lint.waitForFinished(10000) || lint.exitCode() != 0)
        return {};
    QString text = QString::fromUtf8(lint.readAllStandardOutput());
    text.replace(QRegularExpression("<Update>[^<]*</Update>"), "<Update></Update>");
    return text;
}

// A main frame on a profile, program folder and map-data folder of the
// test, its legend creating the stand-in layers.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_profile.isValid() && m_program.isValid() && m_dir.isValid());
        platform::SetProfileFolder(m_profile.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
        platform::SetProgramFolderOverride(m_program.path());
        ASSERT_TRUE(WriteBytes(m_dir.filePath("mapdata/Chartwise.ini"), {}));
        ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", m_dir.filePath("mapdata") + "/"));
        g_log = {};
        RegisterWorkFileLayers(m_factory);
        m_frame = std::make_unique<CMainFrame>(nullptr, QSize(1200, 900));
        m_frame->Legend()->SetLayerFactory(&m_factory);
        m_frame->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        m_frame.reset();
        platform::SetProgramFolderOverride({});
        platform::SetRegistryKey(platform::kZqSoftCompanyKey);
    }

    CLegendView& Legend() { return *m_frame->Legend(); }
    CMapView& View() { return *m_frame->View(); }
    QString Path(const QString& name) const { return m_dir.filePath(name); }

    std::vector<std::string> Aliases()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Legend().topLevelItemCount(); ++i)
            names.push_back(CLegendView::LayerOf(Legend().topLevelItem(i))->LayerAlias);
        return names;
    }

    // The round-trip work file, made for the view's size, with the data
    // files it names; returns its path.
    QString PlaceRoundTripMap(const QString& folder)
    {
        QString text = QString::fromUtf8(ReadBytes(QStringLiteral(TEST_DATA_DIR "/work_file/round_trip.xml")));
        const int w = View().width();
        const int h = View().height();
        text.replace("@VERSION@", QString::fromStdString(GetProgramVersion()));
        text.replace("@VIEW_RIGHT@", QString::number(w));
        text.replace("@VIEW_BOTTOM@", QString::number(h));
        text.replace("@WORLD_RIGHT@", QString::asprintf("%.6f", 139.0 + w / 100.0));
        text.replace("@WORLD_BOTTOM@", QString::asprintf("%.6f", 36.0 - h / 100.0));
        text.replace("@CENTER_X@", QString::asprintf("%.6f", 139.0 + w / 200.0));
        text.replace("@CENTER_Y@", QString::asprintf("%.6f", 36.0 - h / 200.0));
        const QString map = m_dir.filePath(folder + "/map.xml");
        EXPECT_TRUE(WriteBytes(map, text.toUtf8()));
        for (const char* data : {"images/sheet1.tif", "images/photo.tif"})
            EXPECT_TRUE(WriteBytes(m_dir.filePath(folder + "/" + data), "II*"));
        QDir().mkpath(m_dir.filePath(folder + "/mesh"));
        return map;
    }

    QTemporaryDir m_profile;
    QTemporaryDir m_program;
    QTemporaryDir m_dir;
    LayerFactory m_factory;
    std::unique_ptr<CMainFrame> m_frame;
};

} // namespace workfiletest
