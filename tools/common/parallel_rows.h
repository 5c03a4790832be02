#pragma once
// Rows of a picture's work shared among a few threads (by default as many
// as the machine has, at most four; one under 64 rows), which take them in
// small chunks of eight. The row function must only write its own row;
// `done(rows finished)` runs on the caller's thread as rows finish, so
// progress can be shown from it.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace toolcommon {

inline int DefaultRowThreads()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

template <typename Row, typename Done>
void ForEachRow(int rows, Row row, Done done, int threads = DefaultRowThreads())
{
    if (threads <= 1 || rows < 64) {
        for (int r = 0; r < rows; ++r) {
            row(r);
            done(r + 1);
        }
        return;
    }
    constexpr int kChunk = 8;
    std::atomic<int> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
    auto work = [&] {
        for (;;) {
            const int first = next.fetch_add(kChunk);
            if (first >= rows)
                return;
            const int last = std::min(rows, first + kChunk);
            for (int r = first; r < last; ++r)
                row(r);
            {
                std::lock_guard lock(mutex);
                finished += last - first;
            }
            changed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back(work);
    for (int reported = 0; reported < rows;) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return finished != reported; });
        reported = finished;
        lock.unlock();
        done(reported);
    }
    for (auto& worker : workers)
        worker.join();
}

} // namespace toolcommon
