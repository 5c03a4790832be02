#pragma once
// Tables and modal runs for the classification dialog tests.

#include "platform/desktop/template_dialog.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <shapefil.h>

#include <functional>
#include <string>
#include <vector>

namespace classifytest {

// "t.dbf" with a text field "s" ("v<n>") and an integer field "n"; the path
// of the Shape file it belongs to.
inline std::string MakeTable(const QTemporaryDir& dir, const std::vector<int>& values)
{
    const std::string base = dir.filePath("t").toStdString();
    DBFHandle dbf = DBFCreate((base + ".dbf").c_str());
    EXPECT_NE(dbf, nullptr);
    DBFAddField(dbf, "s", FTString, 10, 0);
    DBFAddField(dbf, "n", FTInteger, 6, 0);
    for (std::size_t i = 0; i < values.size(); ++i) {
        DBFWriteStringAttribute(dbf, static_cast<int>(i), 0, ("v" + std::to_string(values[i])).c_str());
        DBFWriteIntegerAttribute(dbf, static_cast<int>(i), 1, values[i]);
    }
    DBFClose(dbf);
    return base + ".shp";
}

inline std::vector<int> Sequence(int n)
{
    std::vector<int> values;
    for (int i = 0; i < n; ++i)
        values.push_back(100 + i);
    return values;
}

// Runs the dialog and `act` inside it; the answer of DoModal (Escape ends
// it when `act` did not).
inline int RunDialog(platform::TemplateDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, &dialog, [&dialog, act] {
        act();
        if (dialog.isVisible())
            QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    return dialog.DoModal();
}

inline void Choose(QComboBox* combo, int index)
{
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

} // namespace classifytest
