/*
 * Drives the elevation source dialog against a throwaway profile and checks both the profile it
 * writes and the radios and edits it shows. A test usually stores seven values, constructs the
 * dialog so that it loads them, clicks or types, then reads the controls or the profile back. The
 * stored values have to be in place before the dialog is constructed, because construction already
 * reads them and fills in defaults. Two rules run through the cases: a web source goes with
 * nearest interpolation, and bilinear needs both sources on tile folders.
 */
#include "viewer/datasets/gpx_dem_get_set.h"

#include "platform/system/profile.h"
#include "geodata/elevation_settings.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

namespace keys = elevation_settings;
using Dlg = CGpxDemGetSet;

// Fills the controls at construction by calling OnInitDialog directly, so a test can click and
// read them without entering a modal loop.
class OpenedDialog : public CGpxDemGetSet {
public:
    OpenedDialog() { OnInitDialog(); }
};

// One full set of profile values. A source of 1 means the web service and 0 the tile folder;
// interpolation is 0 for nearest and 1 for bilinear. Address and folder are both kept whichever
// source is chosen, so switching a radio has a stored text to show.
struct Stored {
    int japanSource;
    const char* japanAddress;
    const char* japanFolder;
    int worldSource;
    const char* worldAddress;
    const char* worldFolder;
    int interpolation;
};

const Stored kTilesBilinear {0, "http://jp/?", "/dem/jp", 0, "http://wd/?", "/dem/wd", 1};
const Stored kWebNearest {1, "http://jp/?", "/dem/jp", 1, "http://wd/?", "/dem/wd", 0};

// What the dialog shows: the checked radio of each pair and the two edits.
struct Shown {
    // The first three fields hold control ids, not the 0 or 1 kept in the profile.
    int japan;
    int world;
    int interpolation;
    const char* japanEdit;
    const char* worldEdit;
};

// Gives each test its own empty profile folder, so no test sees values another one stored.
class GpxDemGetSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(profile_.isValid());
        // Read before the folder is replaced, as TearDown has to put this one back.
        savedFolder_ = platform::ProfileFolder();
        platform::SetProfileFolder(profile_.path());
        platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
    }
    void TearDown() override
    {
        // Both settings are process-wide and would otherwise reach later tests. The temporary
        // folder itself is removed only afterwards, when profile_ is destroyed.
        platform::SetRegistryKey({});
        platform::SetProfileFolder(savedFolder_);
    }

    // Writes every key, so a row in a table of cases inherits nothing from the row before it.
    static void Store(const Stored& values)
    {
        platform::WriteProfileInt(keys::kSection, keys::kJapanSource, values.japanSource);
        platform::WriteProfileString(keys::kSection, keys::kJapanServiceAddress, values.japanAddress);
        platform::WriteProfileString(keys::kSection, keys::kJapanTileFolder, values.japanFolder);
        platform::WriteProfileInt(keys::kSection, keys::kWorldSource, values.worldSource);
        platform::WriteProfileString(keys::kSection, keys::kWorldServiceAddress, values.worldAddress);
        platform::WriteProfileString(keys::kSection, keys::kWorldTileFolder, values.worldFolder);
        platform::WriteProfileInt(keys::kSection, keys::kInterpolation, values.interpolation);
    }

    static void ExpectShown(const CGpxDemGetSet& dialog, const Shown& shown)
    {
        // Each call names the first and last id of a pair: web and tiles for the sources, nearest
        // and bilinear for the interpolation.
        EXPECT_EQ(dialog.GetCheckedRadioButton(Dlg::kJapanWebId, Dlg::kJapanTilesId), shown.japan);
        EXPECT_EQ(dialog.GetCheckedRadioButton(Dlg::kWorldWebId, Dlg::kWorldTilesId), shown.world);
        EXPECT_EQ(dialog.GetCheckedRadioButton(Dlg::kNearestId, Dlg::kBilinearId), shown.interpolation);
        EXPECT_EQ(dialog.GetDlgItemText(Dlg::kJapanEditId), shown.japanEdit);
        EXPECT_EQ(dialog.GetDlgItemText(Dlg::kWorldEditId), shown.worldEdit);
    }

    // The raw text of the whole profile file, so that a comparison notices a change to any key;
    // empty when the file cannot be opened.
    static QString ProfileText()
    {
        QFile file(platform::ProfileFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir profile_;
    QString savedFolder_;
};

TEST_F(GpxDemGetSetTest, FirstConstructionWritesTheDefaultsAndShowsTheWebServices)
{
    OpenedDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "標高の取得設定");
    // The fallback of -1 is a value the dialog does not store here, so a key that was never
    // written cannot pass for a stored 0 or 1.
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kJapanSource, -1), 1);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanServiceAddress),
              keys::kDefaultJapanServiceAddress);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanTileFolder), QString::fromStdString(keys::DefaultJapanTileFolder()));
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kWorldSource, -1), 1);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldServiceAddress),
              keys::kDefaultWorldServiceAddress);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldTileFolder), QString::fromStdString(keys::DefaultWorldTileFolder()));
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1), 0);
    ExpectShown(dialog, {Dlg::kJapanWebId, Dlg::kWorldWebId, Dlg::kNearestId, keys::kDefaultJapanServiceAddress,
                         keys::kDefaultWorldServiceAddress});
}

