/*
 * Drives the preview frame through its buttons with a source that draws numbered pages and logs
 * the calls it receives. The log shows the order of the calls and that the end is reported once.
 * The frame is created with new and never deleted here, because it queues its own deletion; each
 * test therefore delivers the deferred deletes before it finishes.
 */
#include "viewer/print/print_preview.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace {

// A window's printing steps as the frame sees them: pages to draw and a log
// of what the frame asked.
class PagesSource : public CPreviewSource {
public:
    // The log belongs to the test and must outlive the source, which the frame owns and deletes.
    PagesSource(QWidget* mainWindow, int pages, std::vector<const char*>* log)
        : CPreviewSource(mainWindow)
        , m_pages(pages)
        , m_log(log)
    {
    }
    void OnPreparePrinting(QPrinter* printer) override
    {
        m_log->push_back("prepare");
        // PDF output lets the tests run without an installed printer.
        printer->setOutputFormat(QPrinter::PdfFormat);
    }
    void OnPrint(QPrinter* printer) override
    {
        QPainter painter(printer);
        for (int page = 0; page < m_pages; ++page) {
            // A new page is started between pages only, so 3 pages take 2 calls.
            if (page > 0)
                printer->newPage();
            painter.drawText(100, 100, QString::number(page + 1));
        }
    }
    void PrintNow() override { m_log->push_back("print"); }
    void OnEndPrintPreview() override { m_log->push_back("end"); }

private:
    int m_pages;
    std::vector<const char*>* m_log;
};

TEST(CPrintPreviewFrame, StandsInForTheMainWindowWhileItShowsTheSourcesPages)
{
    QWidget main;
    main.setGeometry(120, 80, 640, 480);
    main.show();
    std::vector<const char*> log;
    // The QPointer turns null when the frame is deleted, which the last check relies on.
    QPointer frame = new CPrintPreviewFrame(std::make_unique<PagesSource>(&main, 3, &log));
    frame->StartPreview();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->Preview()->pageCount(), 3);
    EXPECT_FALSE(frame->Button(58115)->isEnabled()) << "no page before the first";
    frame->Button(58114)->trigger();
    EXPECT_EQ(frame->Preview()->currentPage(), 2);
    EXPECT_TRUE(frame->Button(58115)->isEnabled());

    frame->close(); // the close box does nothing
    EXPECT_TRUE(frame->isVisible());

    frame->Button(58112)->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(log, (std::vector<const char*>{"prepare", "end"}));
    // deleteLater only posts an event. No event loop runs here, so it is delivered by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull()) << "the frame deletes itself once ended";
}

TEST(CPrintPreviewFrame, EscapeClosesItAsTheCloseButtonDoes)
{
    QWidget main;
    main.setGeometry(120, 80, 640, 480);
    main.show();
    std::vector<const char*> log;
    QPointer frame = new CPrintPreviewFrame(std::make_unique<PagesSource>(&main, 2, &log));
    frame->StartPreview();
    QApplication::setActiveWindow(frame);
    // The shortcut applies to the active window, so without activation the key press would prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // With the focus in the preview, Escape has to work from outside the tool bar.
    frame->Preview()->setFocus();
    QTest::keyClick(frame->Preview(), Qt::Key_Escape);
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(log, (std::vector<const char*>{"prepare", "end"}));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame.isNull());
}

TEST(CPrintPreviewFrame, PrintRunsTheWindowsOwnPrintOnceAndEnds)
{
    std::vector<const char*> log;
    // There is no main window here, so the frame falls back to its fixed rectangle and has nothing
    // to hide or show.
    auto* frame = new CPrintPreviewFrame(std::make_unique<PagesSource>(nullptr, 1, &log));
    frame->StartPreview();
    EXPECT_FALSE(frame->Button(58113)->isEnabled()) << "two pages need two pages";
    frame->Button(58116)->trigger();
    // The print button has already ended the preview, but the deletion is still pending, so the
    // pointer is valid.
    frame->EndPreview(); // a second end changes nothing
    EXPECT_EQ(log, (std::vector<const char*>{"prepare", "print", "end"}));
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
