#pragma once
// What the shared test main puts between tests and the desktop: message
// boxes and the shell's "open" verb are answered and recorded instead of
// shown, for every test. A test that expects boxes scripts their answers with
// ScriptedMessageBoxes; boxes nobody scripted answer with their default button
// and are kept, per test, in UnexpectedMessageBoxes().

#include "platform/desktop/message_box.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace platform::testing {

// While alive, boxes take these answers in order (the default button once
// they run out) and are recorded here. Thread-safe.
class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes(std::initializer_list<int> answers = {});
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    std::vector<MessageBoxCall> Calls() const;
    QStringList Texts() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    MessageBoxHook previous_;
};

// Boxes shown in the running test without a script.
std::vector<MessageBoxCall> UnexpectedMessageBoxes();
// Paths and addresses given to ShellOpen in the running test.
QStringList ShellOpenRequests();

// Installed by the test main; cleared before every test.
void InstallTestHooks();
void ClearTestRecords();

// Runs `work` with the files this process writes limited to `bytes`, so that
// a write fails part way for every user, the superuser too (folder
// permissions would not stop it); a write past the limit fails instead of
// raising SIGXFSZ. False, with `work` not run, when the limit cannot be set.
bool WithFileSizeLimit(std::uint64_t bytes, const std::function<void()>& work);

} // namespace platform::testing
