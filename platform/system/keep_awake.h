#pragma once
// Keeps the machine and the display awake while a long job runs, by asking
// the desktop session over D-Bus: an inhibitor lock of login1 ("sleep:idle",
// system bus) and the screensaver's inhibit (session bus). Whatever answers
// is held until Release or destruction. Where neither bus answers (no
// session, as on a build server) nothing is held and Acquire says so; the
// job then simply runs without it. No input is ever simulated.

#include <QString>

#include <memory>

namespace platform {

class KeepAwake {
public:
    // `who` names the program, `why` is the reason the session may show.
    KeepAwake(QString who, QString why);
    // Uses the buses at the given addresses instead of the user's (tests).
    KeepAwake(QString who, QString why, QString systemBusAddress, QString sessionBusAddress);
    ~KeepAwake();
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    // Takes every inhibitor not yet held; true when at least one is held.
    bool Acquire();
    // Gives back whatever is held; harmless when nothing is.
    void Release();
    bool IsHeld() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace platform
