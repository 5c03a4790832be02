/*
 * Decodes icon images, groups them and draws the group's current one. Bytes come from an icon file
 * or from a module's parsed groups, and both routes pass each image through
 * CIcon::LoadFromImageData, which handles PNG itself and leaves DIB data to DecodeDib. After a
 * load, FindBestImage sets Current, and the group's Draw methods go through GetCurrentIcon, so an
 * empty group draws nothing. Screen output uses the image's alpha, while printer output goes
 * through DrawIconTransparent.
 */
#include "viewer/style/symbols/group_icon.h"

#include "viewer/canvas/device_context.h"

#include <QFile>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace {

using icon_format::Bytes;

// Reads four bytes as a little-endian number; the caller must make sure that at + 3 lies inside
// the data.
std::uint32_t U32(Bytes b, std::size_t at)
{
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// Counts the zero bits below the mask's lowest set bit. A zero mask gives 0, as the loop would
// otherwise never end.
int MaskShift(std::uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Scales one masked channel to 0..255. With mask 0x7C00 the shift is 10 and the maximum 31, so a
// field of 31 gives 255 and one of 16 gives 16 * 255 / 31 = 131. The early return for an empty
// mask also avoids a division by zero.
int MaskValue(std::uint32_t pixel, std::uint32_t mask)
{
    if (!mask)
        return 0;
    const int shift = MaskShift(mask);
    const std::uint32_t max = mask >> shift;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

// Works in two passes: the first fills in the colours and notes whether any 32-bit pixel has
// alpha, the second settles transparency. They can't be merged, because the alpha answer is known
// only after the last pixel. The size and depth outputs are set only on success; a null image
// means failure.
QImage DecodeDib(Bytes data, int& width, int& height, int& bitCount)
{
    icon_format::DibIconLayout layout;
    if (!icon_format::ReadDibIconLayout(data, layout))
        return {};
    QImage image(layout.width, layout.height, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    const bool topDown = static_cast<std::int32_t>(U32(data, 8)) < 0;
    const std::size_t colourRow = layout.colourBytes / layout.height;
    const std::size_t maskRow = layout.maskBytes / layout.height;
    // Default channel masks in the order red, green, blue: five bits each for 16-bit pixels, eight
    // bits each for 32-bit ones.
    std::uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (layout.bitCount == 32)
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
    // Compression 3 means the file brings its own masks, stored right after the 40-byte header.
    if (layout.compression == 3)
        for (int i = 0; i < 3; ++i)
            masks[i] = U32(data, 40 + 4 * i);
    // Table entries take four bytes, with blue first. An index past the table gives black instead
    // of reading beyond it.
    const auto paletteColour = [&](int index) -> QRgb {
        if (index >= layout.tableColours)
            return qRgb(0, 0, 0);
        const std::size_t at = layout.tableOffset + static_cast<std::size_t>(index) * 4;
        return qRgb(data[at + 2], data[at + 1], data[at]);
    };

    bool anyAlpha = false;
    for (int y = 0; y < layout.height; ++y) {
        const std::size_t row = layout.colourOffset + static_cast<std::size_t>(y) * colourRow;
        const int line = topDown ? y : layout.height - 1 - y;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(line));
        for (int x = 0; x < layout.width; ++x) {
            QRgb colour = 0;
            switch (layout.bitCount) {
            case 1:
                // The leftmost pixel sits in the highest bit, so x = 0 shifts by 7 and x = 7 by 0.
                colour = paletteColour((data[row + x / 8] >> (7 - x % 8)) & 1);
                break;
            case 4:
                // Two pixels share a byte, the even x in the upper half.
                colour = paletteColour((data[row + x / 2] >> (x % 2 ? 0 : 4)) & 0xF);
                break;
            case 8:
                colour = paletteColour(data[row + x]);
                break;
            case 16: {
                const std::uint32_t p = data[row + 2 * x] | (data[row + 2 * x + 1] << 8);
                colour = qRgb(MaskValue(p, masks[0]), MaskValue(p, masks[1]), MaskValue(p, masks[2]));
                break;
            }
            case 24: {
                const std::size_t at = row + 3 * static_cast<std::size_t>(x);
                colour = qRgb(data[at + 2], data[at + 1], data[at]);
                break;
            }
            case 32: {
                const std::uint32_t p = U32(data, row + 4 * static_cast<std::size_t>(x));
                const int alpha = static_cast<int>(p >> 24);
                // Many 32-bit icons leave the alpha byte at zero throughout. One non-zero value is
                // enough to treat the alpha of the whole image as real.
                anyAlpha = anyAlpha || alpha != 0;
                colour = qRgba(MaskValue(p, masks[0]), MaskValue(p, masks[1]), MaskValue(p, masks[2]), alpha);
                break;
            }
            }
            out[x] = colour;
        }
    }
    // The AND mask makes pixels transparent, unless 32-bit colour carries its
    // own alpha. Rows the data does not hold count as opaque.
    for (int y = 0; y < layout.height; ++y) {
        const int line = topDown ? y : layout.height - 1 - y;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(line));
        for (int x = 0; x < layout.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * maskRow + x / 8;
            const bool transparent = at < layout.maskAvailable && ((data[layout.maskOffset + at] >> (7 - x % 8)) & 1);
            if (layout.bitCount == 32 && anyAlpha)
                continue;
            // Setting the top byte makes the pixel opaque, which also keeps 32-bit images with
            // all-zero alpha from vanishing.
            out[x] = transparent ? qRgba(0, 0, 0, 0) : (out[x] | 0xFF000000u);
        }
    }
    width = layout.width;
    height = layout.height;
    bitCount = layout.bitCount;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// A null painter, or one without a device, counts as not printing.
bool IsPrinting(QPainter* dc)
{
    return dc && dc->device() && dc->device()->devType() == QInternal::Printer;
}

} // namespace

// Everything is decoded into locals first, and the members are set together at the end, so that a
// failure leaves the icon as it was.
bool CIcon::LoadFromImageData(Bytes data, bool isIcon, int hotspotX, int hotspotY)
{
    QImage image;
    int width = 0, height = 0, bits = 0;
    if (icon_format::IsPngImage(data)) {
        if (!icon_format::ReadPngIconSize(data, width, height, bits) || !icon_format::PngChunksFit(data))
            return false;
        image = QImage::fromData(data.data(), static_cast<int>(data.size()), "PNG");
        // The decoded picture must have the size its header gave, since Width and Height are taken
        // from the header.
        if (image.isNull() || image.width() != width || image.height() != height)
            return false;
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    } else {
        image = DecodeDib(data, width, height, bits);
        if (image.isNull())
            return false;
    }
    Image = image;
    IsIcon = isIcon ? 1 : 0;
    Width = width;
    Height = height;
    BitCount = bits;
    HotspotX = isIcon ? 0 : hotspotX;
    HotspotY = isIcon ? 0 : hotspotY;
    ResourceType.id = isIcon ? 3 : 1;
    ResourceType.name.clear();
    return true;
}

void CIcon::Draw(QPainter* dc, int x, int y, int cx, int cy) const
{
    if (!dc || Image.isNull())
        return;
    if (IsPrinting(dc))
        DrawIconTransparent(dc, x, y, *this, cx, cy, RGB(255, 255, 255));
    else
        dc->drawImage(QRect(x, y, cx, cy), Image);
}

void CIcon::Draw(QPainter* dc, int x, int y) const
{
    Draw(dc, x, y, Width, Height);
}

void CIcon::Draw(DeviceContext* dc, int x, int y, int cx, int cy) const
{
    QPainter* painter = dc ? dc->Painter() : nullptr;
    if (!painter || Image.isNull())
        return;
    // Smoothing is switched off so that enlarged icons keep hard pixel edges; save and restore
    // keep that setting from reaching later drawing on the same painter.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (dc->IsPrinting())
        DrawIconTransparent(painter, x, y, *this, cx, cy, RGB(255, 255, 255));
    else
        painter->drawImage(QRect(x, y, cx, cy), Image);
    painter->restore();
}

// Paints the icon over a field of the key colour, then clears each pixel that still equals it. The
// rest stays fully opaque, so no partial alpha reaches the device. Half-transparent black over a
// white key, for example, becomes solid mid-grey.
void DrawIconTransparent(QPainter* dc, int x, int y, const CIcon& icon, int cx, int cy, COLORREF key)
{
    if (!dc || icon.Image.isNull())
        return;
    const QRgb keyColour = qRgb(GetRValue(key), GetGValue(key), GetBValue(key));
    QImage work(icon.Image.size(), QImage::Format_ARGB32);
    work.fill(keyColour);
    {
        QPainter painter(&work);
        painter.drawImage(0, 0, icon.Image);
    }
    for (int row = 0; row < work.height(); ++row) {
        auto* line = reinterpret_cast<QRgb*>(work.scanLine(row));
        for (int column = 0; column < work.width(); ++column)
            if ((line[column] & 0xFFFFFF) == (keyColour & 0xFFFFFF))
                line[column] = qRgba(0, 0, 0, 0);
    }
    dc->drawImage(QRect(x, y, cx, cy), work);
}

// Old groups are dropped first, so a file that can't be opened leaves the module with none. The
// file's bytes are kept in the object alongside the groups read from them.
bool CIconModule::Load(const std::string& path)
{
    m_groups.clear();
    m_bytes.clear();
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    m_bytes.assign(bytes.begin(), bytes.end());
    return icon_format::ReadPeIconGroups(Bytes(m_bytes.data(), m_bytes.size()), m_groups);
}

IconResourceId ToIconResourceId(const icon_format::ResourceName& name)
{
    IconResourceId id;
    if (name.IsId())
        id.id = name.id;
    else
        id.name = QString::fromStdU16String(name.name);
    return id;
}

// A file that can't be opened, or whose directory can't be read, leaves the previous group in
// place.
int CGroupIcon::LoadFile(const std::string& path)
{
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    if (!LoadIconFileBytes(Bytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size())))
        return 0;
    // Either slash counts as a separator, and a path without one is used whole. The name is set
    // only now because LoadIconFileBytes clears it.
    const std::size_t separator = path.find_last_of("/\\");
    GroupName = IconResourceId{0, QString::fromStdString(separator == std::string::npos ? path : path.substr(separator + 1))};
    return 1;
}

int CGroupIcon::LoadIconFileBytes(Bytes bytes)
{
    int type = 0;
    std::vector<icon_format::IconFileImage> entries;
    if (!icon_format::ReadIconDirectory(bytes, type, entries))
        return 0;
    // From here on the old images are gone, even if none of the new ones decode and the result is
    // 0.
    Clear();
    const bool isIcon = type == 1;
    for (const auto& entry : entries) {
        auto icon = std::make_unique<CIcon>();
        if (!icon->LoadFromImageData(bytes.subspan(entry.offset, entry.size), isIcon, entry.hotspotX, entry.hotspotY))
            continue;
        // Numbers only the images that are kept, so the id equals the position in Images even when
        // an earlier entry was dropped.
        icon->ResourceName = IconResourceId{static_cast<int>(Images.size()), {}};
        Images.push_back(std::move(icon));
    }
    if (Images.empty())
        return 0;
    // Starts with the best image of at most 48 x 48 pixels and 32 bits.
    Current = FindBestImage(48, 48, 32);
    GroupType = IconResourceId{isIcon ? 14 : 12, {}};
    return 1;
}

// Takes the first group whose id or name matches. An unknown name returns 0 before Clear, so the
// present images stay; a match whose images all fail leaves the group empty.
int CGroupIcon::LoadFromModule(const CIconModule& module, const IconResourceId& name)
{
    const auto& groups = module.Groups();
    const auto group = std::find_if(groups.begin(), groups.end(),
                                    [&](const icon_format::PeIconGroup& g) { return ToIconResourceId(g.name) == name; });
    if (group == groups.end())
        return 0;
    Clear();
    const bool isIcon = group->type == 1;
    for (const auto& image : group->images) {
        auto icon = std::make_unique<CIcon>();
        if (!icon->LoadFromImageData(image.data, isIcon, image.hotspotX, image.hotspotY))
            continue;
        icon->ResourceName = IconResourceId{image.id, {}};
        Images.push_back(std::move(icon));
    }
    if (Images.empty())
        return 0;
    Current = FindBestImage(48, 48, 32);
    GroupType = IconResourceId{14, {}};
    GroupName = name;
    return 1;
}

// Loads the groups one after another into this object, each replacing the last, and stops at the
// wanted one. If the first of three groups fails to load, position 0 is the second and position 1
// the third.
int CGroupIcon::LoadFromModuleAt(const CIconModule& module, int position)
{
    if (position < 0)
        return 0;
    int loaded = 0;
    for (const auto& group : module.Groups()) {
        // Groups that do not load are not counted, as the icon page leaves
        // them out of its list.
        if (LoadFromModule(module, ToIconResourceId(group.name)) && loaded++ == position)
            return 1;
    }
    // Without this, the last group tried would remain loaded although the answer is 0.
    Clear();
    return 0;
}

// modulePosition matters only for program files; other paths go to LoadFile. A module that can't
// be loaded empties the group.
int CGroupIcon::LoadSymbolFile(const std::string& path, int modulePosition)
{
    if (!IsIconModulePath(path))
        return LoadFile(path);
    CIconModule module;
    if (!module.Load(path)) {
        Clear();
        return 0;
    }
    return LoadFromModuleAt(module, modulePosition);
}

bool IsIconModulePath(const std::string& path)
{
    // Shorter paths must stop here, because size() - 4 is unsigned and would wrap round.
    if (path.size() < 4)
        return false;
    const QString suffix = QString::fromStdString(path.substr(path.size() - 4)).toLower();
    return suffix == QLatin1String(".exe") || suffix == QLatin1String(".dll");
}

// Leaves Current alone; GetCurrentIcon checks it against the empty list and answers null.
void CGroupIcon::Clear()
{
    Images.clear();
    GroupType = {};
    GroupName = {};
}

int CGroupIcon::FindBestImage(int maxWidth, int maxHeight, int maxBits) const
{
    if (Images.empty())
        return 0;
    int best = -1;
    int bestW = 0, bestH = 0, bestBits = 0;
    for (std::size_t i = 0; i < Images.size(); ++i) {
        const CIcon& icon = *Images[i];
        // A candidate must fit the limits and be no smaller than the best so far in width, height
        // and depth, so ties go to the later image and the order matters. Within 48 x 48 x 32, the
        // sequence 16 x 16 x 32, 32 x 32 x 32, 48 x 48 x 8 ends at the second, since the third has
        // less depth.
        if (icon.Width <= maxWidth && icon.Height <= maxHeight && icon.BitCount <= maxBits && icon.Width >= bestW &&
            icon.Height >= bestH && icon.BitCount >= bestBits) {
            best = static_cast<int>(i);
            bestW = icon.Width;
            bestH = icon.Height;
            bestBits = icon.BitCount;
        }
    }
    if (best >= 0)
        return best;
    // Nothing fits: the smallest in all three, ties to the later one.
    int taken = 0;
    for (std::size_t i = 1; i < Images.size(); ++i) {
        const CIcon& icon = *Images[i];
        const CIcon& so = *Images[taken];
        if (icon.Width <= so.Width && icon.Height <= so.Height && icon.BitCount <= so.BitCount)
            taken = static_cast<int>(i);
    }
    return taken;
}

const CIcon* CGroupIcon::GetCurrentIcon() const
{
    // Current is a public field that anyone can set, so its range is checked at each use.
    if (Current < 0 || Current >= static_cast<int>(Images.size()) || !Images[Current] || Images[Current]->Image.isNull())
        return nullptr;
    return Images[Current].get();
}

void CGroupIcon::Draw(QPainter* dc, int x, int y, int cx, int cy) const
{
    if (const CIcon* icon = GetCurrentIcon())
        icon->Draw(dc, x, y, cx, cy);
}

void CGroupIcon::Draw(QPainter* dc, int x, int y) const
{
    if (const CIcon* icon = GetCurrentIcon())
        icon->Draw(dc, x, y);
}

void CGroupIcon::Draw(QPainter* dc) const
{
    Draw(dc, 0, 0);
}

void CGroupIcon::Draw(DeviceContext* dc, int x, int y, int cx, int cy) const
{
    if (const CIcon* icon = GetCurrentIcon())
        icon->Draw(dc, x, y, cx, cy);
}
