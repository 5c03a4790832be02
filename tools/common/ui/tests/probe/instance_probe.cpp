// A guarded tool for the two-process start tests: its main dialog prints
// "READY" once it is up and closes on a "quit" line (or the end) of its
// input; message boxes are printed instead of shown.
//
//   toolcommon_instance_probe <instance name> <second-start message>
//   toolcommon_instance_probe --tool <tool name>   (that tool's start rule)

#include "platform/desktop/message_box.h"
#include "tools/common/ui/tool_app.h"

#include <QSocketNotifier>

#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

const platform::DialogControl kControls[] = {
    {IDOK, platform::ControlKind::DefPushButton, "OK", 10, 10, 50, 14},
};
const platform::DialogTemplate kTemplate{100, "Probe", 80, 40, nullptr, 0, kControls};

class ProbeDialog : public platform::TemplateDialog {
public:
    ProbeDialog() : platform::TemplateDialog(kTemplate) {}

protected:
    bool OnInitDialog() override
    {
        auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(input, &QSocketNotifier::activated, this, [this, input] {
            char line[64];
            const ssize_t n = ::read(STDIN_FILENO, line, sizeof line);
            if (n <= 0 || QByteArray(line, static_cast<int>(n)).contains("quit")) {
                input->setEnabled(false);
                EndDialog(IDOK);
            }
        });
        std::printf("READY\n");
        std::fflush(stdout);
        return true;
    }
};

class ProbeApp : public toolcommon::CToolApp {
public:
    ProbeApp(const char* name, const char* message)
        : CToolApp(QStringLiteral("Probe"), toolcommon::ToolInstanceGuard{QString::fromUtf8(name), QString::fromUtf8(message)})
    {
    }

protected:
    std::unique_ptr<platform::TemplateDialog> CreateMainDialog() override { return std::make_unique<ProbeDialog>(); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    platform::SetMessageBoxHook([](const platform::MessageBoxCall& call) {
        std::printf("MESSAGE %s|%s\n", call.caption.toUtf8().constData(), call.text.toUtf8().constData());
        std::fflush(stdout);
        return IDOK;
    });
    if (std::string_view(argv[1]) == "--tool") {
        toolcommon::CToolApp app(argv[2], [] { return std::make_unique<ProbeDialog>(); });
        return toolcommon::RunToolApp(argc, argv, app);
    }
    ProbeApp app(argv[1], argv[2]);
    return toolcommon::RunToolApp(argc, argv, app);
}
