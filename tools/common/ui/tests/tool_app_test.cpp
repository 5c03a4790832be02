/*
 * Checks the single-instance guard at three levels: probe processes started against each other,
 * the real tool programs against a probe that follows the same tool's start rule, and a CToolApp
 * run inside the test process. The process tests use a temporary runtime folder of their own,
 * which keeps their locks away from tools running on the machine. A probe tells its outcome on
 * standard output, READY for an open dialog and MESSAGE for a refusal, and the tests wait for one
 * of these before they go on.
 */
#include "tools/common/ui/tool_app.h"

#include "platform/desktop/single_instance.h"
#include "platform/testing/test_hooks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

const char kMessage[] = "既に実行しています。";

// Starts of the probe tool, all with the same runtime folder, where the
// guard keeps its lock.
class ProbeStarts {
public:
    ProbeStarts()
    {
        // The XDG rules want a runtime directory that its owner alone can use, mode 0700, which
        // these three flags give.
        QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        name_ = QStringLiteral("Probe_%1_Instance").arg(QCoreApplication::applicationPid());
    }
    const QString& Name() const { return name_; }
    const QString Folder() const { return runtime_.path(); }

    std::unique_ptr<QProcess> Start()
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process->setProcessEnvironment(env);
        process->start(QStringLiteral(INSTANCE_PROBE), {name_, QString::fromUtf8(kMessage)});
        return process;
    }

    // Output until the probe is up or has ended.
    static QString WaitUntilUpOrGone(QProcess& process)
    {
        QByteArray out;
        // Collects the output, since a marker may arrive split over two reads. The loop also ends
        // when the process is gone or stays silent for ten seconds, and then the text may hold
        // neither marker.
        while (!out.contains("READY") && !out.contains("MESSAGE") && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        return QString::fromUtf8(out);
    }

    static void Quit(QProcess& process)
    {
        process.write("quit\n");
        process.closeWriteChannel();
        process.waitForFinished(10000);
    }

private:
    QTemporaryDir runtime_;
    QString name_;
};

TEST(GuardedToolStart, SecondStartShowsMessageAndEndsFirstKeepsRunning)
{
    ProbeStarts starts;
    auto first = starts.Start();
    // READY comes from the dialog, which InitInstance opens after it has taken the guard, so from
    // here on the first probe holds the name. Starting the second any earlier would leave open
    // which of them wins.
    ASSERT_TRUE(ProbeStarts::WaitUntilUpOrGone(*first).contains("READY"));

    auto second = starts.Start();
    const QString secondOut = ProbeStarts::WaitUntilUpOrGone(*second);
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(secondOut.contains(QStringLiteral("MESSAGE Probe|") + QString::fromUtf8(kMessage))) << secondOut.toStdString();
    EXPECT_FALSE(secondOut.contains("READY")) << "the second start must not open its dialog";
    EXPECT_EQ(secondOut.count("MESSAGE"), 1);
    EXPECT_EQ(first->state(), QProcess::Running);

    ProbeStarts::Quit(*first);
    EXPECT_EQ(first->exitCode(), 0);

    auto third = starts.Start();
    EXPECT_TRUE(ProbeStarts::WaitUntilUpOrGone(*third).contains("READY")) << "a start after the first has quit succeeds";
    ProbeStarts::Quit(*third);
}

TEST(GuardedToolStart, LockOfACrashedInstanceDoesNotBlock)
{
    ProbeStarts starts;
    // SIGKILL gives the probe no chance to give up its lock, so whatever it held in the folder is
    // still there for the next start.
    auto crashed = starts.Start();
    ASSERT_TRUE(ProbeStarts::WaitUntilUpOrGone(*crashed).contains("READY"));
    ::kill(static_cast<pid_t>(crashed->processId()), SIGKILL);
    // Reaps the killed process; until then its id still exists and could pass for a live holder.
    crashed->waitForFinished(10000);

    auto next = starts.Start();
    EXPECT_TRUE(ProbeStarts::WaitUntilUpOrGone(*next).contains("READY"));
    ProbeStarts::Quit(*next);
}

