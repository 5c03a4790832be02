/*
 * Prints the map view to PDF files and checks the result from both sides: what the layers were
 * asked to draw, and what the poppler tools report about the finished file. Tests either hand
 * PrintMap a QPrinter of their own or run the view's print commands with NoPrinters installed,
 * which leads to a file dialog. AnswerFileDialog has to be called before such a command, because
 * the command blocks in its dialog until the queued timer answers it. MapPrintTest gives each test
 * its own home folder and a helper that sets the map scale. The preview tests also put the view
 * inside a temporary main window and must take it out again.
 */
#include "platform/testing/test_hooks.h"
#include "viewer/legend/tests/legend_fixtures.h"
#include "viewer/print/print_preview.h"
#include "viewer/view/tests/map_view_fixtures.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

using mapviewtest::ToolText;

// A machine without any printer.
class NoPrinters : public PrinterSource {
public:
    // Installs itself as the printer source for as long as the object lives; the destructor puts
    // the former source back, so the next test is not affected. Both lookups answer that there is
    // no printer.
    NoPrinters() { previous_ = SetPrinterSource(this); }
    ~NoPrinters() override { SetPrinterSource(previous_); }
    std::optional<PrinterBlocks> DefaultPrinter() override { return std::nullopt; }
    std::optional<PrinterBlocks> FindPrinter(const std::string&) override { return std::nullopt; }

private:
    PrinterSource* previous_ = nullptr;
};

