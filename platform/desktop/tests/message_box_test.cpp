#include "platform/desktop/message_box.h"
#include "platform/testing/test_hooks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace platform;
using platform::testing::ScriptedMessageBoxes;

TEST(MessageBox, DefaultAnswerIsTheDefaultButtonOfTheSet)
{
    static const struct {
        const char* name;
        UINT type;
        int answer;
    } cases[] = {
        {"ok", MB_OK, IDOK},
        {"ok_cancel", MB_OKCANCEL | MB_ICONQUESTION, IDOK},
        {"ok_cancel_second", MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {"yes_no", MB_YESNO, IDYES},
        {"yes_no_second", MB_YESNO | MB_DEFBUTTON2 | MB_ICONEXCLAMATION, IDNO},
        {"yes_no_cancel_third", MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {"abort_retry_ignore_second", MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {"retry_cancel", MB_RETRYCANCEL, IDRETRY},
        {"third_of_two_is_first", MB_OKCANCEL | MB_DEFBUTTON3, IDOK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultMessageBoxAnswer(c.type), c.answer) << c.name;
}

TEST(MessageBox, ScriptAnswersInOrderAndRecordsEachCall)
{
    ScriptedMessageBoxes boxes{IDNO, IDCANCEL};
    EXPECT_EQ(MessageBox("「a.shp」がありません。", "Error Message", MB_YESNO), IDNO);
    EXPECT_EQ(AfxMessageBox("上書しますか。", MB_OKCANCEL), IDCANCEL);
    // Out of answers: the default button, as Enter would.
    EXPECT_EQ(AfxMessageBox("作成が完了しました", MB_YESNO | MB_DEFBUTTON2), IDNO);

    const auto calls = boxes.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].text, "「a.shp」がありません。");
    EXPECT_EQ(calls[0].caption, "Error Message");
    EXPECT_EQ(calls[0].type, MB_YESNO);
    // No caption: the application title.
    EXPECT_EQ(calls[1].caption, QGuiApplication::applicationDisplayName());
    EXPECT_TRUE(platform::testing::UnexpectedMessageBoxes().empty());
}

TEST(MessageBox, BoxesFromWorkerThreadsReachTheScript)
{
    ScriptedMessageBoxes boxes{IDYES};
    int answer = 0;
    std::thread worker([&] { answer = MessageBox("%s, continue to convert?\n", "Error Message", MB_YESNO); });
    worker.join();
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(boxes.Texts(), QStringList{"%s, continue to convert?\n"});
}

TEST(MessageBox, UnscriptedBoxesAnswerByDefaultAndAreKept)
{
    EXPECT_EQ(AfxMessageBox("Can't Open Port!", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    const auto unexpected = platform::testing::UnexpectedMessageBoxes();
    ASSERT_EQ(unexpected.size(), 1u);
    EXPECT_EQ(unexpected[0].text, "Can't Open Port!");
}

// The real box, driven by a timer that finds it and acts on it.
class ShownMessageBox : public ::testing::Test {
protected:
    void SetUp() override { saved_ = SetMessageBoxHook({}); }
    void TearDown() override { SetMessageBoxHook(saved_); }

    static QMessageBox* OpenBox()
    {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible())
                return box;
        return nullptr;
    }
    // Acts on the box as soon as it shows.
    static void WhenShown(std::function<void(QMessageBox*)> act)
    {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, act] {
            if (QMessageBox* box = OpenBox()) {
                timer->stop();
                timer->deleteLater();
                act(box);
            }
        });
        timer->start(10);
    }

    MessageBoxHook saved_;
};

TEST_F(ShownMessageBox, KeysAndButtonsGiveTheirAnswers)
{
    static const struct {
        const char* name;
        UINT type;
        int key;            // 0: click the button labelled `button`
        const char* button;
        int answer;
    } cases[] = {
        {"enter_presses_default", MB_YESNOCANCEL | MB_DEFBUTTON2, Qt::Key_Return, nullptr, IDNO},
        {"escape_cancels", MB_YESNOCANCEL, Qt::Key_Escape, nullptr, IDCANCEL},
        {"escape_on_yes_no_is_no", MB_YESNO, Qt::Key_Escape, nullptr, IDNO},
        {"escape_on_ok_is_ok", MB_OK, Qt::Key_Escape, nullptr, IDOK},
        {"click_yes", MB_YESNO | MB_DEFBUTTON2, 0, "はい(&Y)", IDYES},
        {"click_retry", MB_RETRYCANCEL | MB_DEFBUTTON2, 0, "再試行(&R)", IDRETRY},
    };
    for (const auto& c : cases) {
        WhenShown([&c](QMessageBox* box) {
            if (c.key) {
                QTest::keyClick(box, static_cast<Qt::Key>(c.key));
                return;
            }
            for (QAbstractButton* button : box->buttons())
                if (button->text() == QString::fromUtf8(c.button))
                    button->click();
        });
        EXPECT_EQ(MessageBox("本文", "見出し", c.type), c.answer) << c.name;
    }
}

TEST_F(ShownMessageBox, ShowsTheTextAsPlainTextWithItsIconAndCaption)
{
    QString text;
    QString title;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::RichText;
    WhenShown([&](QMessageBox* box) {
        text = box->text();
        title = box->windowTitle();
        icon = box->icon();
        format = box->textFormat();
        box->buttons().front()->click();
    });
    MessageBox("保存マップ名が設定されません。\r\n名前付けで<b>保存</b>ください。", "cancelled", MB_OK | MB_ICONEXCLAMATION);
    EXPECT_EQ(text, "保存マップ名が設定されません。\n名前付けで<b>保存</b>ください。");
    EXPECT_EQ(title, "cancelled");
    EXPECT_EQ(icon, QMessageBox::Warning);
    EXPECT_EQ(format, Qt::PlainText);
}

TEST_F(ShownMessageBox, IsWideEnoughForItsWholeCaption)
{
    static const struct {
        const char* name;
        const char* text;
        const char* caption;
    } cases[] = {
        {"short_text_long_caption", "OK", "変換処理結果のメッセージ"},
        {"long_caption_of_latin", "x", "Reprojector conversion result message"},
    };
    for (const auto& c : cases) {
        int width = 0;
        int needed = 0;
        WhenShown([&](QMessageBox* box) {
            width = box->width();
            QFont bold = box->font();
            bold.setBold(true);
            needed = QFontMetrics(bold).horizontalAdvance(box->windowTitle());
            box->buttons().front()->click();
        });
        MessageBox(c.text, c.caption, MB_OK);
        EXPECT_GT(width, needed + 100) << c.name;
    }
}

TEST_F(ShownMessageBox, AWorkerWaitsWhileTheInterfaceThreadShowsTheBox)
{
    WhenShown([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    std::atomic<int> answer{0};
    std::thread worker([&] { answer = MessageBox("変換中", "", MB_OKCANCEL | MB_DEFBUTTON2); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer != 0; }, 5000));
    worker.join();
    EXPECT_EQ(answer, IDCANCEL);
}

} // namespace