TEST_F(GpxDemGetSetTest, TestMarkerInAnyCaseCountsAsMissing)
{
    // Three texts hold the marker in different casings and must be replaced by defaults; the Japan
    // address is a real one and must survive.
    Store({1, "http://jp/?", "tEsT", 1, "Test", "TEST", 0});
    // The plain dialog is enough here: the replacement happens during construction, without
    // OnInitDialog.
    CGpxDemGetSet dialog;
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanTileFolder), QString::fromStdString(keys::DefaultJapanTileFolder()));
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldServiceAddress),
              keys::kDefaultWorldServiceAddress);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldTileFolder), QString::fromStdString(keys::DefaultWorldTileFolder()));
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanServiceAddress), "http://jp/?");
}

TEST_F(GpxDemGetSetTest, OpeningShowsTheStoredChoiceAndWebForcesNearest)
{
    static const struct {
        const char* name;
        Stored stored;
        Shown shown;
    } cases[] = {
        {"tiles_bilinear", kTilesBilinear,
         {Dlg::kJapanTilesId, Dlg::kWorldTilesId, Dlg::kBilinearId, "/dem/jp", "/dem/wd"}},
        {"web_nearest", kWebNearest,
         {Dlg::kJapanWebId, Dlg::kWorldWebId, Dlg::kNearestId, "http://jp/?", "http://wd/?"}},
        {"japan_tiles_world_web", {0, "http://jp/?", "/dem/jp", 1, "http://wd/?", "/dem/wd", 1},
         {Dlg::kJapanTilesId, Dlg::kWorldWebId, Dlg::kNearestId, "/dem/jp", "http://wd/?"}},
        {"japan_web_world_tiles", {1, "http://jp/?", "/dem/jp", 0, "http://wd/?", "/dem/wd", 1},
         {Dlg::kJapanWebId, Dlg::kWorldTilesId, Dlg::kNearestId, "http://jp/?", "/dem/wd"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Store(row.stored);
        OpenedDialog dialog;
        ExpectShown(dialog, row.shown);
    }
}

// Choosing either web radio or nearest from the all-tiles state moves both sources to the web.
// Bilinear moves both to tiles. Choosing one tiles radio from the all-web state moves that source
// alone and leaves nearest checked.
TEST_F(GpxDemGetSetTest, RadioButtonsAreCoupled)
{
    static const struct {
        const char* name;
        Stored start;
        int clicked;
        Shown shown;
    } cases[] = {
        {"japan_web", kTilesBilinear, Dlg::kJapanWebId,
         {Dlg::kJapanWebId, Dlg::kWorldWebId, Dlg::kNearestId, "http://jp/?", "http://wd/?"}},
        {"world_web", kTilesBilinear, Dlg::kWorldWebId,
         {Dlg::kJapanWebId, Dlg::kWorldWebId, Dlg::kNearestId, "http://jp/?", "http://wd/?"}},
        {"nearest", kTilesBilinear, Dlg::kNearestId,
         {Dlg::kJapanWebId, Dlg::kWorldWebId, Dlg::kNearestId, "http://jp/?", "http://wd/?"}},
        {"bilinear", kWebNearest, Dlg::kBilinearId,
         {Dlg::kJapanTilesId, Dlg::kWorldTilesId, Dlg::kBilinearId, "/dem/jp", "/dem/wd"}},
        {"japan_tiles_alone", kWebNearest, Dlg::kJapanTilesId,
         {Dlg::kJapanTilesId, Dlg::kWorldWebId, Dlg::kNearestId, "/dem/jp", "http://wd/?"}},
        {"world_tiles_alone", kWebNearest, Dlg::kWorldTilesId,
         {Dlg::kJapanWebId, Dlg::kWorldTilesId, Dlg::kNearestId, "http://jp/?", "/dem/wd"}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        Store(row.start);
        OpenedDialog dialog;
        // What was typed is replaced by the stored text of the new choice.
        dialog.SetDlgItemText(Dlg::kJapanEditId, "typed");
        dialog.SetDlgItemText(Dlg::kWorldEditId, "typed");
        dialog.RadioButton(row.clicked)->click();
        Shown shown = row.shown;
        // A tiles radio touches only its own source, so the other edit keeps the typed text
        // instead of being reloaded from the profile.
        if (row.clicked == Dlg::kJapanTilesId)
            shown.worldEdit = "typed";
        if (row.clicked == Dlg::kWorldTilesId)
            shown.japanEdit = "typed";
        ExpectShown(dialog, shown);
    }
}

TEST_F(GpxDemGetSetTest, SettingWritesTheEditsIntoTheChosenSources)
{
    // Starts with both sources on the web. Bilinear turns both to tiles, the world web radio turns
    // both back, and Japan tiles then leaves a mixed choice: Japan on its folder, the world on its
    // service.
    Store(kWebNearest);
    OpenedDialog dialog;
    dialog.RadioButton(Dlg::kBilinearId)->click();
    // Typed while the folder is showing and then left by a radio change, so this text must not
    // turn up in the profile.
    dialog.SetDlgItemText(Dlg::kJapanEditId, "/data/GSI 10m");
    dialog.RadioButton(Dlg::kWorldWebId)->click(); // back to the web for both
    dialog.RadioButton(Dlg::kJapanTilesId)->click();
    dialog.SetDlgItemText(Dlg::kJapanEditId, "/data/標高");
    // Belongs to the world service address, since the world source is on the web at this point.
    dialog.SetDlgItemText(Dlg::kWorldEditId, "");
    dialog.Button(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);

    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kJapanSource, -1), 0);
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanTileFolder), "/data/標高");
    // The source that was not chosen keeps its stored text: OK writes each edit only to the key of
    // the checked radio.
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kJapanServiceAddress), "http://jp/?");
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kWorldSource, -1), 1);
    // The fallback "none" tells an empty string that was stored from a key that is missing.
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldServiceAddress, "none"), "");
    EXPECT_EQ(platform::GetProfileString(keys::kSection, keys::kWorldTileFolder), "/dem/wd");
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1), 0);
}

