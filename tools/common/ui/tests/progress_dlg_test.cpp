/*
 * Runs jobs in a real ProgressDlg and checks what the dialog reports after DoModal returns. A job
 * works off the dialog's thread: it writes bars and texts and asks questions through its
 * JobReporter, and the tests reach back from it to the dialog through OnDialog, which needs the
 * modal loop to be running. Cancel is a request that the job has to look at, so a cancelled dialog
 * stays open until the job returns.
 */
#include "tools/common/ui/progress_dlg.h"

#include "platform/testing/test_hooks.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

using platform::ControlKind;
using toolcommon::JobReporter;
using toolcommon::ProgressDlg;

// Control ids shared by the template and the jobs, which name a bar or text by them.
constexpr int kUpperBar = 1000;
constexpr int kUpperText = 1001;
constexpr int kLowerBar = 1027;
constexpr int kLowerText = 1028;

const platform::DialogControl kControls[] = {
    {IDOK, ControlKind::DefPushButton, "OK", 150, 80, 50, 14, platform::style::Hidden},
    {IDCANCEL, ControlKind::PushButton, "ｷｬﾝｾﾙ", 80, 80, 50, 14},
    {kUpperText, ControlKind::Static, "", 7, 7, 196, 8},
    {kUpperBar, ControlKind::Progress, "", 7, 18, 196, 12},
    {kLowerText, ControlKind::Static, "", 7, 38, 196, 8},
    {kLowerBar, ControlKind::Progress, "", 7, 49, 196, 12},
};
const platform::DialogTemplate kTemplate{129, "作成進行状況", 210, 100, nullptr, 0, kControls};

// Runs `call` on the dialog's thread and waits for it; jobs use it to look
// at or press the dialog the way a user would while they run.
void OnDialog(ProgressDlg& dlg, const std::function<void()>& call)
{
    // For job code: from the dialog's own thread a blocking queued call would deadlock. Because it
    // returns after `call` has run, lambdas may capture the job's locals by reference.
    QMetaObject::invokeMethod(&dlg, call, Qt::BlockingQueuedConnection);
}

// Polls until the condition holds or five seconds have passed, so that a request that never
// arrives fails a test and does not hang it.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

