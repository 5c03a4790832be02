// The defined-layer settings dialog driven offscreen; what it writes is
// read back with iconv and python3's configparser, and by a new layer.
#include "viewer/layers/def_map_set_dlg.h"

#include "viewer/datasets/layers/mesh_image_layers.h"
#include "viewer/datasets/layers/tests/layer_fixture.h"

#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace {

// Every test hands Run a script that plays the user: it picks a layer, folder, city or ini file
// and may press OK. Run returns the modal result, while message boxes are caught by the fixture's
// hook and collected in messages_. What reached the ini is checked as raw bytes or through outside
// tools, so that an error shared by the program's own writer and reader cannot hide. An ini the
// dialog is to read must be written before Run.
class DefMapSetDlgTest : public layertest::LayerTest {
protected:
    // Runs `script` once the dialog is up; a dialog still open after it is
    // cancelled so that no test can hang. The dialog's result.
    int Run(std::function<void(CDefMapSetDlg&)> script)
    {
        CDefMapSetDlg dialog;
        // Queued before DoModal because that call blocks; the timer fires once the modal event
        // loop runs. With the dialog as context object, the call is dropped if the dialog is
        // already gone.
        QTimer::singleShot(0, &dialog, [&dialog, script] {
            script(dialog);
            // An accepted OK has closed the dialog by now, so its result stands. A refused OK
            // leaves it visible, and Run then returns IDCANCEL.
            if (dialog.isVisible())
                dialog.Button(IDCANCEL)->click();
        });
        return dialog.DoModal();
    }

