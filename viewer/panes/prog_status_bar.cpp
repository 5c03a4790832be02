#include "viewer/panes/prog_status_bar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOption>

#include <algorithm>

namespace {

// A measurement ends with its most telling value ("…, 面積:120m2"): the last
// part stays whole and the text before it gives way.
QString FitMessage(const QString& message, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(message) <= width)
        return message;
    const qsizetype cut = message.lastIndexOf(QStringLiteral(", "));
    if (cut > 0) {
        const QString tail = message.mid(cut);
        const int room = width - metrics.horizontalAdvance(tail);
        if (room > metrics.horizontalAdvance(QStringLiteral("…")) * 4)
            return metrics.elidedText(message.left(cut), Qt::ElideRight, room) + tail;
    }
    return metrics.elidedText(message, Qt::ElideMiddle, width);
}

constexpr int kProgressId = 1;
// What FitMessage keeps of the longest measurement: the count, an ellipsis
// and the last part whole. A wider pane 0 would push the fixed panes of a
// first window on a 1280-pixel screen out at the right.
constexpr const char* kMessageSample = "点数:99, …, 面積:999999999m2";

} // namespace

const std::array<StatusPane, 7> CProgStatusBar::Indicators = {{
    {0, nullptr},
    {ID_INDICATOR_PROGRESS, "012345678901234567890123456789"},
    {ID_INDICATOR_DEFINED_LAYER, "0123456789012345678901233456"},
    {ID_INDICATOR_MESH, "MESHUNAME123456"},
    {ID_INDICATOR_DMS, "E139ﾟ59'59.99\" N35ﾟ59'59.99\""},
    {ID_INDICATOR_POSITION, "123.456789, 12.345678"},
    {ID_INDICATOR_SCALE, "999999999"},
}};

CProgStatusBar::CProgStatusBar(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    const QFontMetrics metrics(font());
    // Pane 0 keeps room for a measurement even when the fixed panes fill a
    // narrow window; they are clipped at the right instead.
    m_messageRoom = new QWidget(this);
    m_messageRoom->setMinimumWidth(metrics.horizontalAdvance(QString::fromUtf8(kMessageSample)));
    addPermanentWidget(m_messageRoom, 1);
    connect(this, &QStatusBar::messageChanged, this, [this] { update(MessageRect()); });
    for (std::size_t i = 1; i < Indicators.size(); ++i) {
        auto* pane = new QLabel(this);
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The label's own measure counts its frame and indent.
        pane->setText(QString::fromUtf8(Indicators[i].sample));
        pane->setFixedWidth(pane->sizeHint().width());
        pane->clear();
        addPermanentWidget(pane);
        m_panes.push_back(pane);
    }
    // The class library's idle text.
    showMessage(QStringLiteral("."));

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress%1").arg(kProgressId));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->hide();
    // The control follows its pane whenever the layout moves it.
    m_panes[0]->installEventFilter(this);
}

int CProgStatusBar::CommandToIndex(UINT id) const
{
    for (std::size_t i = 0; i < Indicators.size(); ++i) {
        if (Indicators[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

bool CProgStatusBar::SetPaneText(int index, const QString& text, bool update)
{
    if (index == 0) {
        showMessage(text);
        if (update)
            repaint();
        return true;
    }
    if (index < 1 || index > static_cast<int>(m_panes.size()))
        return false;
    QLabel* pane = m_panes[static_cast<std::size_t>(index - 1)];
    pane->setText(text);
    if (update)
        pane->repaint();
    return true;
}

QString CProgStatusBar::GetPaneText(int index) const
{
    if (index == 0)
        return currentMessage();
    if (index < 1 || index > static_cast<int>(m_panes.size()))
        return {};
    return m_panes[static_cast<std::size_t>(index - 1)]->text();
}

QRect CProgStatusBar::GetItemRect(int index) const
{
    if (index < 1 || index > static_cast<int>(m_panes.size()))
        return {};
    return m_panes[static_cast<std::size_t>(index - 1)]->geometry();
}

void CProgStatusBar::PlaceProgress()
{
    m_progress->setGeometry(GetItemRect(CommandToIndex(ID_INDICATOR_PROGRESS)));
}

void CProgStatusBar::resizeEvent(QResizeEvent* event)
{
    QStatusBar::resizeEvent(event);
    PlaceProgress();
    m_progress->setValue(0);
    m_progress->show();
}

QRect CProgStatusBar::MessageRect() const
{
    // Left of the first pane, with the margins QStatusBar keeps.
    int right = width() - 12;
    for (QLabel* pane : m_panes) {
        if (pane->isVisible()) {
            right = pane->x() - 2;
            break;
        }
    }
    return QRect(6, 0, std::max(right - 6, 0), height());
}

// QStatusBar cuts a long message at the first pane; this one keeps both ends.
void CProgStatusBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_PanelStatusBar, &option, &painter, this);
    for (QLabel* pane : m_panes) {
        if (!pane->isVisible())
            continue;
        QStyleOption frame;
        frame.rect = pane->geometry().adjusted(-2, -1, 2, 1);
        frame.palette = palette();
        frame.state = QStyle::State_None;
        style()->drawPrimitive(QStyle::PE_FrameStatusBarItem, &frame, &painter, pane);
    }
    const QString message = currentMessage();
    if (message.isEmpty())
        return;
    const QRect area = MessageRect();
    painter.setPen(palette().windowText().color());
    painter.drawText(area, Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     FitMessage(message, fontMetrics(), area.width()));
}

QString CProgStatusBar::ShownMessage() const
{
    return FitMessage(currentMessage(), fontMetrics(), MessageRect().width());
}

bool CProgStatusBar::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_panes.empty() && watched == m_panes[0] && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        PlaceProgress();
    return QStatusBar::eventFilter(watched, event);
}