TEST(GuardedToolStart, NameHeldByAnyOtherProcessRefusesTheStart)
{
    ProbeStarts starts;
    // Here the test process is the holder. It passes the folder itself because XDG_RUNTIME_DIR is
    // redirected in the probes' environment and not in its own.
    platform::SingleInstance holder(starts.Name(), starts.Folder());
    ASSERT_TRUE(holder.TryAcquire());

    auto probe = starts.Start();
    const QString out = ProbeStarts::WaitUntilUpOrGone(*probe);
    probe->waitForFinished(10000);
    EXPECT_TRUE(out.contains("MESSAGE")) << out.toStdString();
    EXPECT_FALSE(out.contains("READY"));
}

// The real programs against a second start that runs the same program's rule
// from the start list (the probe prints the message instead of showing it).
class ToolProgramStarts {
public:
    ToolProgramStarts() { QFile::setPermissions(runtime_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); }

    std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments = {}, const char* locale = "C")
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        // LANGUAGE can steer the message language even when LC_ALL is set, so it is removed and
        // the case's locale decides.
        env.remove(QStringLiteral("LANGUAGE"));
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(10000)) << program.toStdString();
        return process;
    }
    std::unique_ptr<QProcess> StartTool(const QString& tool)
    {
        return Start(QStringLiteral(CHARTWISE_PROGRAM_DIR "/Tools/") + tool);
    }
    // Whether the program is still up after a moment (its dialog is open).
    static bool StaysUp(QProcess& process) { return !process.waitForFinished(1500); }
    QString Folder() const { return runtime_.path(); }

private:
    QTemporaryDir runtime_;
};

TEST(ToolProgramStart, SecondStartOfAGuardedToolShowsItsMessageAndEndsWithZero)
{
    // The locale applies to the second start, whose message is compared; the first runs under C.
    // Sheetwarp appears twice because its text follows the locale.
    static const struct {
        const char* name;
        const char* tool;
        const char* locale;
        const char* message;
    } cases[] = {
        {"reprojector", "Reprojector", "C", "既に実行しています。"},
        {"intersector", "Intersector", "C", "既に実行しています。"},
        {"isoliner_own_text", "Isoliner", "C", "既に起動しています"},
        {"sheetwarp_english", "Sheetwarp", "C", "System already startup"},
        {"sheetwarp_japanese", "Sheetwarp", "ja_JP.UTF-8", "既に起動しています"},
    };
    for (const auto& c : cases) {
        ToolProgramStarts starts;
        auto first = starts.StartTool(QString::fromLatin1(c.tool));
        ASSERT_TRUE(ToolProgramStarts::StaysUp(*first)) << c.name << ": " << first->readAllStandardError().toStdString();
        EXPECT_EQ(QDir(starts.Folder()).entryList({"*.lock"}, QDir::Files).size(), 1) << c.name << ": the program holds its instance name";

        // The probe takes name and message from the start list by tool name. It is refused only if
        // the real program holds that very name, so this also ties the program to its list entry.
        auto second = starts.Start(QStringLiteral(INSTANCE_PROBE), {"--tool", QString::fromLatin1(c.tool)}, c.locale);
        const QString out = ProbeStarts::WaitUntilUpOrGone(*second);
        ASSERT_TRUE(second->waitForFinished(10000)) << c.name;
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(second->exitCode(), 0) << c.name;
        // Equality and not containment: for Isoliner the whole output has to be MESSAGE
        // Isoliner|既に起動しています, once the newline is trimmed, with the tool's name as caption.
        EXPECT_EQ(out.trimmed().toStdString(), std::string("MESSAGE ") + c.tool + "|" + c.message) << c.name;
        EXPECT_EQ(first->state(), QProcess::Running) << c.name;
        first->kill();
        // Waits for the program to be gone before the runtime folder is removed at the end of the
        // case.
        first->waitForFinished(10000);
    }
}

