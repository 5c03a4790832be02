/*
 * Keeps the length of a work thread's pass in one atomic value, from which the silence limit is
 * also derived, and provides the two waits built around a thread's flags.
 */
#include "viewer/gps/receiver/gps_com_wait.h"

#include <QEventLoop>
#include <QTimer>

namespace gpscom {

namespace {
std::atomic<long long> passMilliseconds {1000};
}

std::chrono::milliseconds PassInterval()
{
    return std::chrono::milliseconds(passMilliseconds.load());
}

std::chrono::milliseconds SilenceLimit()
{
    return PassInterval() * 5;
}

void SetPassInterval(std::chrono::milliseconds interval)
{
    passMilliseconds = interval.count() > 0 ? interval.count() : 1000;
}

void SleepWhile(const std::atomic<bool>& running, std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    // Sleeping in slices of at most 10 ms lets a cleared flag end the wait early.
    while (running && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(10), end - std::chrono::steady_clock::now()));
}

void JoinDispatching(std::thread& thread, const std::atomic<bool>& finished)
{
    if (!thread.joinable())
        return;
    while (!finished) {
        QEventLoop loop;
        // Events run for about 5 ms before the flag is looked at again.
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    thread.join();
}

} // namespace gpscom
