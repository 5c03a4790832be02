#pragma once
// A GIF file in memory: the logical screen with its global colour table and
// the blocks that were read (extensions, then the first image). Colours are
// 32-bit values red × 65536 + green × 256 + blue.

#include "platform/system/win_types.h"

#include <memory>
#include <vector>

struct GifColorTable {
    std::vector<DWORD> entries;
};

struct GifScreenInfo {
    int width = 0;
    int height = 0;
    bool hasColorTable = false;
    int colorResolution = 8; // 1 … 8
    bool sorted = false;
    int tableDepth = 1;      // the table holds 2^depth entries
    int background = 0;
    int aspect = 0;
    GifColorTable colorTable;
};

struct GifImageBlock {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool localTable = false;
    bool interlace = false;
    bool sorted = false;
    bool reserved = false;
    int tableDepth = 1;
    GifColorTable colorTable;
    std::vector<BYTE> pixels; // width × height indices, top row first
};

struct GifExtensionBlock {
    int label = 0;
    std::vector<std::vector<BYTE>> subBlocks;
};

struct GifBlockEntry {
    BYTE introducer = 0; // 0x2C image, 0x21 extension
    std::unique_ptr<GifImageBlock> image;
    std::unique_ptr<GifExtensionBlock> extension;
};

struct GifFileRecord {
    char signature[7] = "GIF89a";
    GifScreenInfo screen;
    std::vector<GifBlockEntry> blocks;

    // The first image block, or null.
    const GifImageBlock* FirstImage() const;
};
