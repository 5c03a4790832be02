#pragma once
// A reporter for the fuzz targets of Pointforge's converters: every
// question is answered Yes, nothing is shown.

#include "platform/desktop/message_box.h"
#include "tools/common/job_reporter.h"

#include <filesystem>
#include <string>
#include <unistd.h>

namespace pointforge::fuzzing {

class QuietReporter : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    int Message(const QString&, const QString&, UINT type) override
    {
        return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

// A private folder for the target's files, made once.
inline const std::filesystem::path& FuzzFolder(const char* name)
{
    static const std::filesystem::path folder = [name] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "_XXXXXX")).string();
        return std::filesystem::path(mkdtemp(pattern.data()) ? pattern : std::string("."));
    }();
    return folder;
}

} // namespace pointforge::fuzzing
