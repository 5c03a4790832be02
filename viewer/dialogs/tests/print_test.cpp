/*
 * Checks how CPrint carries page settings between a printer's blocks, the Printer element of a
 * work file, its dialogs and a QPrinter job. A fake printer source replaces the shared one while
 * it lives, so it has to exist before the CPrint that should take its default printer. The
 * settings are cached in plain fields; reading a complete element or preparing a job copies them
 * into the stored device mode, if there is one. Dialog tests queue their answer on a zero-delay
 * timer first, because the dialog call blocks until something closes it.
 */
#include "viewer/dialogs/print.h"

#include <QApplication>
#include <QDialog>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// Printers as a test declares them, one of them the default.
class FakePrinters : public PrinterSource {
public:
    std::map<std::string, PrinterBlocks> printers;
    // Empty until a printer is added as default. No test adds a printer with an empty name, so the
    // lookup then finds nothing and DefaultPrinter returns nullopt.
    std::string defaultName;

    // Installs itself and remembers the source it displaced, which the destructor puts back. Fakes
    // may be nested, provided they are destroyed in the reverse order of their creation, as locals
    // are.
    FakePrinters() { previous_ = SetPrinterSource(this); }
    ~FakePrinters() override { SetPrinterSource(previous_); }

    // Writes the name into the mode as well as the names block, so that both agree with the map
    // key. Adding a name again replaces its blocks, and the last printer added as default wins.
    void Add(const std::string& name, DevModeBlock mode, bool isDefault = false)
    {
        mode.DeviceName = name;
        printers[name] = PrinterBlocks{DevNamesBlock{"driver", name, "port", 0}, mode};
        if (isDefault)
            defaultName = name;
    }
    std::optional<PrinterBlocks> DefaultPrinter() override { return FindPrinter(defaultName); }
    std::optional<PrinterBlocks> FindPrinter(const std::string& name) override
    {
        const auto it = printers.find(name);
        if (it == printers.end())
            return std::nullopt;
        // Hands out a copy, so what a CPrint later writes into its device mode does not change the
        // printer declared here.
        return it->second;
    }

private:
    PrinterSource* previous_ = nullptr;
};

DevModeBlock Mode(short orientation, short paper, short source, DWORD fields, short color)
{
    DevModeBlock mode;
    mode.Orientation = orientation;
    mode.PaperSize = paper;
    mode.DefaultSource = source;
    mode.Fields = fields;
    mode.Color = color;
    // Lengths are in tenths of a millimetre: 4200 by 2970 is 420 by 297 mm, the size of A3. They
    // stay the same whatever `paper` says, so a test can recognise them as coming from the
    // printer.
    mode.PaperLength = 4200;
    mode.PaperWidth = 2970;
    return mode;
}

// Each bit marks one device mode member as supported. A test leaves out a bit to declare a printer
// that does not honour that setting.
constexpr DWORD kAllPaperFields = DM_ORIENTATION | DM_PAPERSIZE | DM_DEFAULTSOURCE | DM_COLOR;

// Keeps document order and duplicates, so comparing the result checks the order and the number of
// elements as well as their texts.
std::vector<std::pair<std::string, std::string>> Children(CXmlNode node)
{
    std::vector<std::pair<std::string, std::string>> children;
    for (const CXmlNode& child : node.Children())
        children.emplace_back(child.Name(), child.Text());
    return children;
}

CXmlNode PrinterElement(CXml& document, const std::string& xml)
{
    // A function that returns a value cannot use ASSERT, so a failed load is recorded here and the
    // caller carries on with whatever node is found.
    EXPECT_EQ(document.LoadText(xml), TRUE);
    return document.SelectSingleNode("//Printer");
}

