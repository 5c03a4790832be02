#pragma once
// The images of one icon file as the point layers draw them: CGroupIcon
// holds every image of an .ico file, read through Qt's image reader, and the
// index of the image the layer draws (CIcon). A group that is empty or whose
// index lies outside its images has no current image and draws nothing.
// Nothing is reported; a file that does not read gives an empty group.

#include "platform/win_types.h"

#include <QImage>

#include <string>
#include <vector>

class DeviceContext;

class CIcon {
public:
    explicit CIcon(QImage image) : m_image(std::move(image)) {}
    int Width() const { return m_image.width(); }
    int Height() const { return m_image.height(); }
    const QImage& Image() const { return m_image; }
    // Stretched into the rectangle; on a printer white is left out as well,
    // since printers take no alpha from icon masks.
    void Draw(DeviceContext* dc, int x, int y, int width, int height) const;

private:
    QImage m_image;
};

class CGroupIcon {
public:
    // Every image of the file, replacing what the group held; nonzero when
    // at least one image was read.
    int LoadFile(const std::string& path);
    void Clear();
    int Count() const { return static_cast<int>(m_icons.size()); }
    bool IsEmpty() const { return m_icons.empty(); }

    int CurrentIndex = 0;
    // The image at CurrentIndex; null when there is none.
    const CIcon* GetCurrentIcon() const;
    // Draws the current image stretched into the rectangle.
    void Draw(DeviceContext* dc, int x, int y, int width, int height) const;

private:
    std::vector<CIcon> m_icons;
};
