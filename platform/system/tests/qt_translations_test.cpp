/*
 * Puts Qt's Japanese catalogue into the running application, then reads button texts from two of
 * Qt's own dialogs to see that they changed. The translator is found as a child of qApp, both to
 * count it and to remove it at the end.
 */
#include "platform/system/qt_translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

TEST(QtTranslations, QtsOwnDialogsSpeakJapanese)
{
    ASSERT_TRUE(platform::InstallQtTranslations()) << "the system's qtbase_ja catalogue (qt6-translations-l10n) is missing";
    EXPECT_TRUE(platform::InstallQtTranslations());
    EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 1) << "installed once";

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    EXPECT_NE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Yes"));

    QFileDialog saveAs;
    // Qt's own dialog is built from child widgets, which findChild needs below.
    saveAs.setOption(QFileDialog::DontUseNativeDialog);
    saveAs.setAcceptMode(QFileDialog::AcceptSave);
    const auto* box = saveAs.findChild<QDialogButtonBox*>();
    ASSERT_NE(box, nullptr);
    for (QAbstractButton* button : box->buttons()) {
        // The ampersand marks a shortcut letter and could split a word the search looks for.
        const QString text = button->text().remove('&');
        EXPECT_FALSE(text.contains(QStringLiteral("Save")) || text.contains(QStringLiteral("Cancel")))
            << text.toStdString();
    }

    // The application outlives this test, so a translator left on it would still act in later
    // tests.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

} // namespace