TEST(ToolProgramStart, UnguardedToolRunsTwiceWithoutTakingAnyName)
{
    ToolProgramStarts starts;
    auto first = starts.StartTool(QStringLiteral("Datumhop"));
    auto second = starts.StartTool(QStringLiteral("Datumhop"));
    EXPECT_TRUE(ToolProgramStarts::StaysUp(*first));
    EXPECT_TRUE(ToolProgramStarts::StaysUp(*second));
    // A refused start would stay up as well, behind its message: no lock
    // file shows that neither took a guard.
    EXPECT_TRUE(QDir(starts.Folder()).entryList({"*.lock"}, QDir::Files).isEmpty());
    first->kill();
    second->kill();
    first->waitForFinished(10000);
    second->waitForFinished(10000);
}

// In-process: what InitInstance does with the dialog and the guard.
class CountingApp : public toolcommon::CToolApp {
public:
    using CToolApp::CToolApp;
    int dialogs = 0;
    bool heldDuringDialog = false;

protected:
    std::unique_ptr<platform::TemplateDialog> CreateMainDialog() override
    {
        ++dialogs;
        // Both tables are static, so they outlive this call; the dialog is run after it returns.
        static const platform::DialogControl controls[] = {
            {IDOK, platform::ControlKind::DefPushButton, "OK", 10, 10, 50, 14},
        };
        static const platform::DialogTemplate dialog{100, "Main", 80, 40, nullptr, 0, controls};
        auto main = std::make_unique<platform::TemplateDialog>(dialog);
        // Fires once DoModal runs its event loop, notes whether the name is held at that moment
        // and closes the dialog, so InitInstance can return. With the dialog as context, the call
        // is dropped if the dialog dies first.
        QTimer::singleShot(0, main.get(), [this, d = main.get()] {
            heldDuringDialog = HoldsInstance();
            d->EndDialog(IDOK);
        });
        return main;
    }
};

TEST(CToolApp, RunsTheMainDialogOnceAndReturnsFalse)
{
    static const struct {
        const char* name;
        bool guarded;
        bool nameTaken;
        int dialogs;
        int messages;
    } cases[] = {
        {"unguarded", false, false, 1, 0},
        {"unguarded_ignores_taken_name", false, true, 1, 0},
        {"guarded_first", true, false, 1, 0},
        {"guarded_name_taken", true, true, 0, 1},
    };
    for (const auto& c : cases) {
        platform::testing::ScriptedMessageBoxes boxes;
        const QString name = QStringLiteral("InProcess_%1_Instance").arg(QCoreApplication::applicationPid());
        std::unique_ptr<platform::SingleInstance> other;
        if (c.nameTaken) {
            // Uses the default folder, as InitInstance does, so that both compete for the same
            // lock.
            other = std::make_unique<platform::SingleInstance>(name);
            ASSERT_TRUE(other->TryAcquire()) << c.name;
        }
        std::optional<toolcommon::ToolInstanceGuard> guard;
        if (c.guarded)
            guard = toolcommon::ToolInstanceGuard{name, QString::fromUtf8(kMessage)};
        CountingApp app(QStringLiteral("Probe"), guard);
        // FALSE comes back from a refused start as well as from a finished dialog, so the counts
        // below have to tell them apart.
        EXPECT_EQ(app.InitInstance(), FALSE) << c.name;
        EXPECT_EQ(app.dialogs, c.dialogs) << c.name;
        // True for guarded_first alone: without a guard no name is taken, and a refused start
        // opens no dialog to note it.
        EXPECT_EQ(app.heldDuringDialog, c.guarded && !c.nameTaken) << c.name;
        EXPECT_EQ(boxes.Texts().size(), c.messages) << c.name;
        if (c.messages) {
            EXPECT_EQ(boxes.Texts().front(), QString::fromUtf8(kMessage)) << c.name;
        }
        EXPECT_EQ(app.ExitInstance(), 0) << c.name;
        EXPECT_FALSE(app.HoldsInstance()) << c.name << ": the guard is given up at exit";
    }
}

} // namespace
