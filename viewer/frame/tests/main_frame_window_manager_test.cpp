// The frame under a real window manager: the manager, not the program,
// decides when the new size of a maximised, restored or full-screen window
// arrives, before or after the change of state. The test starts a virtual X
// server with openbox on a display of its own and runs itself there.
#include "platform/testing/missing_checker.h"
#include "viewer/frame/chartwise_app.h"
#include "viewer/frame/main_frame.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The test starts its own binary again with this variable set, and the variable tells the inner
// run to do the checks.
constexpr const char* kUnderWindowManager = "CHARTWISE_UNDER_WINDOW_MANAGER";
constexpr COLORREF kBackground = 0x00c000; // green: no white pixel is ours
// The script below exits with the same number when openbox has not reported ready after 150 waits
// of 0.1 seconds, about 15 seconds. The outer run then reports a missing tool instead of a failed
// check.
constexpr int kSkip = 77;

// Waits for openbox to manage the display, then runs the test binary.
constexpr const char* kRunScript = R"(#!/bin/sh
openbox --sm-disable --startup "touch '$WM_READY'" >"$WM_LOG" 2>&1 &
wm=$!
i=0
while [ ! -e "$WM_READY" ]; do
  i=$((i + 1))
  if [ $i -gt 150 ]; then kill $wm; exit 77; fi
  sleep 0.1
done
"$@"
rc=$?
kill $wm
wait $wm 2>/dev/null
exit $rc
)";

// Why the map pane is not drawn over its whole size; empty when it is.
std::string PaneFault(CMapView* view)
{
    // The size of the buffer is checked before any pixel, so a wrong size is reported as such and
    // not as a wrong colour.
    const QSize buffer = view->BackBuffer().size();
    if (!view->BufferFitsView())
        return "buffer " + std::to_string(buffer.width()) + "x" + std::to_string(buffer.height()) + " for a view of "
            + std::to_string(view->width()) + "x" + std::to_string(view->height());
    const QImage shot = view->grab().toImage();
    const QColor background = ColorFromRef(kBackground);
    const int w = shot.width();
    const int h = shot.height();
    // The centre and the four corners, one pixel in from the edges. After the window has grown, an
    // undrawn strip at the right or at the bottom shows up in the corners.
    for (const QPoint at : {QPoint(1, 1), QPoint(w / 2, h / 2), QPoint(w - 2, 1), QPoint(1, h - 2), QPoint(w - 2, h - 2)}) {
        if (shot.pixelColor(at) != background)
            return "pixel " + std::to_string(at.x()) + "," + std::to_string(at.y()) + " of " + std::to_string(w) + "x"
                + std::to_string(h) + " is " + shot.pixelColor(at).name().toStdString();
    }
    return {};
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create the atom if it does not exist yet.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, std::strlen(name), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    // xcb hands over replies allocated with malloc, and the caller frees them. A null reply is
    // fine for free.
    std::free(reply);
    return atom;
}

// Maximises the window the way the title bar or a pager does: the manager
// is asked and changes the state itself.
void WindowManagerMaximises(QWidget* window)
{
    // Null when Qt does not run on X11, so nothing below may happen without the check.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    xcb_connection_t* connection = x11->connection();
    xcb_client_message_event_t event;
    // Clears the fields that are not set below, which would otherwise be sent with whatever was on
    // the stack.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window->winId());
    event.type = Atom(connection, "_NET_WM_STATE");
    event.data.data32[0] = 1; // add
    event.data.data32[1] = Atom(connection, "_NET_WM_STATE_MAXIMIZED_VERT");
    event.data.data32[2] = Atom(connection, "_NET_WM_STATE_MAXIMIZED_HORZ");
    event.data.data32[3] = 2; // asked for by the user
    // The message names the window but is sent to the root window. With the substructure masks it
    // reaches the window manager, as the window manager protocol for _NET_WM_STATE asks.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    // xcb only queues the message, and the flush sends it before the test begins to wait for its
    // effect.
    xcb_flush(connection);
}

