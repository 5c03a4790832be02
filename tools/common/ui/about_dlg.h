#pragma once
// The About box of a tool: the program icon, one line with the program's
// name and version, and an OK button.

#include "platform/desktop/template_dialog.h"

#include <QIcon>
#include <QString>

namespace toolcommon {

struct ToolAboutInfo {
    QString menuText;    // the About item ("Reprojector のﾊﾞｰｼﾞｮﾝ情報(&A)..."); empty: none
    QString caption;     // "Reprojector のバージョン情報"
    QString versionLine; // "Reprojector Version 1.1"
};

class CAboutDlg : public platform::TemplateDialog {
public:
    CAboutDlg(const ToolAboutInfo& about, const QIcon& icon, QWidget* parent = nullptr);

    static constexpr int kVersionTextId = 1000;

private:
    struct Layout;
    CAboutDlg(const Layout& layout, const QIcon& icon, QWidget* parent);
};

} // namespace toolcommon
