#pragma once
// Pieces the libFuzzer targets share: a private work folder, the input
// written as a file, message boxes answered instead of shown.

#include "platform/desktop/message_box.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace platform::testing {

// A folder made on first use under /tmp, named after `prefix`, and removed at
// exit; empty when it cannot be made. One per process: the first prefix
// wins. Kept on the heap so that it outlives the exit handler that removes it.
inline const std::string& FuzzFolder(const char* prefix)
{
    static const std::string* folder = [prefix] {
        std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
        const char* made = mkdtemp(name.data());
        auto* path = new std::string(made ? made : "");
        if (!path->empty())
            std::atexit([] { std::filesystem::remove_all(*folder); });
        return path;
    }();
    return *folder;
}

// Replaces the file at `path` with the bytes.
inline void WriteFuzzFile(const std::string& path, const void* data, std::size_t size)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Every box the code under test shows is answered with OK at once.
inline void AnswerEveryMessageBox()
{
    platform::SetMessageBoxHook([](const platform::MessageBoxCall&) { return IDOK; });
}

} // namespace platform::testing
