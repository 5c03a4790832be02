#pragma once
// How many records a DBF file really holds. The table library takes the
// header's record count on trust; a damaged header may claim far more
// records than the file's bytes can hold, and reading them one failing
// record at a time takes minutes. Callers refuse such a table or read only
// the records present.

#include <shapefil.h>

namespace platform {

// The records that fit between the header and the end of the file the
// handle opened, at most the header's count; 0 when the size cannot be had.
int DbfRecordsInFile(DBFHandle dbf);

} // namespace platform
