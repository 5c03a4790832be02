#include "platform/desktop/message_box.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <mutex>
#include <vector>

namespace platform {
namespace {

constexpr int kTitleBarRoom = 160;

std::mutex hookMutex;
MessageBoxHook currentHook;

struct ButtonSpec {
    int id;
    const char* text;
    QMessageBox::ButtonRole role;
};

// Buttons of each set in the order they stand in the box.
std::vector<ButtonSpec> ButtonsOf(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return {{IDOK, "OK", QMessageBox::AcceptRole}, {IDCANCEL, "キャンセル", QMessageBox::RejectRole}};
    case MB_ABORTRETRYIGNORE:
        return {{IDABORT, "中止(&A)", QMessageBox::RejectRole},
                {IDRETRY, "再試行(&R)", QMessageBox::AcceptRole},
                {IDIGNORE, "無視(&I)", QMessageBox::AcceptRole}};
    case MB_YESNOCANCEL:
        return {{IDYES, "はい(&Y)", QMessageBox::YesRole},
                {IDNO, "いいえ(&N)", QMessageBox::NoRole},
                {IDCANCEL, "キャンセル", QMessageBox::RejectRole}};
    case MB_YESNO:
        return {{IDYES, "はい(&Y)", QMessageBox::YesRole}, {IDNO, "いいえ(&N)", QMessageBox::NoRole}};
    case MB_RETRYCANCEL:
        return {{IDRETRY, "再試行(&R)", QMessageBox::AcceptRole}, {IDCANCEL, "キャンセル", QMessageBox::RejectRole}};
    default:
        return {{IDOK, "OK", QMessageBox::AcceptRole}};
    }
}

// Escape answers Cancel where there is one; Yes/No has none, so No;
// Abort/Retry/Ignore has none either (the Windows box cannot be dismissed,
// and callers test only its three answers), so Abort, the nearest safe one.
int EscapeAnswer(UINT type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OK:
        return IDOK;
    case MB_YESNO:
        return IDNO;
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    default:
        return IDCANCEL;
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
        return QMessageBox::Warning;
    case MB_ICONASTERISK:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// A box sizes itself to its text and buttons only, and the window title
// is then elided ("変換…ージ"); keep it at least as wide as its caption,
// with room for the title bar's icon and buttons.
void FitCaption(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const int width = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int ShowBox(const MessageBoxCall& call, QWidget* owner)
{
    QMessageBox box(owner);
    box.setWindowTitle(call.caption);
    box.setTextFormat(Qt::PlainText); // texts carry file names, never markup
    box.setText(QString(call.text).replace("\r\n", "\n"));
    box.setIcon(IconOf(call.type));
    box.setWindowFlag(Qt::WindowStaysOnTopHint, (call.type & (MB_TOPMOST | MB_SYSTEMMODAL)) != 0);

    const auto specs = ButtonsOf(call.type);
    const int defaultAnswer = DefaultMessageBoxAnswer(call.type);
    const int escapeAnswer = EscapeAnswer(call.type);
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    for (const auto& spec : specs) {
        QPushButton* button = box.addButton(QString::fromUtf8(spec.text), spec.role);
        buttons.emplace_back(button, spec.id);
        if (spec.id == defaultAnswer)
            box.setDefaultButton(button);
        if (spec.id == escapeAnswer)
            box.setEscapeButton(button);
    }
    FitCaption(box);
    box.exec();
    for (const auto& [button, id] : buttons)
        if (box.clickedButton() == button)
            return id;
    return escapeAnswer;
}

} // namespace

int DefaultMessageBoxAnswer(UINT type)
{
    const auto specs = ButtonsOf(type);
    std::size_t index = 0;
    switch (type & MB_DEFMASK) {
    case MB_DEFBUTTON2:
        index = 1;
        break;
    case MB_DEFBUTTON3:
        index = 2;
        break;
    default:
        break;
    }
    return specs[index < specs.size() ? index : 0].id;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    std::lock_guard lock(hookMutex);
    std::swap(currentHook, hook);
    return hook;
}

int MessageBox(const QString& text, const QString& caption, UINT type, QWidget* owner)
{
    MessageBoxCall call{text, caption, type};
    if (call.caption.isEmpty())
        call.caption = QGuiApplication::applicationDisplayName();

    MessageBoxHook hook;
    {
        std::lock_guard lock(hookMutex);
        hook = currentHook;
    }
    if (hook)
        return hook(call);

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return DefaultMessageBoxAnswer(type);
    if (QThread::currentThread() == app->thread())
        return ShowBox(call, owner);

    // Widgets live on the user-interface thread only; the worker waits for
    // the answer there. The owner is not passed: it belongs to that thread and
    // may be gone by the time the box shows.
    int answer = EscapeAnswer(type);
    QMetaObject::invokeMethod(
        app, [&] { answer = ShowBox(call, nullptr); }, Qt::BlockingQueuedConnection);
    return answer;
}

int AfxMessageBox(const QString& text, UINT type)
{
    return MessageBox(text, {}, type, nullptr);
}

} // namespace platform
