#pragma once
// The main window's status bar: seven panes and a progress control (range
// 0 to 100) laid over the second pane. Pane 0 stretches and carries messages
// and progress texts; it is the bar's message area, so code that only holds
// the QStatusBar (the layers) writes it with showMessage. The other panes
// are addressed by their indicator ids through CommandToIndex. Every change
// of the bar's size moves the progress control onto pane 59144 and resets it
// to 0; otherwise the control keeps what its last caller set. Pane 0 keeps
// room for a measurement in a narrow window; a message wider than the pane
// keeps its last ", " part whole (the measured area) and shortens the rest.

#include "platform/system/win_types.h"

#include <QStatusBar>

#include <array>
#include <vector>

class QLabel;
class QProgressBar;

inline constexpr UINT ID_INDICATOR_PROGRESS = 59144;
inline constexpr UINT ID_INDICATOR_DEFINED_LAYER = 59145;
inline constexpr UINT ID_INDICATOR_MESH = 59146;
inline constexpr UINT ID_INDICATOR_DMS = 59147;
inline constexpr UINT ID_INDICATOR_POSITION = 59148;
inline constexpr UINT ID_INDICATOR_SCALE = 59149;

struct StatusPane {
    UINT id;            // 0 for the stretching message pane
    const char* sample; // its width is this text's
};

class CProgStatusBar : public QStatusBar {
    Q_OBJECT
public:
    // The panes of the main frame, in order.
    static const std::array<StatusPane, 7> Indicators;

    explicit CProgStatusBar(QWidget* parent = nullptr);

    // The index of the pane with that indicator id; -1 when there is none.
    int CommandToIndex(UINT id) const;
    // False for an index without a pane. The pane repaints at once when
    // `update` is set.
    bool SetPaneText(int index, const QString& text, bool update = true);
    QString GetPaneText(int index) const;
    // The rectangle of a pane (1 and up) in the bar's coordinates.
    QRect GetItemRect(int index) const;

    QProgressBar* GetProgressCtrl() const { return m_progress; }
    // Pane 0's message as it is painted now.
    QString ShownMessage() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceProgress();
    QRect MessageRect() const;

    QWidget* m_messageRoom = nullptr; // keeps pane 0 from shrinking to nothing
    std::vector<QLabel*> m_panes; // panes 1..6
    QProgressBar* m_progress = nullptr;
};
