// Runs one overlay operation on files for the speed comparison of
// scripts/bench.sh: overlay_bench intersect|erase|symdiff|union A B C, or
// overlay_bench dissolve S C.

#include "tools/geometry/overlay_engine.h"

#include <cstdio>
#include <cstring>

namespace {

// Lets the engine run unattended. Progress texts and bar positions are dropped, so drawing them
// adds nothing to the measured time.
class QuietReporter : public toolcommon::JobReporter {
public:
    void SetText(int, const QString&) override {}
    void SetPos(int, int) override {}
    // Messages go to standard error as UTF-8. The answer 1 equals IDOK, so a message box counts as
    // acknowledged without waiting for a user.
    int Message(const QString& text, const QString&, UINT) override
    {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return 1;
    }
    std::atomic<int>& RunState() override { return state_; }

private:
    std::atomic<int> state_{toolcommon::kRunStateRunning};
};

} // namespace

int main(int argc, char** argv)
{
    // Dissolve takes one source and a result, hence four arguments with the program name; the
    // other operations take two sources and need five.
    const bool dissolve = argc == 4 && !std::strcmp(argv[1], "dissolve");
    if (argc != 5 && !dissolve) {
        std::fprintf(stderr, "usage: %s intersect|erase|symdiff|union A B C, or %s dissolve S C\n", argv[0], argv[0]);
        return 2;
    }
    QuietReporter reporter;
    geometry::OverlayEngine engine(reporter);
    const char* op = argv[1];
    int result = 0;
    if (dissolve)
        result = engine.DissolveShapes(argv[2], argv[3]);
    else if (!std::strcmp(op, "intersect"))
        result = engine.IntersectShapes(argv[2], argv[3], argv[4]);
    else if (!std::strcmp(op, "erase"))
        result = engine.EraseShapes(argv[2], argv[3], argv[4]);
    else if (!std::strcmp(op, "symdiff"))
        result = engine.SymDifferenceShapes(argv[2], argv[3], argv[4]);
    else if (!std::strcmp(op, "union"))
        result = engine.UnionShapes(argv[2], argv[3], argv[4]);
    // The engine's result becomes an exit code the calling script can test: 0 for done, 1 for
    // another outcome, while 2 above means wrong usage.
    return result == geometry::kOverlayDone ? 0 : 1;
}
