#pragma once
// Typing into a dialog's field as the user does: the field takes the focus,
// its text is selected and the keys replace it.

#include <QLineEdit>
#include <QString>
#include <QTest>

namespace platform::testing {

inline void TypeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace platform::testing
