#pragma once
// The waits of the receiver's work threads: their pass (one second, shorter
// in tests), broken off as soon as the thread is told to stop, and the
// user-interface thread's wait for such a thread, which keeps dispatching
// events so that a drawing request the thread has sent can finish.

#include <atomic>
#include <chrono>
#include <thread>

namespace gpscom {

std::chrono::milliseconds PassInterval();
// Tests shorten the pass; zero or less restores one second.
void SetPassInterval(std::chrono::milliseconds interval);

// How long a receiver may stay silent before the position counts as old:
// five passes (five seconds).
std::chrono::milliseconds SilenceLimit();

// Sleeps `duration` or until `running` turns false.
void SleepWhile(const std::atomic<bool>& running, std::chrono::milliseconds duration);

// Joins the thread once `finished` is set, dispatching the user-interface
// thread's events meanwhile. A thread not started returns at once.
void JoinDispatching(std::thread& thread, const std::atomic<bool>& finished);

} // namespace gpscom
