/*
 * Builds the About box from a template filled in at run time with the tool's own texts. The public
 * constructor makes a Layout that holds the texts as UTF-8 and passes it to the private one, which
 * builds the dialog and then swaps the placeholder control for a label with the icon.
 */
#include "tools/common/ui/about_dlg.h"

#include <QLabel>

#include <array>

namespace toolcommon {

namespace {
constexpr int kIconPlaceId = 1001;
}

// The template's texts must outlive the building of the dialog.
struct CAboutDlg::Layout {
    // The order of these members matters: they are initialised as declared, and controls and
    // dialog take pointers into the two byte arrays.
    QByteArray caption;
    QByteArray versionLine;
    std::array<platform::DialogControl, 3> controls;
    platform::DialogTemplate dialog;

    explicit Layout(const ToolAboutInfo& about)
        : caption(about.caption.toUtf8()),
          versionLine(about.versionLine.toUtf8()),
          controls{{
              {kIconPlaceId, platform::ControlKind::Custom, "", 11, 17, 20, 20},
              {kVersionTextId, platform::ControlKind::Static, versionLine.constData(), 40, 10, 119, 8},
              {IDOK, platform::ControlKind::DefPushButton, "OK", 178, 7, 50, 14, platform::style::Group},
          }},
          dialog{135, caption.constData(), 235, 55, nullptr, 0, controls}
    {
    }
};

CAboutDlg::CAboutDlg(const ToolAboutInfo& about, const QIcon& icon, QWidget* parent)
    : CAboutDlg(Layout(about), icon, parent)
{
}

CAboutDlg::CAboutDlg(const Layout& layout, const QIcon& icon, QWidget* parent)
    : platform::TemplateDialog(layout.dialog, parent)
{
    auto* picture = new QLabel;
    // A null icon leaves the label blank.
    if (!icon.isNull())
        picture->setPixmap(icon.pixmap(32, 32));
    ReplaceDlgItem(kIconPlaceId, picture);
    setWindowIcon(icon);
}

} // namespace toolcommon
