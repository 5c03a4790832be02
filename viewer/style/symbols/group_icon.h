#pragma once
// Marker icons of the point layers: CIcon is one decoded icon image with its
// size and colour depth; CGroupIcon an ordered group of them with one current
// image, loaded from an .ico (or .cur) file or from one icon group of a
// Windows program file. The group picks its current image by a best-size
// rule and draws it, on a printer through a copy whose white is left out.
//
// Loads answer 1 or 0 and show nothing; images that cannot be decoded are
// dropped, the others kept. Images are BMP (DIB) entries of 1 to 32 bits a
// pixel with their AND mask, or PNG entries.

#include "platform/system/win_types.h"
#include "viewer/style/symbols/icon_resource_parser.h"

#include <QImage>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class DeviceContext;
class QPainter;

// A resource type or name: a 16-bit id, or a name when `name` is not empty.
struct IconResourceId {
    int id = 0;
    QString name;
    bool IsId() const { return name.isEmpty(); }
    friend bool operator==(const IconResourceId&, const IconResourceId&) = default;
};

class CIcon {
public:
    QImage Image; // premultiplied ARGB; null for no image
    int IsIcon = 1;
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
    int HotspotX = 0;
    int HotspotY = 0;
    IconResourceId ResourceType;
    IconResourceId ResourceName;

    // Decodes one image (DIB with mask, or PNG); false leaves the icon as it was.
    bool LoadFromImageData(icon_format::Bytes data, bool isIcon, int hotspotX, int hotspotY);

    // On a printer the white-keyed transparent copy, elsewhere image and mask.
    void Draw(QPainter* dc, int x, int y, int cx, int cy) const;
    void Draw(QPainter* dc, int x, int y) const;
    // On the layers' output device, which knows whether it is a printer.
    void Draw(DeviceContext* dc, int x, int y, int cx, int cy) const;
};

// Draws `icon` stretched to cx x cy, leaving out every pixel that is the key
// colour once the icon lies over that colour (its own white included).
void DrawIconTransparent(QPainter* dc, int x, int y, const CIcon& icon, int cx, int cy, COLORREF key);

// The icon groups of a program file, read once.
class CIconModule {
public:
    // False when the file cannot be read or is no program file with resources.
    bool Load(const std::string& path);
    const std::vector<icon_format::PeIconGroup>& Groups() const { return m_groups; }

private:
    std::vector<std::uint8_t> m_bytes;
    std::vector<icon_format::PeIconGroup> m_groups;
};

class CGroupIcon {
public:
    CGroupIcon() = default;
    virtual ~CGroupIcon() = default;
    CGroupIcon(const CGroupIcon&) = delete;
    CGroupIcon& operator=(const CGroupIcon&) = delete;

    std::vector<std::unique_ptr<CIcon>> Images;
    int Current = 0;
    IconResourceId GroupType;
    IconResourceId GroupName;

    int LoadFile(const std::string& path);
    int LoadFromModule(const CIconModule& module, const IconResourceId& name);
    // The group at `position` among the module's groups that load, as the
    // icon page lists them; 0 when there are fewer.
    int LoadFromModuleAt(const CIconModule& module, int position);
    // The point layers' icon source: an .ico (or .cur) file, or in a
    // program file (.exe, .dll) the group at `modulePosition`.
    int LoadSymbolFile(const std::string& path, int modulePosition);
    void Clear();
    int FindBestImage(int maxWidth, int maxHeight, int maxBits) const;

    virtual void Draw(QPainter* dc, int x, int y, int cx, int cy) const;
    virtual void Draw(QPainter* dc, int x, int y) const;
    virtual void Draw(QPainter* dc) const;
    void Draw(DeviceContext* dc, int x, int y, int cx, int cy) const;

    // The image at Current; null when Current lies outside the images.
    const CIcon* GetCurrentIcon() const;

private:
    // Reads an icon file held in memory; the file name is not set.
    int LoadIconFileBytes(icon_format::Bytes bytes);
};

// True for a path ending in ".exe" or ".dll" (any letter case).
bool IsIconModulePath(const std::string& path);

// A resource name of a program file as the groups keep it.
IconResourceId ToIconResourceId(const icon_format::ResourceName& name);
