/*
 * Reads binary and text PPM and PGM files into a DibStream and writes the binary forms. The reader
 * takes the header line by line, compares the declared size with the bytes left, and only then
 * creates the picture and fills it from the top through a one-row buffer. Both writers go through
 * WritePnm, which converts a clone and commits after the last row. Colour samples are red first in
 * the files and blue first in the picture, so each direction swaps them.
 */
#include "DibLib/pnm_codec.h"

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_reader.h"
#include "DibLib/image_file_writer.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// fgets keeps the line feed, which the comparisons with "P6\n" and the like depend on. At most
// size - 1 characters are taken; the rest of a longer line comes with the next call.
bool ReadLine(std::FILE* file, char* buffer, int size)
{
    return std::fgets(buffer, size, file) != nullptr;
}

// A text sample: digits, made negative by a '-' before or among them; the
// low 8 bits are kept. False when the file ends before a digit.
bool ReadTextSample(std::FILE* file, BYTE& value)
{
    bool negative = false;
    int c = std::getc(file);
    while (c != EOF && !(c >= '0' && c <= '9')) {
        if (c == '-')
            negative = true;
        c = std::getc(file);
    }
    if (c == EOF)
        return false;
    // Unsigned arithmetic wraps without undefined behaviour: "300" gives 44, "-1" gives 255 and
    // "1-2" gives 244. The character that ends the number is consumed, and the end of the file may
    // end it too.
    std::uint32_t number = 0;
    while (c != EOF && ((c >= '0' && c <= '9') || c == '-')) {
        if (c == '-')
            negative = true;
        else
            number = number * 10 + static_cast<std::uint32_t>(c - '0');
        c = std::getc(file);
    }
    if (negative)
        number = 0u - number;
    value = static_cast<BYTE>(number);
    return true;
}

BOOL WritePnm(const char* path, DibStream* dib, bool grey, ImageProgressFn progress,
              std::int32_t user)
{
    if (!dib || !dib->GetBits())
        return FALSE;
    ImageFileWriter out(path);
    if (!out.IsOpen())
        return FALSE;
    std::unique_ptr<DibStream> copy(dib->Clone());
    if (!copy)
        return FALSE;
    // Grey output is converted even from 8 bits, because a palette index is not a grey level.
    if (grey ? !copy->ConvertBitCount(8, 0)
             : (copy->GetBitCount() != 24 && !copy->ConvertBitCount(24, 0)))
        return FALSE;
    const LONG width = copy->GetWidth();
    const LONG height = copy->GetAbsHeight();
    const std::string header = std::string(grey ? "P5\n" : "P6\n") + std::to_string(width) + " "
        + std::to_string(height) + "\n255\n";
    out.Write(header.data(), header.size());
    // File rows carry no padding, while stored DIB rows are filled up to 4 bytes: 5 colour pixels
    // take 15 bytes here and 16 there.
    std::vector<BYTE> row(static_cast<std::size_t>(width) * (grey ? 1 : 3));
    for (LONG y = 0; y < height; ++y) {
        const BYTE* src = copy->GetRowFromTop(y);
        if (grey) {
            std::memcpy(row.data(), src, row.size());
        } else {
            for (LONG x = 0; x < width; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        }
        if (!out.Write(row.data(), row.size()))
            return FALSE;
        // A callback that asks to stop ends the write before Commit.
        if (!ReportImageProgress(progress, user, y, height))
            return FALSE;
    }
    return out.Commit() ? TRUE : FALSE;
}

} // namespace

BOOL ReadPnmDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    if (!dib)
        return FALSE;
    ImageFileReader in(path);
    if (!in.IsOpen())
        return FALSE;
    std::FILE* file = in.File();
    char line[128];
    if (!ReadLine(file, line, sizeof line))
        return FALSE;
    int bits = 0;
    bool text = false;
    if (!std::strcmp(line, "P6\n") || !std::strcmp(line, "P3\n"))
        bits = 24;
    else if (!std::strcmp(line, "P5\n") || !std::strcmp(line, "P2\n"))
        bits = 8;
    else
        return FALSE;
    // The second character alone separates the text forms from the binary ones.
    text = line[1] == '3' || line[1] == '2';

    // Comment lines are skipped only between the first line and the size line.
    do {
        if (!ReadLine(file, line, sizeof line))
            return FALSE;
    } while (line[0] == '#');
    int width = 0;
    int height = 0;
    // Both numbers must stand on the same line.
    if (std::sscanf(line, "%d %d", &width, &height) != 2 || width <= 0 || height <= 0)
        return FALSE;
    // Taking the whole line also leaves the file position at the first sample.
    if (!ReadLine(file, line, sizeof line)) // the maximum value is not interpreted
        return FALSE;

    const int channels = bits / 8;
    // Computed in 64 bits: two sides below 2^31 times 3 channels cannot overflow.
    const std::uint64_t samples = static_cast<std::uint64_t>(width) * height * channels;
    // Every sample takes at least one byte of the file, binary or text.
    if (samples > in.Remaining())
        return FALSE;
    if (!dib->Create(width, height, bits))
        return FALSE;
    // The samples are stored as palette indices, so they show as grey levels only with a grey
    // palette.
    if (bits == 8)
        dib->SetGreyPalette();

    std::vector<BYTE> row(static_cast<std::size_t>(width) * channels);
    for (int y = 0; y < height; ++y) {
        // Text and binary samples both continue from the position where the header lines stopped.
        if (text) {
            for (BYTE& sample : row) {
                if (!ReadTextSample(file, sample))
                    return FALSE;
            }
        } else if (!in.Read(row.data(), row.size())) {
            return FALSE;
        }
        BYTE* dst = dib->GetRowFromTop(y);
        if (bits == 8) {
            std::memcpy(dst, row.data(), row.size());
        } else {
            for (int x = 0; x < width; ++x) {
                dst[3 * x] = row[3 * x + 2];
                dst[3 * x + 1] = row[3 * x + 1];
                dst[3 * x + 2] = row[3 * x];
            }
        }
        if (!ReportImageProgress(progress, user, y, height))
            return FALSE;
    }
    return TRUE;
}

BOOL WritePgmDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    return WritePnm(path, dib, true, progress, user);
}

BOOL WritePpmDib(const char* path, DibStream* dib, ImageProgressFn progress, std::int32_t user)
{
    return WritePnm(path, dib, false, progress, user);
}
