/*
 * Answers the folder picker from a hook, once by choosing a subfolder and once by cancelling, and
 * checks the result, the returned path and how the picker opened. The hook is registered before
 * SelectFolder, since that call does not return until the picker has been answered.
 */
#include "tools/common/ui/browse_for_folder.h"

#include "platform/testing/folder_picker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace {

using platform::testing::WhenPickerOpens;

TEST(CBrowseForFolder, ReturnsTheChosenFolderOrNothing)
{
    QTemporaryDir tmp;
    const QString start = QDir(tmp.path()).absolutePath();
    QDir(start).mkdir(QStringLiteral("target"));
    const QString target = start + QStringLiteral("/target");

    static const struct {
        const char* name;
        bool choose;
    } cases[] = {
        {"chosen", true},
        {"cancelled_clears_previous_text", false},
    };
    for (const auto& c : cases) {
        toolcommon::CBrowseForFolder picker;
        picker.title = "変換元フォルターの選択";
        picker.initialFolder = start.toStdString();
        QString title, folder;
        WhenPickerOpens(
            [&](QFileDialog* dialog) {
                if (c.choose) {
                    dialog->setDirectory(target);
                    dialog->selectFile(target);
                    // QFileDialog makes accept() protected, so the call goes through QDialog,
                    // where it is public.
                    static_cast<QDialog*>(dialog)->accept();
                } else {
                    dialog->reject();
                }
            },
            &title, &folder);
        // Non-empty beforehand, so that the cancelled case tells a cleared path from an untouched
        // one.
        std::string path = "previous";
        const bool chosen = picker.SelectFolder(path);
        EXPECT_EQ(chosen, c.choose) << c.name;
        EXPECT_EQ(path, c.choose ? target.toStdString() : std::string()) << c.name;
        EXPECT_EQ(title, QStringLiteral("変換元フォルターの選択")) << c.name;
        EXPECT_EQ(folder, start) << c.name << ": opens on the initial folder";
    }
}

} // namespace