TEST(CPrint, NewSettingsTakeTheDefaultPrinterOrKeepA4Landscape)
{
    {
        // Lives only in this block, so the earlier source is back in place before the second fake
        // is installed.
        FakePrinters none;
        CPrint print;
        EXPECT_EQ(print.DeviceName, "");
        EXPECT_FALSE(print.DevMode);
        EXPECT_FALSE(print.DevNames);
        // In the numbers of the Windows device mode, 2 is landscape, 9 is A4, 7 is the automatic
        // bin, and a field mask of 1 marks the orientation alone.
        EXPECT_EQ(print.Orientation, 2);
        EXPECT_EQ(print.PaperSize, 9);
        EXPECT_EQ(print.PaperSource, 7);
        EXPECT_EQ(print.Fields, 1u);
        EXPECT_EQ(print.Color, 1);
        EXPECT_EQ(print.MarginLeft + print.MarginTop + print.MarginRight + print.MarginBottom, 4000);
        // Starts at -1 to show that a call without a printer leaves the output untouched. The
        // height pointer may be null.
        int width = -1;
        EXPECT_EQ(print.GetPageMetrics(&width, nullptr), FALSE);
        EXPECT_EQ(width, -1);
    }
    FakePrinters printers;
    printers.Add("Office A3", Mode(1, 8, 15, kAllPaperFields, 2), true);
    CPrint print;
    EXPECT_EQ(print.DeviceName, "Office A3");
    EXPECT_EQ(print.Orientation, 1);
    EXPECT_EQ(print.PaperSize, 8);
    EXPECT_EQ(print.PaperSource, 15);
    EXPECT_EQ(print.Fields, kAllPaperFields);
    EXPECT_EQ(print.Color, 2);
    EXPECT_EQ(print.PaperLength, 4200);
    EXPECT_EQ(print.MarginTop, 1000);
}

TEST(CPrint, PrinterElementRoundTrip)
{
    FakePrinters printers;
    // The printer's own 2, 9 and 7 differ from the 1, 8 and 4 set below, so after rereading it is
    // clear that the file's values won over the printer's.
    printers.Add("Plotter", Mode(2, 9, 7, kAllPaperFields, 2), true);
    CPrint print;
    print.PaperSize = 8;
    print.Orientation = 1;
    print.PaperSource = 4;
    print.MarginLeft = 1250;
    // Zero and the negative margin below are written and read back like other numbers, neither
    // dropped nor clamped.
    print.MarginTop = 0;
    print.MarginRight = -30;
    print.MarginBottom = 2000;

    CXml document;
    CXmlNode map = document.CreateRoot("Map");
    map.AppendTextElement("Before", "x");
    print.WriteXml(&document, map);
    const CXmlNode written = document.SelectSingleNode("/Map/Printer");
    ASSERT_FALSE(written.IsNull());
    const std::vector<std::pair<std::string, std::string>> expected{
        {"DeviceName", "Plotter"}, {"PaperSize", "8"},      {"PaperOrient", "1"},  {"PaperSource", "4"},
        {"MarginLeft", "1250"},    {"MarginTop", "0"},      {"MarginRight", "-30"}, {"MarginBottom", "2000"},
    };
    EXPECT_EQ(Children(written), expected);

    CXml reread;
    // Goes through the text form, so the saved characters are tested and not just the tree in
    // memory.
    ASSERT_EQ(reread.LoadText(document.ToText()), TRUE);
    CPrint loaded;
    loaded.ReadXml(reread.SelectSingleNode("//Printer"));
    EXPECT_EQ(loaded.DeviceName, "Plotter");
    EXPECT_EQ(loaded.PaperSize, 8);
    EXPECT_EQ(loaded.Orientation, 1);
    EXPECT_EQ(loaded.PaperSource, 4);
    EXPECT_EQ(loaded.MarginLeft, 1250);
    EXPECT_EQ(loaded.MarginTop, 0);
    EXPECT_EQ(loaded.MarginRight, -30);
    EXPECT_EQ(loaded.MarginBottom, 2000);
    ASSERT_TRUE(loaded.DevMode);
    EXPECT_EQ(loaded.DevMode->PaperSize, 8) << "the file's paper goes into the printer's device mode";
    EXPECT_EQ(loaded.DevMode->Orientation, 1);
    EXPECT_EQ(loaded.DevMode->DefaultSource, 4);

    CXml again;
    // The parent's name does not matter: under "Table" the same eight children come out in the
    // same order.
    loaded.WriteXml(&again, again.CreateRoot("Table"));
    EXPECT_EQ(Children(again.SelectSingleNode("/Table/Printer")), expected);
}

