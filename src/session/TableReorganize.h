// Reorganising a table file: the rows that can still be read are copied into a fresh file
// with the table's schema, which then replaces the damaged one.
#pragma once

#include <string>

#include "session/TableSchemas.h"

struct TReorganizeResult {
    int Result = 0;  // negative when the file could not be opened
    int Kept = 0;    // rows copied into the fresh file
    int Lost = 0;    // rows of damaged pages (as far as their keys tell) and rows the schema refuses
};

// Rebuilds the closed table file at `path`. A missing file, or one that holds no readable
// table, gives a negative result; the file is then created empty, so that the table opens
// again. A file that was there and lost rows (or could not be read at all) is kept beside
// the new one as `path` + ".damaged". Raises EFCreateError when the fresh file cannot be
// written; the old file then stays as it was.
TReorganizeResult ReorganizeTableFile(TMailTable table, const std::string& path);