TEST(ProgressDlg, FiveStepJobReachesHundredAndClosesItself)
{
    ProgressDlg dlg(kTemplate);
    dlg.SetJob([](JobReporter& reporter) {
        for (int step = 1; step <= 5; ++step) {
            reporter.SetText(kUpperText, QStringLiteral("ファイル %1/5").arg(step));
            reporter.SetPos(kUpperBar, toolcommon::ProgressPercent(step, 5));
            // The lower bar counts 15 steps in all, so it ends at 5 of 15, 33 percent, while the
            // upper one ends at 5 of 5.
            reporter.SetPos(kLowerBar, toolcommon::ProgressPercent(step, 3 * 5));
        }
        return 1;
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.RunState(), toolcommon::kRunStateRunning);
    EXPECT_EQ(dlg.Progress(kUpperBar)->value(), 100);
    EXPECT_EQ(dlg.Progress(kLowerBar)->value(), 33);
    EXPECT_EQ(dlg.GetDlgItemText(kUpperText), QStringLiteral("ファイル 5/5"));
}

TEST(ProgressDlg, CancelDuringAStepEndsAfterThatStep)
{
    static const struct {
        const char* name;
        std::function<void(ProgressDlg&)> press;
    } cases[] = {
        {"cancel_button", [](ProgressDlg& dlg) { dlg.Button(IDCANCEL)->click(); }},
        {"escape_key", [](ProgressDlg& dlg) { QTest::keyClick(&dlg, Qt::Key_Escape); }},
        {"close_box", [](ProgressDlg& dlg) { dlg.close(); }},
    };
    for (const auto& c : cases) {
        ProgressDlg dlg(kTemplate);
        int stepsDone = 0;
        bool openAfterCancel = false;
        dlg.SetJob([&](JobReporter& reporter) {
            // Cancel is looked at between steps. Steps 1 and 2 finish, the press comes during step
            // 3, which still completes, and the check before step 4 leaves the loop: three steps
            // done and 3 of 5, or 60, on the bar.
            for (int step = 1; step <= 5 && !reporter.CancelRequested(); ++step) {
                if (step == 3) {
                    // The user cancels while the third file is in work.
                    OnDialog(dlg, [&] { c.press(dlg); });
                    // If the request never comes, the job returns with two steps counted, and the
                    // check on stepsDone fails.
                    if (!WaitFor([&] { return reporter.CancelRequested(); }))
                        return 1;
                    OnDialog(dlg, [&] { openAfterCancel = dlg.isVisible(); });
                }
                ++stepsDone;
                reporter.SetPos(kUpperBar, toolcommon::ProgressPercent(step, 5));
            }
            return 1;
        });
        // A cancelled run also ends with IDOK; the run state is what tells it apart.
        EXPECT_EQ(dlg.DoModal(), IDOK) << c.name;
        EXPECT_EQ(stepsDone, 3) << c.name;
        EXPECT_TRUE(openAfterCancel) << c.name << ": the dialog waits for the job";
        EXPECT_EQ(dlg.RunState(), toolcommon::kRunStateCancel) << c.name;
        EXPECT_EQ(dlg.Progress(kUpperBar)->value(), 60) << c.name;
    }
}

TEST(ProgressDlg, EndStateFollowsJobResultAndOptions)
{
    // A result of 0 means failure, which wins over a cancel. With failureSetsState off, a failed
    // job leaves 1, or -1 when cancelled; with setsRunState off the preset 7 survives.
    static const struct {
        const char* name;
        bool hasJob;
        bool cancelFirst;
        int result;
        toolcommon::ToolJobOptions options;
        int presetState;
        int expectedState;
    } cases[] = {
        {"success", true, false, 1, {}, 1, 1},
        {"failure", true, false, 0, {}, 1, 0},
        {"failure_outweighs_cancel", true, true, 0, {}, 1, 0},
        {"no_job_counts_as_success", false, false, 0, {}, 1, 1},
        {"never_records_failure", true, false, 0, {.failureSetsState = false}, 1, 1},
        {"never_records_failure_cancelled", true, true, 0, {.failureSetsState = false}, 1, -1},
        {"leaves_run_state_alone", true, false, 0, {.setsRunState = false}, 7, 7},
    };
    for (const auto& c : cases) {
        ProgressDlg dlg(kTemplate);
        dlg.SetRunState(c.presetState);
        if (c.hasJob) {
            dlg.SetJob(
                [&](JobReporter&) {
                    if (c.cancelFirst)
                        OnDialog(dlg, [&] { dlg.Button(IDCANCEL)->click(); });
                    return c.result;
                },
                c.options);
        }
        EXPECT_EQ(dlg.DoModal(), IDOK) << c.name << ": the dialog closes itself";
        EXPECT_EQ(dlg.RunState(), c.expectedState) << c.name;
        // With no job the result reads 1, whatever the table row holds.
        EXPECT_EQ(dlg.JobResult(), c.hasJob ? c.result : 1) << c.name;
    }
}

TEST(ProgressDlg, KeepAwakeTimerRunsOnlyWhileAJobThatAsksRuns)
{
    static const struct {
        const char* name;
        bool keepAwake;
    } cases[] = {
        {"keep_awake_job", true},
        {"plain_job", false},
    };
    for (const auto& c : cases) {
        ProgressDlg dlg(kTemplate);
        bool armedDuringJob = false;
        dlg.SetJob(
            [&](JobReporter&) {
                // Read while the job is still inside its function, when the timer must be armed if
                // asked for.
                OnDialog(dlg, [&] { armedDuringJob = dlg.KeepAwakeTimerId() != 0; });
                return 1;
            },
            {.keepAwake = c.keepAwake});
        dlg.DoModal();
        EXPECT_EQ(armedDuringJob, c.keepAwake) << c.name;
        EXPECT_EQ(dlg.KeepAwakeTimerId(), 0) << c.name << ": disarmed when the job ends";
    }
}

TEST(ProgressDlg, WorkerWaitsForTheAnswerToItsQuestion)
{
    // IDNO makes the job return 0, so the failed state below shows that the answer got back to the
    // worker.
    platform::testing::ScriptedMessageBoxes boxes{IDNO};
    ProgressDlg dlg(kTemplate);
    dlg.SetJob([](JobReporter& reporter) {
        const int answer = reporter.Message(QStringLiteral("変換を続けますか？"), QStringLiteral("エラーメセージ"), MB_YESNO);
        return answer == IDYES ? 1 : 0;
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.RunState(), toolcommon::kRunStateFailed);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, QStringLiteral("変換を続けますか？"));
    EXPECT_EQ(boxes.Calls()[0].type & MB_TYPEMASK, MB_YESNO);
}

} // namespace

namespace {

TEST(ProgressDlg, DestroyedWhileTheJobRunsStopsItWithoutHanging)
{
    std::atomic<bool> sawCancel{false};
    auto dlg = std::make_unique<ProgressDlg>(kTemplate);
    ProgressDlg* raw = dlg.get();
    dlg->SetJob([&](JobReporter& reporter) {
        // A cancel request is the job's only way out, so the test ends only if one reaches it once
        // the modal loop is told to stop.
        while (!reporter.CancelRequested()) {
            // Waiting on the dialog's thread is what could hang a destructor.
            OnDialog(*raw, [] {});
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sawCancel = true;
        return 1;
    });
    // The modal loop ends early, as when the application quits under it.
    QTimer::singleShot(20, raw, [raw] { raw->EndDialog(IDCANCEL); });
    EXPECT_EQ(dlg->DoModal(), IDCANCEL);
    // The job uses `raw`, so it must have returned before the dialog is gone.
    dlg.reset();
    EXPECT_TRUE(sawCancel.load());
}

} // namespace
