// Probes the size of one picture file as the map viewer does (GIF and TIFF)
// and reads it through the choice by extension, for tests that watch a read
// from outside (its memory and time): exit 0 when both returned TRUE, 1 when
// either returned FALSE.
//
//   diblib_read_probe <path>

#include "DibLib/dib_stream.h"
#include "DibLib/gif_codec.h"
#include "DibLib/image_file_dispatch.h"
#include "DibLib/tiff_codec.h"

#include <string>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const std::string path = argv[1];
    const std::string type = path.size() > 3 ? path.substr(path.size() - 3) : std::string();
    int width = 0, height = 0, bits = 0;
    if (type == "gif" && !GetGifInfo(argv[1], &width, &height, &bits))
        return 1;
    if (type == "tif" && !GetTiffInfo(argv[1], &width, &height, &bits))
        return 1;
    DibStream dib;
    return ReadImageFileByExtension(argv[1], &dib) ? 0 : 1;
}