// The inner run: takes one frame through a chain of window states and checks size, drawn pane and
// window type after each of them.
void CheckUnderWindowManager()
{
    // Shows that the inner run really uses the X server and not another Qt platform taken from the
    // environment.
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QTemporaryDir profile;
    QTemporaryDir program;
    QTemporaryDir runtime;
    // Folders, key and application name come before the two writes, and the writes before
    // InitInstance, so the start-up finds the stored type and colour.
    platform::SetProfileFolder(profile.path());
    platform::SetRegistryKey(platform::kZqSoftCompanyKey, "Chartwise");
    platform::SetProgramFolderOverride(program.path());
    QApplication::setApplicationName("Chartwise");
    platform::WriteProfileInt("", "WinType", 1);
    // Written as hexadecimal text, here 0xc000.
    platform::WriteProfileString("", "MapBKColor", QString::asprintf("%#x", static_cast<unsigned>(kBackground)));

    CChartwiseApp app;
    ASSERT_TRUE(app.InitInstance({}, "ChartwiseUnderWindowManager", runtime.path()));
    CMainFrame* frame = app.MainFrame();
    CMapView* view = frame->View();
    const QRect available = frame->screen()->availableGeometry();
    // Measured with the window's decorations, since these too are part of what the manager places
    // on the screen.
    auto covers = [&] { return frame->frameGeometry().contains(available); };

    // Each step starts from the state the one before it left, so the order is part of the test.
    // Full screen covers the area like a maximised window but keeps window type 0.
    static const struct {
        const char* name;
        void (*change)(CMainFrame*);
        bool covering;
        int winType;
    } steps[] = {
        {"start with WinType 1", [](CMainFrame*) {}, true, 1},
        {"restore", [](CMainFrame* f) { f->showNormal(); }, false, 0},
        {"maximise by the window manager", [](CMainFrame* f) { WindowManagerMaximises(f); }, true, 1},
        {"restore again", [](CMainFrame* f) { f->showNormal(); }, false, 0},
        {"full screen", [](CMainFrame* f) { f->showFullScreen(); }, true, 0},
        {"back from full screen", [](CMainFrame* f) { f->showNormal(); }, false, 0},
    };
    for (const auto& step : steps) {
        step.change(frame);
        // Ends the run if the size never arrives, because the remaining steps would start from a
        // wrong state.
        ASSERT_TRUE(QTest::qWaitFor([&] { return covers() == step.covering; }, 5000))
            << step.name << ": the window manager did not size the window";
        // Nothing but the frame itself may fix the pane: no drag, no click.
        const bool drawn = QTest::qWaitFor([&] { return PaneFault(view).empty(); }, 2000);
        // PaneFault is asked again here to give the reason in the message.
        EXPECT_TRUE(drawn) << step.name << ": " << PaneFault(view);
        EXPECT_EQ(frame->WindowType(), step.winType) << step.name;
    }
}

} // namespace

// Runs in two roles. The outer run prepares a script, starts an X server and calls this same
// binary for this same test. The inner run does the checks, and its exit code and output decide
// the result.
TEST(FrameUnderWindowManager, MaximiseRestoreAndFullScreenDrawTheWholeMapPane)
{
    if (qEnvironmentVariableIsSet(kUnderWindowManager)) {
        CheckUnderWindowManager();
        return;
    }
    for (const char* tool : {"xvfb-run", "Xvfb", "xauth", "openbox"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            CHARTWISE_MISSING_CHECKER(std::string(tool) + " is not installed (scripts/setup.sh installs it)");
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile script(dir.filePath("run.sh"));
    // The script is handed to sh as an argument, so the file needs no execute permission.
    ASSERT_TRUE(script.open(QIODevice::WriteOnly) && script.write(kRunScript) > 0);
    script.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kUnderWindowManager, "1");
    env.insert("QT_QPA_PLATFORM", "xcb");
    // openbox creates this file once it is up, and the script waits for it before starting the
    // test.
    env.insert("WM_READY", dir.filePath("ready"));
    env.insert("WM_LOG", dir.filePath("openbox.log"));
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    QString output;
    // Servers started at the same moment elsewhere may take the display
    // xvfb-run chose; another try gets another one.
    for (int attempt = 0; attempt < 3; ++attempt) {
        run.setProcessEnvironment(env);
        // The server's error text may come on either channel, and merging them lets one search of
        // the output find it.
        run.setProcessChannelMode(QProcess::MergedChannels);
        // With -a xvfb-run looks for a free display number. The filter is made from the current
        // test's own names, so it still fits after a renaming.
        run.start("xvfb-run", {"-a", "-s", "-screen 0 1600x1200x24 -nolisten tcp", "sh", script.fileName(),
                               QCoreApplication::applicationFilePath(),
                               QStringLiteral("--gtest_filter=%1.%2").arg(test->test_suite_name(), test->name())});
        ASSERT_TRUE(run.waitForFinished(180000)) << "the run under the window manager did not end";
        output = QString::fromUtf8(run.readAll());
        if (!output.contains("Xvfb failed to start"))
            break;
    }
    // Still true only if the last of the three tries failed in this way as well.
    if (output.contains("Xvfb failed to start"))
        CHARTWISE_MISSING_CHECKER("no X server can run here: " + output.toStdString());
    if (run.exitCode() == kSkip)
        CHARTWISE_MISSING_CHECKER("openbox cannot run here: " + output.toStdString());
    EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, because a filter that matches no test ends with 0 too. The
    // text proves that one test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}
