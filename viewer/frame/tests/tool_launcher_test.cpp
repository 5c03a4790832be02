/*
 * Runs the tool commands against a temporary program folder in which short shell scripts take the
 * place of the real tools. Each script leaves a file named "ran-" plus the tool's name, and the
 * tests poll for it because a start does not wait for the program. Commands go through the main
 * frame or straight to the launcher functions, and a scripted message box records what the user
 * would be told. The program-folder override has to be set before a tool is looked up.
 */
#include "viewer/frame/tool_launcher.h"

#include "viewer/frame/main_frame.h"

#include "platform/system/folders.h"
#include "platform/system/profile.h"
#include "platform/testing/test_hooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ToolLauncherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_program.isValid());
        platform::SetProfileFolder(m_program.filePath("profile"));
        platform::SetProgramFolderOverride(m_program.path());
    }
    void TearDown() override { platform::SetProgramFolderOverride({}); }

    // A tool that writes its name and its argument count where the test looks.
    void MakeTool(const QString& name)
    {
        QDir(m_program.path()).mkpath("Tools");
        QFile script(m_program.filePath("Tools/" + name));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // For Measurer the script writes to ran-Measurer, and a start without arguments leaves
        // "Measurer 0" there.
        script.write(QString("#!/bin/sh\necho \"%1 $#\" > \"%2/ran-%1\"\n").arg(name, m_program.path()).toUtf8());
        script.close();
        // A newly written file is not executable, and without the owner's execute bit the start
        // would fail.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Empty while the file is absent, and also in the moment after the shell has created it but
    // before echo has written. Callers therefore wait for text, not for the file.
    QString Ran(const QString& name) const
    {
        QFile file(m_program.filePath("ran-" + name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
    }

    QTemporaryDir m_program;
};

TEST_F(ToolLauncherTest, EachCommandStartsItsOwnProgramWithoutArguments)
{
    for (const ToolCommand& tool : ToolCommands())
        MakeTool(tool.program);
    CMainFrame frame(nullptr, QSize(1200, 900));
    // The current folder must not matter: a work-file read changes it.
    const QString before = QDir::currentPath();
    QDir::setCurrent(QDir::tempPath());
    for (const ToolCommand& tool : ToolCommands()) {
        EXPECT_TRUE(frame.Commands().Execute(tool.id)) << tool.id;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Ran(tool.program).isEmpty(); }, 5000)) << tool.program;
        EXPECT_EQ(Ran(tool.program), QString("%1 0").arg(tool.program)) << tool.id;
        QFile::remove(m_program.filePath(QString("ran-") + tool.program));
    }
    QDir::setCurrent(before);

}

TEST_F(ToolLauncherTest, TableMatchesTheMenuIdsAndMissingToolsDoNothing)
{
    // The ids are written out again instead of being taken from ToolCommands, so a changed id in
    // the launcher's table fails here.
    static const struct {
        const char* name;
        UINT id;
        const char* program;
    } rows[] = {
        {"measurer", 62064, "Measurer"},     {"isoliner without menu", 62047, "Isoliner"},
        {"tablewright", 62139, "Tablewright"}, {"wavepack without menu", 62168, "Wavepack"},
        {"flatmapper not delivered", 62069, "Flatmapper"}, {"datumhop", 62137, "Datumhop"},
        {"pinprint not delivered", 62077, "Pinprint"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ToolProgramPath(row.id), m_program.path() + "/Tools/" + row.program) << row.name;
    EXPECT_TRUE(ToolProgramPath(62181).isEmpty());
    EXPECT_EQ(ToolCommands().size(), 20u);

    // No Tools folder at all.
    for (const ToolCommand& tool : ToolCommands())
        EXPECT_FALSE(RunToolCommand(tool.id)) << tool.program;
}

TEST_F(ToolLauncherTest, AToolThatIsNotDeliveredIsNamed)
{
    MakeTool("Measurer");
    CMainFrame frame(nullptr, QSize(1200, 900));
    platform::testing::ScriptedMessageBoxes boxes;
    // Execute reports that the command was handled, so it is true even when the tool is missing;
    // only the box tells of the failure.
    EXPECT_TRUE(frame.Commands().Execute(62077)); // TIFからGeoTIFへ変換
    EXPECT_EQ(boxes.Texts(), QStringList {"ツールのプログラム「Pinprint」が見つからないか、起動できません。"});
    EXPECT_TRUE(frame.Commands().Execute(62064));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Ran("Measurer").isEmpty(); }, 5000));
    EXPECT_EQ(boxes.Texts().size(), 1) << "a tool that starts says nothing";
}

} // namespace
