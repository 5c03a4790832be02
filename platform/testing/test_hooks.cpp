/*
 * Swaps the message box and shell-open hooks for recorders, and runs work under a lowered file
 * size limit. InstallTestHooks sets the process-wide recorders, which fill two lists guarded by
 * recordMutex. A ScriptedMessageBoxes lays its own hook over the one in place and puts that one
 * back on destruction, so nested scripts must end in reverse order of creation. Boxes it catches
 * go to its own state, not to the unexpected list.
 */
#include "platform/testing/test_hooks.h"

#include "platform/system/process.h"

#include <deque>
#include <mutex>
#include <csignal>
#include <sys/resource.h>

namespace platform::testing {
namespace {

std::mutex recordMutex;
std::vector<MessageBoxCall> unexpectedBoxes;
QStringList shellOpenRequests;

} // namespace

struct ScriptedMessageBoxes::State {
    std::mutex mutex;
    std::deque<int> answers;
    std::vector<MessageBoxCall> calls;
};

ScriptedMessageBoxes::ScriptedMessageBoxes(std::initializer_list<int> answers)
    : state_(std::make_shared<State>())
{
    state_->answers.assign(answers.begin(), answers.end());
    // The hook shares ownership of the state and does not hold `this`, so the state lives as long
    // as any copy of the hook.
    previous_ = SetMessageBoxHook([state = state_](const MessageBoxCall& call) {
        std::lock_guard lock(state->mutex);
        state->calls.push_back(call);
        if (state->answers.empty())
            return DefaultMessageBoxAnswer(call.type);
        const int answer = state->answers.front();
        state->answers.pop_front();
        return answer;
    });
}

ScriptedMessageBoxes::~ScriptedMessageBoxes()
{
    SetMessageBoxHook(previous_);
}

std::vector<MessageBoxCall> ScriptedMessageBoxes::Calls() const
{
    std::lock_guard lock(state_->mutex);
    return state_->calls;
}

QStringList ScriptedMessageBoxes::Texts() const
{
    QStringList texts;
    for (const MessageBoxCall& call : Calls())
        texts << call.text;
    return texts;
}

std::vector<MessageBoxCall> UnexpectedMessageBoxes()
{
    std::lock_guard lock(recordMutex);
    return unexpectedBoxes;
}

QStringList ShellOpenRequests()
{
    std::lock_guard lock(recordMutex);
    return shellOpenRequests;
}

void InstallTestHooks()
{
    SetMessageBoxHook([](const MessageBoxCall& call) {
        std::lock_guard lock(recordMutex);
        unexpectedBoxes.push_back(call);
        return DefaultMessageBoxAnswer(call.type);
    });
    SetShellOpenHook([](const QString& target) {
        std::lock_guard lock(recordMutex);
        shellOpenRequests << target;
        return true;
    });
}

void ClearTestRecords()
{
    std::lock_guard lock(recordMutex);
    unexpectedBoxes.clear();
    shellOpenRequests.clear();
}

bool WithFileSizeLimit(std::uint64_t bytes, const std::function<void()>& work)
{
    struct rlimit saved {};
    if (::getrlimit(RLIMIT_FSIZE, &saved) != 0)
        return false;
    // SIGXFSZ ends the process by default; ignoring it first makes an oversized write fail with
    // EFBIG instead.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous {};
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = saved;
    // Lowering just the soft limit lets an unprivileged process raise it again afterwards.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    if (limited) {
        work();
        ::setrlimit(RLIMIT_FSIZE, &saved);
    }
    ::sigaction(SIGXFSZ, &previous, nullptr);
    return limited;
}

} // namespace platform::testing