TEST_F(GpxDemGetSetTest, CancelWritesNothing)
{
    Store(kWebNearest);
    OpenedDialog dialog;
    // Taken after the dialog has opened, so anything written while opening it is not counted
    // against Cancel.
    const QString before = ProfileText();
    dialog.RadioButton(Dlg::kBilinearId)->click();
    dialog.SetDlgItemText(Dlg::kJapanEditId, "/elsewhere");
    dialog.Button(IDCANCEL)->click();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    EXPECT_EQ(ProfileText(), before);
}

TEST_F(GpxDemGetSetTest, RunsModallyUntilSet)
{
    // Uses the plain class, so the text checked inside the callback shows that DoModal itself
    // fills the controls.
    Store(kWebNearest);
    CGpxDemGetSet dialog;
    // Queued before DoModal blocks; the callback runs once the modal event loop is turning, and
    // its click on OK is what lets DoModal return.
    QTimer::singleShot(0, [] {
        auto* shown = dynamic_cast<CGpxDemGetSet*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetDlgItemText(Dlg::kJapanEditId), "http://jp/?");
        shown->RadioButton(Dlg::kBilinearId)->click();
        shown->Button(IDOK)->click();
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kInterpolation, -1), 1);
    // Only bilinear was clicked, yet the Japan source is stored as tiles too, through the coupling
    // of the radios.
    EXPECT_EQ(platform::GetProfileInt(keys::kSection, keys::kJapanSource, -1), 0);
}

} // namespace
