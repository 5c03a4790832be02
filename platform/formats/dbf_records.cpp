#include "platform/formats/dbf_records.h"

#include <algorithm>
#include <cstdio>

namespace platform {

int DbfRecordsInFile(DBFHandle dbf)
{
    if (!dbf)
        return 0;
    const int records = std::max(DBFGetRecordCount(dbf), 0);
    // The file shapelib opened: it may have found it under another case of
    // the extension than the path asked for.
    SAHooks& hooks = dbf->sHooks;
    if (hooks.FSeek(dbf->fp, 0, SEEK_END) != 0)
        return 0;
    const SAOffset fileSize = hooks.FTell(dbf->fp);
    if (dbf->nRecordLength <= 0 || dbf->nHeaderLength < 0 || static_cast<SAOffset>(dbf->nHeaderLength) > fileSize)
        return 0;
    return static_cast<int>(std::min<SAOffset>(
        static_cast<SAOffset>(records), (fileSize - static_cast<SAOffset>(dbf->nHeaderLength)) / dbf->nRecordLength));
}

} // namespace platform
