#pragma once
// A small off-screen picture with its own memory device context: layers load
// a picture file into it (an icon, a photo, a marker bitmap), compose it off
// screen, draw it into the map plain, stretched, rotated about a point or
// with one colour left out, and capture the view into an image file.
//
// The picture is a 24-bit image, or a 32-bit one whose fourth byte travels
// along (a palette PNG with transparency, a 32-bit BMP): drawing ignores
// that byte, as the platform's blits do, and a PNG save writes it as alpha.
// Files are chosen by the last three letters of the path, in any case: "bmp",
// "png" and "jpg"; a BMP may have any info header of 40 bytes or more (the
// V4 and V5 forms included). Every operation answers FALSE (or does nothing) on
// failure and leaves the object usable; nothing is shown. Loading drops the
// previous picture first, so a failed load leaves none. One thread.

#include "platform/system/win_types.h"

#include <QImage>

#include <array>
#include <memory>
#include <string>

class DeviceContext;

class CDIBSection {
public:
    CDIBSection();
    virtual ~CDIBSection();
    CDIBSection(const CDIBSection&) = delete;
    CDIBSection& operator=(const CDIBSection&) = delete;

    // Drops the picture and the memory DC.
    void Release();
    // A new memory DC on the picture, at the reference's resolution (the
    // screen's when there is none); replaces the previous one.
    DeviceContext* CreateMemDC(DeviceContext* reference);
    DeviceContext* GetMemDC() const { return m_memDC.get(); }

    // A black 24-bit picture of that size; FALSE for an empty size or when
    // memory runs out (the object then has no picture).
    BOOL Create(int width, int height);
    // The top-left width x height pixels of the source's device.
    void CopyFromDC(DeviceContext* source);
    void Draw(DeviceContext* target);
    // The whole picture into (0, 0, width, height), nearest neighbour.
    void StretchDraw(DeviceContext* target, int width, int height);
    // Unscaled at x, y, leaving out every pixel of the key colour.
    BOOL DrawTransparent(DeviceContext* target, int x, int y, COLORREF key);
    // Rotated by `angle` radians about the centre x, y into the square whose
    // half-diagonal is that of the picture (see RotatedCorners).
    BOOL DrawRotated(DeviceContext* target, int x, int y, double angle);

    BOOL Load(const std::string& path);
    BOOL Save(const std::string& path);
    BOOL LoadJpeg(const std::string& path);
    BOOL LoadPng(const std::string& path);
    BOOL SaveJpeg(const std::string& path);
    BOOL SavePng(const std::string& path);

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // 24 or 32; 0 without a picture.
    int BitCount() const;
    const QImage& Image() const { return m_image; }

    // Upper-left, upper-right and lower-left corners of the rotated picture:
    // at the half-diagonal r = sqrt((w/2)² + (h/2)²) (halves truncated) from
    // x, y, at angle − 3π/4, angle − π/4 and angle + 3π/4, each rounded by
    // adding 0.5 and cutting towards zero.
    static std::array<POINT, 3> RotatedCorners(int width, int height, int x, int y, double angle);

private:
    BOOL LoadBmp(const std::string& path);
    BOOL SaveBmp(const std::string& path);
    void SetImage(QImage image);
    void ReleaseImage();
    // The picture as drawn: its fourth byte is no alpha to the blits.
    QImage OpaqueView() const;

    std::unique_ptr<DeviceContext> m_memDC;
    QImage m_image;
    int m_width = 0;
    int m_height = 0;
    int m_referenceDpi = 96;
};
