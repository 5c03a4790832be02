// Reads one picture file through the choice by extension, for tests that
// watch a read from outside (its memory): exit 0 when the reader returned
// TRUE, 1 when FALSE.
//
//   diblib_read_probe <path>

#include "DibLib/dib_stream.h"
#include "DibLib/image_file_dispatch.h"

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    DibStream dib;
    return ReadImageFileByExtension(argv[1], &dib) ? 0 : 1;
}
