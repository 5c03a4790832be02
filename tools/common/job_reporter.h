#pragma once
// What a job's worker thread may do outside itself: set the texts and bar
// positions of its progress dialog by control id, ask the user through a
// message box (the worker waits for the answer), and read or write the run
// state that the dialog's cancel button also writes. A worker never touches
// a widget itself; the dialog's implementation carries each call over to the
// dialog's thread. Tests give jobs a reporter of their own.

#include "platform/system/win_types.h"

#include <QString>

#include <atomic>

namespace toolcommon {

// Values of the run state.
inline constexpr int kRunStateRunning = 1;   // running, or finished normally
inline constexpr int kRunStateCancel = -1;   // the user asked to stop
inline constexpr int kRunStateFailed = 0;

class JobReporter {
public:
    virtual ~JobReporter() = default;

    virtual void SetText(int controlId, const QString& text) = 0;
    // `position` 0 to 100.
    virtual void SetPos(int controlId, int position) = 0;
    // Shows a message box and returns the button pressed (IDOK, IDYES, ...).
    virtual int Message(const QString& text, const QString& caption, UINT type) = 0;

    virtual std::atomic<int>& RunState() = 0;
    bool CancelRequested() { return RunState().load() == kRunStateCancel; }
};

// The bar position of `done` out of `total`: done / total x 100, truncated;
// 0 when there is nothing to do.
inline int ProgressPercent(double done, double total)
{
    return total > 0 ? static_cast<int>(done / total * 100.0) : 0;
}

} // namespace toolcommon