// Answers the next file dialog with the path (cancels it for an empty one)
// and notes the file it offered first.
void AnswerFileDialog(const QString& path, QString* offered)
{
    // The timer fires inside the event loop of the modal dialog that the caller opens next. It
    // writes through offered, so that string must outlive the dialog.
    QTimer::singleShot(0, [path, offered] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Some other widget, or none, is active: try again on the next pass of the event loop.
            AnswerFileDialog(path, offered);
            return;
        }
        *offered = dialog->selectedFiles().value(0);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // accept() is protected in QFileDialog but public in QDialog, hence the call through the
        // base class.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// Adds to the view fixture a private home folder, a ready-made PDF print and a way to set the
// scale in metres per centimetre of screen.
class MapPrintTest : public mapviewtest::MapViewFixture {
protected:
    // A print without a printer offers the user's folder: this test's own.
    void SetUp() override
    {
        ASSERT_TRUE(home_.isValid());
        // HOME is replaced before the base fixture starts, so that whatever it sets up already
        // sees the test's folder. TearDown undoes the two steps in reverse order.
        previousHome_ = qgetenv("HOME");
        qputenv("HOME", home_.path().toUtf8());
        MapViewFixture::SetUp();
    }
    void TearDown() override
    {
        MapViewFixture::TearDown();
        qputenv("HOME", previousHome_);
    }
    // A 500 m/cm view of a grey box around the centre, printed on A4
    // landscape into a PDF with 10 mm margins.
    QString PrintPdf(const char* name)
    {
        const QString pdf = dir_.filePath(name);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageOrientation(QPageLayout::Landscape);
        // With the full page as drawing area the printer adds no margins, so the 10 mm the tests
        // measure come from the map printing itself.
        printer.setFullPage(true);
        printer.setResolution(300);
        EXPECT_TRUE(view_.PrintMap(&printer));
        return pdf;
    }
    // Shows the area around (10000, 5000) at the given scale. The width in metres is the scale
    // times the view's width in centimetres: 200 pixels at 5 pixels per cm are 40 cm, which at 500
    // m/cm makes 20000 m. The height follows from the view's proportions, and the top is the
    // larger y.
    void ShowScale(double metresPerCm)
    {
        const double pixelsPerCm = view_.ScreenPixelsPerCm;
        const double width = metresPerCm * view_.ViewWidth / pixelsPerCm;
        const double height = width * view_.ViewHeight / view_.ViewWidth;
        view_.SetWorldRect(10000 - width / 2, 5000 + height / 2, 10000 + width / 2, 5000 - height / 2);
    }
    QTemporaryDir home_;
    QByteArray previousHome_;
};

TEST_F(MapPrintTest, OnePageAtTheScreensScaleAboutTheSameCentre)
{
    // The box is 2000 m by 1000 m about the view's centre, so at 500 m/cm it covers 4 cm by 2 cm
    // in the middle of the paper.
    mapviewtest::BoxLayer* box = AddBox(9000, 5500, 11000, 4500, QColor(120, 120, 120));
    view_.ShowCompass = true;
    view_.ShowScaleBar = true;
    view_.Scale = 0; // the scale bar prints even when the screen has none
    ShowScale(500);
    // The world rectangle is noted before the job, to prove afterwards that printing gave the
    // screen its own area back.
    double l = 0, t = 0, r = 0, b = 0;
    view_.GetWorldRect(&l, &t, &r, &b);

    const QString pdf = PrintPdf("map.pdf");
    // The line break in the pattern matters: without it "Pages: 10" would match as well.
    EXPECT_TRUE(ToolText("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));

    // Exactly one drawing means one pass over the layers. The assertion stops the test here, since
    // front() needs an element.
    ASSERT_EQ(box->drawings.size(), 1u);
    const mapviewtest::Drawing& printed = box->drawings.front();
    EXPECT_TRUE(printed.printing);
    // A4 landscape minus two 10 mm margins is 27.7 cm: 13.85 km at 500 m/cm.
    EXPECT_NEAR(printed.right - printed.left, 500.0 * 27.7, 500.0 * 0.02);
    EXPECT_NEAR((printed.left + printed.right) / 2, 10000, 1e-6);
    EXPECT_NEAR((printed.top + printed.bottom) / 2, 5000, 1e-6);
    // One percent of tolerance for the scale the layer was told.
    EXPECT_NEAR(printed.scale, 500, 5);

    double l2 = 0, t2 = 0, r2 = 0, b2 = 0;
    view_.GetWorldRect(&l2, &t2, &r2, &b2);
    // The print area is wider than the screen's, so these would differ if the job had left its own
    // rectangle in the view.
    EXPECT_DOUBLE_EQ(l2, l);
    EXPECT_DOUBLE_EQ(r2, r);
    EXPECT_DOUBLE_EQ(t2, t);
    EXPECT_EQ(view_.RedrawAll, 1) << "the screen is redrawn fully after the job";
    EXPECT_EQ(view_.ViewWidth, 200);

    // The page at 30 dpi: the frame 10 mm in, the grey box at the centre and
    // the scale bar's box in its corner.
    ToolText("pdftoppm", {"-r", "30", "-png", "-singlefile", pdf, dir_.filePath("page")});
    const QImage page(dir_.filePath("page.png"));
    ASSERT_FALSE(page.isNull());
    // 10 mm at 30 dpi is 11.8 pixels, rounded to 12.
    const int margin = qRound(10 / 25.4 * 30);
    // The limit of 80 lies well below the box's grey of 120, so only the frame, the scale bar and
    // the compass count as dark.
    auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 80; };
    // At this resolution the thin frame line may fall one pixel to either side of the computed
    // margin, so one hit in three columns is enough.
    int frameHits = 0;
    for (int d = -1; d <= 1; ++d)
        frameHits += dark(margin + d, page.height() / 2) ? 1 : 0;
    EXPECT_GE(frameHits, 1) << "left edge of the frame";
    EXPECT_FALSE(dark(margin / 2, page.height() / 2)) << "nothing outside the margin";
    const QRgb centre = page.pixel(page.width() / 2, page.height() / 2);
    EXPECT_NEAR(qGray(centre), 120, 20) << "the map at the centre";
    // The bar and the compass stand in their default corners inside the frame.
    auto darkIn = [&](int x0, int y0, int x1, int y1) {
        // Counts the dark pixels of a rectangle whose right and lower bounds are not included.
        int count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                count += dark(x, y) ? 1 : 0;
        return count;
    };
    const int w = page.width();
    const int h = page.height();
    // Each area is a corner quarter of the page, kept 2 pixels inside the margin so that the frame
    // itself is not counted.
    EXPECT_GT(darkIn(w * 3 / 4, h * 3 / 4, w - margin - 2, h - margin - 2), 20) << "scale bar";
    EXPECT_GT(darkIn(w * 3 / 4, margin + 2, w - margin - 2, h / 4), 20) << "compass";
    EXPECT_EQ(darkIn(margin + 2, h * 3 / 4, w / 4, h - margin - 2), 0) << "nothing else in the lower left";
}

TEST_F(MapPrintTest, APageSmallerThanTheViewFitsTheWholeView)
{
    mapviewtest::BoxLayer* box = AddBox(9000, 5500, 11000, 4500, QColor(120, 120, 120));
    // A wide window: 40 cm of screen across, on a portrait page 19 cm wide.
    view_.ScreenPixelsPerCm = view_.ViewWidth / 40.0;
    // This has to follow the change of ScreenPixelsPerCm, which ShowScale reads. The view is now
    // 20000 m wide; at 500 m/cm that would need 40 cm of paper, so fitting it into 19 cm takes a
    // scale of about 1050 m/cm.
    ShowScale(500);
    double l = 0, t = 0, r = 0, b = 0;
    view_.GetWorldRect(&l, &t, &r, &b);
    const QString pdf = dir_.filePath("portrait-fit.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Portrait is the point of this test, so it sets up its own printer instead of using PrintPdf,
    // which is fixed to landscape.
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setResolution(300);
    ASSERT_TRUE(view_.PrintMap(&printer));
    ASSERT_EQ(box->drawings.size(), 1u);
    const mapviewtest::Drawing& printed = box->drawings.front();
    EXPECT_NEAR(printed.right - printed.left, r - l, (r - l) * 0.01) << "the view's whole width is on the page";
    // Only a lower limit: the width decides the scale here, and a tall page may show more above
    // and below than the screen does.
    EXPECT_GE(printed.top - printed.bottom, (t - b) * 0.99) << "and its whole height";
    EXPECT_NEAR((printed.left + printed.right) / 2, 10000, 1e-6);
}

// Without a printer the command asks for a PDF file, writes the page on the
// paper of the work file and says where it went; the frame has all its edges.
TEST_F(MapPrintTest, WithoutPrinterThePageGoesToTheChosenPdf)
{
    // The expected sizes are the paper in points of 1/72 inch: 210 mm is 595.3 and 297 mm is
    // 841.9, which round to 595 and 842. Landscape swaps the two.
    static const struct {
        const char* name;
        short paper;
        short orientation;
        const char* size; // what pdfinfo reports, in points
    } cases[] = {
        {"a4_landscape", 9, 2, "842 x 595"},
        {"a4_portrait", 9, 1, "595 x 842"},
        {"a3_landscape", 8, 2, "1191 x 842"},
    };
    // Must exist before LoadDefaultPrinter, which would otherwise pick up a printer of the machine
    // running the test.
    const NoPrinters none;
    view_.PrintSettings.LoadDefaultPrinter();
    AddBox(9000, 5500, 11000, 4500, QColor(200, 200, 200));
    view_.ShowCompass = false;
    view_.ShowScaleBar = false;
    ShowScale(500);
    for (const auto& c : cases) {
        view_.PrintSettings.PaperSize = c.paper;
        view_.PrintSettings.Orientation = c.orientation;
        const QString pdf = dir_.filePath(QString("%1.pdf").arg(c.name));
        QString offered;
        // Queued before the command, which does not return until its dialog is answered.
        AnswerFileDialog(pdf, &offered);
        const platform::testing::ScriptedMessageBoxes boxes;
        view_.OnFilePrint();
        // The offered path lies below the HOME that SetUp put in place, so it is the same on every
        // machine.
        EXPECT_EQ(offered, home_.filePath(QString::fromUtf8("Documents/Chartwise/無題.pdf"))) << c.name;
        ASSERT_EQ(boxes.Texts().size(), 1) << c.name;
        EXPECT_TRUE(boxes.Texts().front().contains(QFileInfo(pdf).fileName())) << c.name << ": says where";

        const QString info = ToolText("pdfinfo", {pdf});
        EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+1\\n"))) << c.name;
        // pdfinfo reports fractions of a point, so both numbers are captured as decimals and
        // rounded before they are compared.
        const QRegularExpressionMatch size = QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(info);
        ASSERT_TRUE(size.hasMatch()) << c.name << "\n" << info.toStdString();
        EXPECT_EQ(QString("%1 x %2").arg(qRound(size.captured(1).toDouble())).arg(qRound(size.captured(2).toDouble())),
                  QString(c.size))
            << c.name;

        // 100 dpi: the frame of a 1200-dpi job is a pixel wide.
        ToolText("pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, dir_.filePath("page")});
        const QImage page(dir_.filePath("page.png"));
        ASSERT_FALSE(page.isNull()) << c.name;
        // The frame lies 10 mm inside every edge of the paper.
        const int margin = qRound(10 / 25.4 * 100);
        const int w = page.width();
        const int h = page.height();
        // Looks for a dark pixel up to 2 pixels either side of the expected place. across searches
        // along x, for the upright edges; otherwise the search runs along y, for the level ones.
        auto darkNear = [&](int x, int y, bool across) {
            for (int d = -2; d <= 2; ++d) {
                if (qGray(page.pixel(across ? x + d : x, across ? y : y + d)) < 100)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(darkNear(margin, h / 3, true)) << c.name << ": left edge";
        // The last pixel column is w - 1, so the right edge mirrors the left one from there; the
        // bottom edge does the same with h.
        EXPECT_TRUE(darkNear(w - 1 - margin, h / 3, true)) << c.name << ": right edge";
        EXPECT_TRUE(darkNear(w / 3, margin, false)) << c.name << ": top edge";
        EXPECT_TRUE(darkNear(w / 3, h - 1 - margin, false)) << c.name << ": bottom edge";
    }

    QString offered;
    // An empty path makes the helper reject the dialog, as a user pressing Cancel would.
    AnswerFileDialog(QString(), &offered);
    const platform::testing::ScriptedMessageBoxes boxes;
    view_.OnFilePrint();
    EXPECT_TRUE(boxes.Texts().isEmpty()) << "a cancelled choice prints nothing and says nothing";
}

TEST_F(MapPrintTest, TheOrientationChosenInPageSetupIsPrinted)
{
    const NoPrinters none;
    view_.PrintSettings.LoadDefaultPrinter();
    // Without a printer the settings start as landscape, so the portrait found later can only come
    // from the dialog.
    ASSERT_EQ(view_.PrintSettings.Orientation, DMORIENT_LANDSCAPE);
    AddBox(9000, 5500, 11000, 4500, QColor(200, 200, 200));
    ShowScale(500);
    bool openedLandscape = false;
    // Runs while the page setup is open: notes which button was checked at the start, then chooses
    // portrait and accepts.
    QTimer::singleShot(0, [&openedLandscape] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog) << "no page setup shown";
        openedLandscape = dialog->findChild<QRadioButton*>("landscape")->isChecked();
        dialog->findChild<QRadioButton*>("portrait")->click();
        dialog->accept();
    });
    // Blocks until the timer above has closed the dialog.
    view_.OnMapCommand(62003);
    EXPECT_TRUE(openedLandscape) << "the dialog opens with the map's orientation";
    EXPECT_EQ(view_.PrintSettings.Orientation, DMORIENT_PORTRAIT);

    const QString pdf = dir_.filePath("portrait.pdf");
    QString offered;
    AnswerFileDialog(pdf, &offered);
    const platform::testing::ScriptedMessageBoxes boxes;
    view_.OnFilePrint();
    // Checks the finished page and not just the setting, so a print that ignored the chosen
    // orientation would fail: portrait A4 is 595 by 842 points.
    const QRegularExpressionMatch size =
        QRegularExpression("Page size:\\s+([0-9.]+) x ([0-9.]+) pts").match(ToolText("pdfinfo", {pdf}));
    ASSERT_TRUE(size.hasMatch());
    EXPECT_EQ(qRound(size.captured(1).toDouble()), 595);
    EXPECT_EQ(qRound(size.captured(2).toDouble()), 842);
}

// Prints the same attribution over two background layers that differ in their index, and tells the
// face used from the fonts embedded in the PDF. Both the expected font and the absence of the
// other one are checked.
TEST_F(MapPrintTest, AttributionFaceDependsOnTheBackgroundLayer)
{
    static const struct {
        const char* name;
        int index;
        const char* font; // what the installed substitute embeds
        const char* notFont;
    } cases[] = {
        {"open_street_map_prints_in_arial", 35, "Liberation", "IPA"},
        {"other_layers_print_in_ms_ui_gothic", 30, "IPA", "Liberation"},
    };
    for (const auto& c : cases) {
        // A local copy, so that the factory function captures the number by value and does not
        // depend on the loop variable.
        const int index = c.index;
        factory_.RegisterDefinedLayer(index, [index](int) {
            auto layer = std::make_unique<legendtest::GridBackground>(index);
            layer->Attribution = "(c) Map contributors";
            return layer;
        });
        ASSERT_TRUE(host_.legend.SetDefinedLayer(index, 135.5, 35.25)) << c.name;
        // With the compass and scale bar off, no font of theirs can get into the list.
        view_.ShowCompass = false;
        view_.ShowScaleBar = false;
        // The PDF is written first, as the argument, and then read by pdffonts. Both rows use the
        // same file name, so the second print replaces the first.
        const QString fonts = ToolText("pdffonts", {PrintPdf("attribution.pdf")});
        EXPECT_TRUE(fonts.contains(c.font)) << c.name << "\n" << fonts.toStdString();
        EXPECT_FALSE(fonts.contains(c.notFont)) << c.name << "\n" << fonts.toStdString();
    }
}

TEST_F(MapPrintTest, PreviewTakesTheMainWindowsPlaceUntilItsCloseButton)
{
    QWidget main;
    main.setGeometry(120, 80, 640, 480);
    main.show();
    // The view becomes a child of a window local to this test. QWidget deletes its children, so
    // the view has to be detached before main goes out of scope.
    view_.setParent(&main);
    view_.OnFilePrintPreview();
    auto* frame = qobject_cast<CPrintPreviewFrame*>(view_.PreviewFrame());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(view_.PreviewActive, 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_EQ(frame->geometry().size(), main.frameGeometry().size());
    EXPECT_EQ(frame->Preview()->pageCount(), 1);

    // The texts are compared exactly, including the & that marks the shortcut letter and the
    // half-width kana.
    static const struct {
        int id;
        const char* text;
    } captions[] = {
        {58116, "印刷(&P)"}, {58114, "次ﾍﾟｰｼﾞ(&N)"}, {58115, "前ﾍﾟｰｼﾞ(&V)"}, {58117, "拡大(&I)"},
        {58118, "縮小(&O)"}, {58112, "閉じる(&C)"}, {58113, "2ﾍﾟｰｼﾞ(&T)"},
    };
    for (const auto& c : captions)
        EXPECT_EQ(frame->Button(c.id)->text(), QString::fromUtf8(c.text)) << c.id;

    view_.OnFilePrintPreview();
    // The same pointer proves that no second frame was made.
    EXPECT_EQ(view_.PreviewFrame(), frame) << "a second preview only focuses the first";

    // A new event counts as accepted until a handler ignores it, so finding it not accepted shows
    // that the frame refused to close.
    QCloseEvent close;
    QApplication::sendEvent(frame, &close);
    EXPECT_FALSE(close.isAccepted()) << "the close box does nothing";
    EXPECT_EQ(view_.PreviewActive, 1);

    // The close button is the way out: it ends the preview state, drops the frame and shows the
    // main window again.
    frame->Button(58112)->trigger();
    EXPECT_EQ(view_.PreviewActive, 0);
    EXPECT_EQ(view_.PreviewFrame(), nullptr);
    EXPECT_TRUE(main.isVisible());
    // Deletions put off with deleteLater are carried out now, while main and the view still exist.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    view_.setParent(nullptr);
}

TEST_F(MapPrintTest, PreviewPrintButtonPrintsOnceAndCloses)
{
    // No printer again, so the print started from the preview has to ask for a PDF file.
    const NoPrinters none;
    view_.PrintSettings.LoadDefaultPrinter();
    QWidget main;
    main.setGeometry(120, 80, 640, 480);
    main.show();
    view_.setParent(&main);
    mapviewtest::BoxLayer* box = AddBox(40, 60, 160, 40, QColor(120, 120, 120));
    view_.OnFilePrintPreview();
    auto* frame = qobject_cast<CPrintPreviewFrame*>(view_.PreviewFrame());
    ASSERT_NE(frame, nullptr);
    // Drawings made for the preview are forgotten, so that the count below covers the print alone.
    box->drawings.clear();

    const QString pdf = dir_.filePath("from_preview.pdf");
    QString offered;
    AnswerFileDialog(pdf, &offered);
    const platform::testing::ScriptedMessageBoxes boxes;
    // The button prints while the preview is still up; the file dialog it leads to is answered by
    // the timer queued above.
    frame->Button(58116)->trigger();
    EXPECT_EQ(box->drawings.size(), 1u) << "one page printed";
    // The single message is the one that tells where the PDF went.
    EXPECT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(ToolText("pdfinfo", {pdf}).contains(QRegularExpression("Pages:\\s+1\\n")));
    EXPECT_EQ(view_.PreviewFrame(), nullptr) << "the preview closed";
    EXPECT_TRUE(main.isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Detached for the same reason as in the test before: main must not delete the fixture's view.
    view_.setParent(nullptr);
}

} // namespace