TEST(CPrint, PrinterMissingFromTheSystemFallsBackToTheDefault)
{
    FakePrinters printers;
    // The default printer honours paper size and orientation but not the source.
    printers.Add("Default Laser", Mode(2, 9, 7, DM_ORIENTATION | DM_PAPERSIZE | DM_COLOR, 2), true);
    CPrint print;
    CXml document;
    // Names a printer that the source does not know, so the blocks must come from the default one.
    // Paper 13 and orientation 1 go into its mode because their bits are set; source 4 does not,
    // so the mode keeps 7.
    print.ReadXml(PrinterElement(document,
                                 "<Map><Printer><DeviceName>Gone Printer</DeviceName><PaperSize>13</PaperSize>"
                                 "<PaperOrient>1</PaperOrient><PaperSource>4</PaperSource><MarginLeft>10</MarginLeft>"
                                 "<MarginTop>20</MarginTop><MarginRight>30</MarginRight>"
                                 "<MarginBottom>40x</MarginBottom></Printer></Map>"));
    EXPECT_EQ(print.DeviceName, "Gone Printer");
    ASSERT_TRUE(print.DevNames && print.DevMode);
    // The blocks name the printer really used, while DeviceName keeps the name from the file.
    EXPECT_EQ(print.DevNames->Device, "Default Laser");
    EXPECT_EQ(print.DevMode->PaperSize, 13);
    EXPECT_EQ(print.DevMode->Orientation, 1);
    EXPECT_EQ(print.DevMode->DefaultSource, 7) << "not marked: the printer keeps its own source";
    // "40x" is read up to the first character that is not a digit, giving 40.
    EXPECT_EQ(print.MarginBottom, 40);

    CXml out;
    print.WriteXml(&out, out.CreateRoot("Map"));
    // Indexes follow the written order: 0 is DeviceName and 3 is PaperSource. The source is saved
    // from the cached field, hence 4 although the device mode holds 7.
    const auto children = Children(out.SelectSingleNode("/Map/Printer"));
    EXPECT_EQ(children[0].second, "Gone Printer") << "the file's name is written again";
    EXPECT_EQ(children[3].second, "4") << "and the source read";

    // Without any printer the names stay and there are no blocks.
    FakePrinters none;
    // Constructed after `none` took over from `printers`, so it finds no default and starts
    // without blocks.
    CPrint bare;
    bare.ReadXml(out.SelectSingleNode("/Map/Printer"));
    EXPECT_EQ(bare.DeviceName, "Gone Printer");
    EXPECT_FALSE(bare.DevMode);
    EXPECT_EQ(bare.PaperSize, 13);
}

// The children are read in their fixed order, each stored as it is read. The element ends after
// MarginLeft, so 5 replaces that margin while MarginTop keeps its initial 1000. The device mode is
// updated only after the last child, so it must still equal the copy taken before.
TEST(CPrint, MissingChildStopsTheReadingWithEarlierValuesKept)
{
    FakePrinters printers;
    printers.Add("P", Mode(2, 9, 7, kAllPaperFields, 1), true);
    CPrint print;
    const DevModeBlock before = *print.DevMode;
    CXml document;
    const CXmlNode element = PrinterElement(
        document, "<Map><Printer><DeviceName>Other</DeviceName><PaperSize>8</PaperSize><PaperOrient>1</PaperOrient>"
                  "<PaperSource>3</PaperSource><MarginLeft>5</MarginLeft></Printer></Map>");
    // Written out instead of EXPECT_THROW because the exception's element name is checked too.
    try {
        print.ReadXml(element);
        ADD_FAILURE() << "a missing MarginTop must end the reading";
    } catch (const XmlElementMissing& missing) {
        EXPECT_EQ(missing.ElementName(), "MarginTop");
    }
    EXPECT_EQ(print.DeviceName, "Other");
    EXPECT_EQ(print.PaperSize, 8);
    EXPECT_EQ(print.MarginLeft, 5);
    EXPECT_EQ(print.MarginTop, 1000);
    EXPECT_EQ(*print.DevMode, before) << "the blocks are not rebuilt";

    // A null node to read, a null document and a null parent are all reported with the same
    // exception type as a missing child.
    EXPECT_THROW(print.ReadXml(CXmlNode()), XmlElementMissing);
    EXPECT_THROW(print.WriteXml(nullptr, document.GetRoot()), XmlElementMissing);
    EXPECT_THROW(print.WriteXml(&document, CXmlNode()), XmlElementMissing);
}

