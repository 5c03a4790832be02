/*
 * Checks how a ToolDialog offers its About box, through the menu action and through system command
 * ids. Opening the box blocks until it is closed, so CloseAboutWhenShown is armed first; from
 * inside the box's own event loop it records the caption and version line and presses OK.
 */
#include "tools/common/ui/tool_dialog.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

const platform::DialogControl kControls[] = {
    {IDOK, platform::ControlKind::DefPushButton, "OK", 10, 10, 50, 14},
};
const platform::DialogTemplate kTemplate{102, "Reprojector", 200, 100, nullptr, 0, kControls};

const toolcommon::ToolAboutInfo kAbout{
    QStringLiteral("Reprojector のﾊﾞｰｼﾞｮﾝ情報(&A)..."),
    QStringLiteral("Reprojector のバージョン情報"),
    QStringLiteral("Reprojector Version 1.1"),
};

QIcon TestIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

// Makes OnInitDialog callable from the tests, which set the dialog up without running its modal
// loop.
class MainDialog : public toolcommon::ToolDialog {
public:
    using ToolDialog::ToolDialog;
    using ToolDialog::OnInitDialog;
};

// What an About box showed when it came up; it is closed at once.
struct AboutSeen {
    bool shown = false;
    QString caption;
    QString line;
};

void CloseAboutWhenShown(AboutSeen* seen)
{
    // Fires inside the About box's modal loop and arms itself again until that box is the active
    // modal widget, so `seen` has to live until then.
    QTimer::singleShot(0, [seen] {
        auto* about = dynamic_cast<toolcommon::CAboutDlg*>(QApplication::activeModalWidget());
        if (!about) {
            CloseAboutWhenShown(seen);
            return;
        }
        seen->shown = true;
        seen->caption = about->windowTitle();
        seen->line = about->GetDlgItemText(toolcommon::CAboutDlg::kVersionTextId);
        about->Button(IDOK)->click();
    });
}

TEST(ToolDialog, AboutItemOpensTheAboutBox)
{
    MainDialog dialog(kTemplate, TestIcon(), kAbout);
    dialog.OnInitDialog();
    ASSERT_NE(dialog.AboutAction(), nullptr);
    EXPECT_EQ(dialog.AboutAction()->text(), kAbout.menuText);
    EXPECT_TRUE(dialog.actions().contains(dialog.AboutAction()));
    EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_FALSE(dialog.windowIcon().isNull());

    AboutSeen seen;
    CloseAboutWhenShown(&seen);
    dialog.AboutAction()->trigger();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.caption, kAbout.caption);
    EXPECT_EQ(seen.line, kAbout.versionLine);
}

TEST(ToolDialog, OnlyTheAboutRangeOfCommandsOpensIt)
{
    MainDialog dialog(kTemplate, TestIcon(), kAbout);
    dialog.OnInitDialog();
    // The low four bits of an id are ignored: 16 and 31 both mask to 16 and open the box, while 15
    // masks to 0.
    static const struct {
        const char* name;
        int id;
        bool opens;
    } cases[] = {
        {"about", 16, true},
        {"about_range_end", 31, true},
        {"below_range", 15, false},
        {"close", 0xF060, false},
        {"minimise", 0xF020, false},
    };
    for (const auto& c : cases) {
        AboutSeen seen;
        // Armed just where a box will open; otherwise it would go on polling past the end of
        // `seen`.
        if (c.opens)
            CloseAboutWhenShown(&seen);
        EXPECT_EQ(dialog.OnSysCommand(c.id), c.opens) << c.name;
        EXPECT_EQ(seen.shown, c.opens) << c.name;
    }
}

TEST(ToolDialog, NoAboutTextNoAboutItem)
{
    MainDialog dialog(kTemplate, QIcon(), toolcommon::ToolAboutInfo{});
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.AboutAction(), nullptr);
    // The separator is left out together with the item.
    EXPECT_TRUE(dialog.actions().isEmpty());
}

} // namespace
