#pragma once
// The sample area of a style dialog: filled with the button-face colour, then
// painted by the dialog's drawer over its whole client area.

#include <QFrame>
#include <functional>

class StyleSampleBox : public QFrame {
    Q_OBJECT
public:
    using Drawer = std::function<void(QPainter&, const QRect&)>;
    explicit StyleSampleBox(QWidget* parent = nullptr);
    void SetDrawer(Drawer drawer) { m_drawer = std::move(drawer); }
    // The sample as it is painted, at the box's size.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void PaintSample(QPainter& painter) const;
    Drawer m_drawer;
};
