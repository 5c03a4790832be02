/*
 * Runs the splitter against the real profile functions: widths are written to the profile, a
 * splitter is built from them, and mouse events sent to its bars must write new ones. The fixture
 * removes both entries before and after each test, so no test sees widths left by another.
 * MakeSplitter repeats the start of the program, and Mouse delivers the events synchronously, so
 * results can be checked right after each call.
 */
#include "viewer/panes/splitter_ex.h"

#include "platform/system/profile.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SplitterTest : public ::testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }
    // Deleting the entries, rather than writing 0, matters: an absent entry gives the defaults 200
    // and 400, while a stored 0 gives 10.
    static void Forget()
    {
        platform::DeleteProfileEntry(QString(), "SplitterWidth");
        platform::DeleteProfileEntry(QString(), "SplitterWidth2");
    }

    static std::unique_ptr<CSplitterEx> MakeSplitter()
    {
        auto splitter = std::make_unique<CSplitterEx>();
        for (int i = 0; i < 3; ++i)
            splitter->addWidget(new QWidget);
        // As the frame does it: before the window has its size.
        splitter->RestoreColumnWidths();
        // The widths were set before this resize and must survive it, which rests on the stretch
        // factors set by RestoreColumnWidths.
        splitter->resize(1000, 500);
        splitter->show();
        QApplication::processEvents();
        return splitter;
    }

    // Qt reports a move with no button of its own; buttons is the state after the event, hence
    // NoButton for a release.
    static void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(SplitterTest, StoredWidthsOrDefaults)
{
    static const struct {
        const char* name;
        int stored0; // -1: absent
        int stored1;
        int width0;
        int width1;
    } cases[] = {
        {"defaults", -1, -1, 200, 400},
        {"stored", 250, 300, 250, 300},
        {"at_least_ten", 3, 0, 10, 10},
    };
    for (const auto& c : cases) {
        Forget();
        if (c.stored0 >= 0)
            platform::WriteProfileInt(QString(), "SplitterWidth", c.stored0);
        if (c.stored1 >= 0)
            platform::WriteProfileInt(QString(), "SplitterWidth2", c.stored1);
        auto splitter = MakeSplitter();
        EXPECT_EQ(splitter->sizes()[0], c.width0) << c.name;
        EXPECT_EQ(splitter->sizes()[1], c.width1) << c.name;
        // The window gains 300 pixels. Columns 0 and 1 have stretch factor 0, so the third column
        // takes them all.
        splitter->resize(1300, 500);
        QApplication::processEvents();
        EXPECT_EQ(splitter->sizes()[0], c.width0) << c.name << ": the table column takes a wider window";
    }
}

TEST_F(SplitterTest, ReleaseRebuildsTheViewThenStoresTheWidths)
{
    auto splitter = MakeSplitter();
    int released = 0;
    // Starts at 0, not -1, so the check below also fails if the signal never comes.
    int storedAtRelease = 0;
    QObject::connect(splitter.get(), &CSplitterEx::BarReleased, [&] {
        ++released;
        storedAtRelease = platform::GetProfileInt(QString(), "SplitterWidth", -1);
    });
    // A click on the second bar without moving it.
    QSplitterHandle* bar = splitter->handle(2);
    // Handle 2 lies between columns 1 and 2; QSplitter's handle 0 is hidden.
    Mouse(bar, QEvent::MouseButtonPress, QPoint(1, 10), Qt::LeftButton);
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(1, 10), Qt::NoButton);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(storedAtRelease, -1) << "the view rebuilds before the widths are written";
    EXPECT_EQ(platform::GetProfileInt(QString(), "SplitterWidth", -1), 200);
    EXPECT_EQ(platform::GetProfileInt(QString(), "SplitterWidth2", -1), 400);
}

TEST_F(SplitterTest, DraggedWidthIsTheNextStartsWidth)
{
    {
        auto splitter = MakeSplitter();
        QSplitterHandle* bar = splitter->handle(1);
        Mouse(bar, QEvent::MouseButtonPress, QPoint(1, 10), Qt::LeftButton);
        // From x = 1 to x = 51 is a drag of 50 pixels, so the first column grows from 200 to 250.
        Mouse(bar, QEvent::MouseMove, QPoint(51, 10), Qt::LeftButton);
        Mouse(bar, QEvent::MouseButtonRelease, QPoint(51, 10), Qt::NoButton);
        EXPECT_EQ(splitter->sizes()[0], 250);
    }
    // The first splitter is already destroyed, so 250 can come only from the profile.
    auto next = MakeSplitter();
    EXPECT_EQ(next->sizes()[0], 250);
}

} // namespace