    QByteArray IniBytes() const
    {
        QFile file(mapData_ + "/Chartwise.ini");
        // A file that cannot be opened reads as empty, so a missing ini and an empty one compare
        // equal.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A key of the ini as python3's configparser reads the file after iconv.
    QString Parsed(const QString& section, const QString& key)
    {
        bool ok = false;
        const QString script = QStringLiteral(
            "import configparser, subprocess, sys\n"
            "text = subprocess.run(['iconv', '-f', 'CP932', '-t', 'UTF-8', sys.argv[1]], capture_output=True, check=True).stdout.decode()\n"
            "c = configparser.ConfigParser(interpolation=None)\nc.optionxform = str\nc.read_string(text)\n"
            "print(c.get(sys.argv[2], sys.argv[3], fallback='<none>'))\n");
        return QString::fromUtf8(
                   testtools::RunCapture("python3", {"-c", script, mapData_ + "/Chartwise.ini", section, key}, &ok))
            .trimmed();
    }
};

TEST_F(DefMapSetDlgTest, OkRefusesWhatIsMissingInOrder)
{
    const QByteArray before = IniBytes();
    // Nothing is chosen, so OK complains about the folder first and stays open; the IDCANCEL comes
    // from Run's own cancel.
    EXPECT_EQ(Run([](CDefMapSetDlg& d) { d.Button(IDOK)->click(); }), IDCANCEL);
    ASSERT_FALSE(messages_.isEmpty());
    EXPECT_EQ(messages_.last(), "ディレクトリがありません。");

    // A layer without a section and a folder without images.
    QDir().mkpath(dir_.filePath("empty/sub"));
    Run([&](CDefMapSetDlg& d) {
        // Layer and folder are now given, but the folder holds only an empty subfolder. No city is
        // chosen either, and the message is still the one about images.
        d.ChooseLayer(13, "10M段彩標高図");
        d.ChooseFolder(dir_.filePath("empty").toStdString());
        d.Button(IDOK)->click();
    });
    EXPECT_EQ(messages_.last(), "画像ファイルがありません。");
    EXPECT_EQ(IniBytes(), before) << "nothing written";
}

TEST_F(DefMapSetDlgTest, CityAndSampleAreWrittenAndANewLayerReadsThem)
{
    const QString tree = dir_.filePath("tiles");
    QDir().mkpath(tree + "/5339");
    // An uneven size that is unlikely to equal a default, so a match shows it was read from the
    // file.
    QImage sample(123, 77, QImage::Format_RGB32);
    sample.fill(Qt::darkGreen);
    // The mesh of the city chosen below, so also the layer's centre file.
    ASSERT_TRUE(sample.save(tree + "/5339/533946.png"));
    bool ok = false;
    // ImageMagick gives the size independently, here as "123 77", in the form that the two ini
    // values are joined to below.
    const QString identified =
        QString(testtools::RunCapture("identify", {"-format", "%w %h", tree + "/5339/533946.png"}, &ok));
    ASSERT_TRUE(ok);
    int rows = 0;
    QString firstCity;
    const int result = Run([&](CDefMapSetDlg& d) {
        QTreeWidget* cities = d.ListView(IDC_DMS_CITIES);
        rows = cities->topLevelItemCount();
        firstCity = cities->topLevelItemCount() ? cities->topLevelItem(0)->text(2) : QString();
        d.ChooseLayer(13, "10M段彩標高図");
        d.ChooseFolder(tree.toStdString());
        // Columns 3 and 4 of a row are latitude and longitude. They are edited before ChooseCity
        // so that the known centre is the one taken: 35.68 x 1.5 gives 53, the remainder row 4,
        // and 0.76 x 8 gives column 6, hence mesh 533946.
        cities->topLevelItem(12)->setText(3, "35.68");
        cities->topLevelItem(12)->setText(4, "139.76");
        d.ChooseCity(12);
        d.Button(IDOK)->click();
    });
    EXPECT_EQ(result, IDOK) << messages_.join('\n').toStdString();
    EXPECT_EQ(rows, 47) << "the generated city list";
    EXPECT_EQ(firstCity, "札幌市");
    // Coordinates are written with six decimals, and X is the longitude.
    EXPECT_EQ(Parsed("10M段彩標高図", "ViewCenterX"), "139.760000");
    EXPECT_EQ(Parsed("10M段彩標高図", "ViewCenterY"), "35.680000");
    EXPECT_EQ(Parsed("10M段彩標高図", "FileType"), "png");
    EXPECT_EQ(Parsed("10M段彩標高図", "SavePath"), tree);
    EXPECT_EQ(Parsed("10M段彩標高図", "ImageWidth") + " " + Parsed("10M段彩標高図", "ImageHeight"), identified);

    // The layer reads its section while being constructed, so it has to be made after the dialog
    // has written.
    GSI10MDEM layer;
    EXPECT_EQ(layer.SavePath, tree.toStdString());
    EXPECT_EQ(layer.FileType, "png");
    EXPECT_DOUBLE_EQ(layer.CentreX, 139.76);
    EXPECT_EQ(layer.MeshCode, "533946");
    EXPECT_EQ(layer.ImageWidth, 123) << "from the centre file of the written folder";
}

TEST_F(DefMapSetDlgTest, EcwOnlyFolderLastSampleAndLayerSwitch)
{
    const QString ecw = dir_.filePath("ecw");
    QDir().mkpath(ecw);
    // Opening for writing creates an empty file, which is closed at once. It is recognised by its
    // extension alone, and with no size to read NewWidth stays -1.
    QFile(ecw + "/a.ecw").open(QIODevice::WriteOnly);
    WriteIni("[25000地形図]\nSavePath=/somewhere/a\nFileType=png\nViewCenterX=139.1\nViewCenterY=35.1\n"
             "ImageWidth=100\nImageHeight=80\n[50M段彩標高図]\n");
    Run([&](CDefMapSetDlg& d) {
        d.ChooseFolder(ecw.toStdString());
        EXPECT_EQ(d.NewFileType, "ecw");
        EXPECT_EQ(d.NewWidth, -1);

        // Choosing a layer loads the Current values from its section. After the second switch the
        // New values taken from the folder are gone too, and a negative NewX stands for no centre
        // chosen.
        d.ChooseLayer(10, "25000地形図");
        EXPECT_EQ(d.CurrentSavePath, "/somewhere/a");
        EXPECT_EQ(d.CurrentWidth, 100);
        // B's section is empty: nothing of A remains.
        d.ChooseLayer(14, "50M段彩標高図");
        EXPECT_EQ(d.CurrentSavePath, "");
        EXPECT_EQ(d.NewSavePath, "");
        EXPECT_EQ(d.NewFileType, "");
        EXPECT_EQ(d.CurrentWidth, -1);
        EXPECT_LT(d.NewX, 0);
        QStringList lines;
        for (int i = 0; i < d.ListBox(IDC_DMS_INFO)->count(); ++i)
            lines << d.ListBox(IDC_DMS_INFO)->item(i)->text();
        // Without a known size the information list must leave out the width and height line
        // altogether.
        EXPECT_FALSE(lines.join('|').contains("画像幅高")) << lines.join('|').toStdString();
    });

    // Images in an inner folder and in the outer one: the later find wins.
    const QString nested = dir_.filePath("nested");
    QDir().mkpath(nested + "/inner");
    QImage(10, 10, QImage::Format_RGB32).save(nested + "/inner/x.png");
    QImage(20, 20, QImage::Format_RGB32).save(nested + "/y.bmp");
    const std::string found = CDefMapSetDlg::FindSampleImage(nested.toStdString());
    // Unsorted order depends on the file system, so the test reads the same listing and demands a
    // fixed answer only when inner comes before y.bmp.
    const QStringList order = QDir(nested).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Whichever entry the listing gives last decides (a file ends its folder's listing).
    EXPECT_TRUE(found == (nested + "/y.bmp").toStdString() || found == (nested + "/inner/x.png").toStdString());
    if (order.indexOf("inner") < order.indexOf("y.bmp")) {
        EXPECT_EQ(found, (nested + "/y.bmp").toStdString());
    }
}

TEST_F(DefMapSetDlgTest, FailedWriteKeepsTheDialogOpenAndCancelWritesNothing)
{
    const QString tree = dir_.filePath("tiles");
    QDir().mkpath(tree);
    QImage(30, 20, QImage::Format_RGB32).save(tree + "/a.png");
    // A plain file where a folder is needed makes the ini path impossible to create, even for a
    // user whom permissions would not stop.
    QFile blocker(dir_.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString unwritable = dir_.filePath("blocker/Chartwise.ini");
    bool stayedOpen = false;
    Run([&](CDefMapSetDlg& d) {
        d.ChooseLayer(13, "10M段彩標高図");
        d.ChooseFolder(tree.toStdString());
        d.ChooseCity(0);
        d.ChooseMapIni(unwritable.toStdString());
        d.Button(IDOK)->click();
        // Has to be noted inside the script, since Run cancels the open dialog straight after it.
        stayedOpen = d.isVisible();
    });
    EXPECT_TRUE(stayedOpen);
    ASSERT_FALSE(messages_.isEmpty());
    // The message must name both the file and the key that could not be written. The chosen ini's
    // folder is kept as the setting even though the write failed.
    EXPECT_TRUE(messages_.last().contains(unwritable) && messages_.last().contains("SavePath"))
        << messages_.last().toStdString();
    // The chosen file's folder became the map-data folder.
    EXPECT_EQ(platform::GetProfileString("Settings", "MapIniFile", ""), dir_.filePath("blocker/"));

    // Cancel after choices leaves the file byte for byte.
    ASSERT_TRUE(platform::WriteProfileString("Settings", "MapIniFile", mapData_ + "/"));
    // The setting again points at mapData_, the folder in which WriteIni and IniBytes work.
    WriteIni("[10M段彩標高図]\nSavePath=/x\n");
    const QByteArray before = IniBytes();
    // The script makes its choices but presses no button, so Run's cancel ends the dialog.
    EXPECT_EQ(Run([&](CDefMapSetDlg& d) {
        d.ChooseLayer(13, "10M段彩標高図");
        d.ChooseFolder(tree.toStdString());
        d.ChooseCity(0);
    }),
              IDCANCEL);
    EXPECT_EQ(IniBytes(), before);
}

} // namespace
