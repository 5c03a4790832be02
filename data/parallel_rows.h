#pragma once
// Table rows computed on all cores: PROJ's database export is slow per entry
// (the ESRI names alone take milliseconds each), and the build waits for it.
// Each worker has its own PROJ context, as contexts are not shared between
// threads; rows come back in input order, empty where an entry gives none.

#include <proj.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <thread>
#include <cstdio>
#include <vector>

template <typename MakeRow>
std::vector<std::string> ParallelRows(std::size_t count, MakeRow makeRow)
{
    std::vector<std::string> rows(count);
    std::atomic<std::size_t> next{0};
    auto work = [&](unsigned index) {
        PJ_CONTEXT* ctx = proj_context_create();
        proj_log_level(ctx, PJ_LOG_NONE);
        // PROJ shares one database handle, and its lock, among the contexts
        // that name the same path; "dir/././proj.db" gives a worker its own.
        if (const char* db = proj_context_get_database_path(ctx); db && index > 0) {
            std::string path = db;
            if (const auto slash = path.rfind('/'); slash != std::string::npos) {
                for (unsigned k = 0; k < index; ++k)
                    path.insert(slash, "/.");
                proj_context_set_database_path(ctx, path.c_str(), nullptr, nullptr);
            }
        }
        for (std::size_t i = next++; i < count; i = next++)
            rows[i] = makeRow(ctx, i);
        proj_context_destroy(ctx);
    };
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
    std::vector<std::thread> workers;
    for (unsigned t = 1; t < threads; ++t)
        workers.emplace_back(work, t);
    work(0);
    for (std::thread& worker : workers)
        worker.join();
    return rows;
}

// Writes the non-empty rows to `path`; the generator's exit code: 0 when at
// least one row was written and the file closed cleanly, else 1 with a
// message naming `program`.
inline int WriteRows(const char* path, const std::vector<std::string>& rows, const char* program)
{
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 1;
    }
    int written = 0;
    bool failed = false;
    for (const std::string& row : rows) {
        if (row.empty())
            continue;
        if (std::fputs(row.c_str(), out) < 0)
            failed = true;
        else
            ++written;
    }
    if (std::fclose(out) != 0 || failed || written == 0) {
        std::fprintf(stderr, "%s: could not write %s\n", program, path);
        return 1;
    }
    return 0;
}