TEST(CPrint, JobsTakeTheStoredSettingsOrGoToPdf)
{
    {
        FakePrinters none;
        CPrint print;
        QPrinter job;
        // With no printer to use, the job becomes a PDF file on the initial A4 landscape page.
        EXPECT_EQ(print.CreatePrinterDC(&job), TRUE);
        EXPECT_EQ(job.outputFormat(), QPrinter::PdfFormat);
        EXPECT_EQ(job.pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_EQ(job.pageLayout().orientation(), QPageLayout::Landscape);
        EXPECT_TRUE(job.fullPage()) << "a file's margins count from the paper's edge";
        // No blocks: the paper read from a work file still reaches the file.
        print.PaperSize = 8;
        print.Orientation = 1;
        EXPECT_EQ(print.ApplyDevMode(nullptr, &job), TRUE);
        EXPECT_EQ(job.pageLayout().pageSize().id(), QPageSize::A3);
        EXPECT_EQ(job.pageLayout().orientation(), QPageLayout::Portrait);
    }
    FakePrinters printers;
    printers.Add("Laser", Mode(2, 9, 7, kAllPaperFields, 2), true);
    CPrint print;
    // Only the cached fields change here; the stored device mode still says A4, landscape and bin
    // 7. ApplyDevMode has to copy the fields into the mode first and then set up the job, which is
    // why both are checked below.
    print.PaperSize = 8;
    print.Orientation = 1;
    print.PaperSource = 4;
    print.Color = 1;
    QPrinter job;
    ASSERT_EQ(print.ApplyDevMode(nullptr, &job), TRUE);
    EXPECT_EQ(print.DevMode->PaperSize, 8) << "the cache goes into the stored device mode";
    EXPECT_EQ(print.DevMode->DefaultSource, 4);
    EXPECT_EQ(job.pageLayout().pageSize().id(), QPageSize::A3);
    EXPECT_EQ(job.pageLayout().orientation(), QPageLayout::Portrait);
    // Bin 4 is the manual feed, and colour 1 means monochrome, which Qt calls GrayScale.
    EXPECT_EQ(job.paperSource(), QPrinter::Manual);
    EXPECT_EQ(job.colorMode(), QPrinter::GrayScale);
}

TEST(CPrint, PaperAndBinNumbersMapToQt)
{
    static const struct {
        const char* name;
        short paper;
        QPageSize::PageSizeId id;
    } papers[] = {
        {"letter", 1, QPageSize::Letter}, {"a3", 8, QPageSize::A3}, {"a4", 9, QPageSize::A4},
        {"a5", 11, QPageSize::A5},        {"legal", 5, QPageSize::Legal},
    };
    for (const auto& c : papers) {
        DevModeBlock mode;
        mode.PaperSize = c.paper;
        EXPECT_EQ(PageSizeFromDevMode(mode).id(), c.id) << c.name;
    }
    DevModeBlock custom;
    // 256 is the user-defined size, for which width and length are used instead of a paper number:
    // 1000 and 1500 tenths of a millimetre make 100 by 150 mm.
    custom.PaperSize = 256;
    custom.PaperWidth = 1000;
    custom.PaperLength = 1500;
    const QSizeF mm = PageSizeFromDevMode(custom).size(QPageSize::Millimeter);
    EXPECT_NEAR(mm.width(), 100.0, 0.5);
    EXPECT_NEAR(mm.height(), 150.0, 0.5);

    // Each bin must survive the way to Qt's paper source and back, so no two of them may share a
    // Qt value. Windows defines no bins 12 and 13.
    for (const short bin : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15})
        EXPECT_EQ(BinFromPaperSource(PaperSourceFromBin(bin)), bin) << bin;
    EXPECT_EQ(PaperSourceFromBin(7), QPrinter::Auto);
    // An unknown bin falls back to the automatic one, so it would come back as 7 and not as 999.
    EXPECT_EQ(PaperSourceFromBin(999), QPrinter::Auto);
}

// Cancels or accepts the next modal dialog once it shows.
void AnswerNextDialog(bool accept)
{
    // Call this before opening the dialog: the timer fires in the dialog's own event loop. A
    // failing ASSERT leaves only this callback, so the test itself goes on.
    QTimer::singleShot(0, [accept] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_TRUE(dialog) << "no dialog shown";
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

TEST(CPrint, CancelledDialogsChangeNothing)
{
    FakePrinters printers;
    printers.Add("Laser", Mode(2, 9, 7, kAllPaperFields, 2), true);
    CPrint print;
    print.MarginLeft = 1234;
    // Copies, not references, so that a change made through a cancelled dialog would show in the
    // comparison.
    const DevModeBlock mode = *print.DevMode;
    const DevNamesBlock names = *print.DevNames;

    AnswerNextDialog(false);
    print.PrintSetup();
    // Each call answers a single dialog, so the second one needs its own.
    AnswerNextDialog(false);
    print.PageSetup();
    EXPECT_EQ(*print.DevMode, mode);
    EXPECT_EQ(*print.DevNames, names);
    EXPECT_EQ(print.MarginLeft, 1234);
    EXPECT_EQ(print.DeviceName, "Laser");
}

// Accepting makes the dialog write back the margins it shows. They must return exactly, without
// drift from unit conversion, and four different values reveal any swapped sides.
TEST(CPrint, PageSetupKeepsTheMarginsItShows)
{
    FakePrinters none;
    CPrint print;
    print.MarginLeft = 1500;
    print.MarginTop = 800;
    print.MarginRight = 2000;
    print.MarginBottom = 1200;
    AnswerNextDialog(true);
    print.PageSetup();
    EXPECT_EQ(print.MarginLeft, 1500);
    EXPECT_EQ(print.MarginTop, 800);
    EXPECT_EQ(print.MarginRight, 2000);
    EXPECT_EQ(print.MarginBottom, 1200);
    EXPECT_FALSE(print.DevMode) << "a file output is no printer";
}

} // namespace

namespace {

// In the next page-setup dialog: notes the orientation it shows, chooses
// `choice` ("portrait" or "landscape") and accepts.
void ChooseOrientationInNextDialog(const QString& choice, QString* shown)
{
    // `shown` is written when the timer fires, so the caller's string must still exist then; it
    // does, because PageSetup runs the dialog before returning.
    QTimer::singleShot(0, [choice, shown] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no dialog shown";
        // The buttons are found by object name, and the checked one is noted before the click
        // below changes it.
        for (const char* name : {"portrait", "landscape"}) {
            auto* button = dialog->findChild<QRadioButton*>(name);
            ASSERT_TRUE(button) << name;
            if (button->isChecked())
                *shown = name;
        }
        dialog->findChild<QRadioButton*>(choice)->click();
        dialog->accept();
    });
}

} // namespace

TEST(CPrint, PageSetupOpensWithTheMapsOrientationAndKeepsTheChosenOne)
{
    // In the first case the map holds landscape, the dialog must open on it, and choosing portrait
    // must leave DMORIENT_PORTRAIT in the settings, the same number in the XML, and a portrait
    // job. The last case confirms the shown choice unchanged.
    static const struct {
        const char* name;
        short orientation;
        const char* shown;
        const char* choice;
        short stored;
        QPageLayout::Orientation job;
    } cases[] = {
        {"landscape map turned portrait", DMORIENT_LANDSCAPE, "landscape", "portrait", DMORIENT_PORTRAIT,
         QPageLayout::Portrait},
        {"portrait map turned landscape", DMORIENT_PORTRAIT, "portrait", "landscape", DMORIENT_LANDSCAPE,
         QPageLayout::Landscape},
        {"landscape kept", DMORIENT_LANDSCAPE, "landscape", "landscape", DMORIENT_LANDSCAPE, QPageLayout::Landscape},
    };
    // With no printer there is no device mode to hold the choice, so it has to travel through the
    // Orientation field alone.
    FakePrinters none;
    for (const auto& c : cases) {
        CPrint print;
        print.Orientation = c.orientation;
        print.MarginLeft = 1500;
        QString shown;
        ChooseOrientationInNextDialog(c.choice, &shown);
        print.PageSetup();
        EXPECT_EQ(shown, c.shown) << c.name << ": the dialog opens with the map's orientation";
        EXPECT_EQ(print.Orientation, c.stored) << c.name;
        EXPECT_EQ(print.PaperSize, DMPAPER_A4) << c.name;
        EXPECT_EQ(print.MarginLeft, 1500) << c.name;

        CXml document;
        ASSERT_EQ(document.LoadText("<Map/>"), TRUE);
        // Saves after the dialog closes, so the element must hold the chosen orientation and not
        // the one the map started with.
        print.WriteXml(&document, document.SelectSingleNode("/Map"));
        EXPECT_EQ(document.SelectSingleNode("//PaperOrient").Text(), std::to_string(c.stored)) << c.name;
        QPrinter job(QPrinter::HighResolution);
        print.CreatePrinterDC(&job);
        EXPECT_EQ(job.pageLayout().orientation(), c.job) << c.name << ": the job prints it";
    }
}
