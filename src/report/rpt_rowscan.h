// The CSV and JSON Lines rows of a data log read in chunks (rpt_chunks.h): each chunk's
// runs found in its bytes and their rows written from the bytes in place, with no copy of a
// field, on as many threads as the report uses.
#pragma once

#include "report/rpt_chunks.h"
#include "report/rpt_rows.h"

// A chunk reader writing the rows (CSV or JSON Lines) of the runs of its chunk that the
// report's options select (the -date filter on runs, -f and -p on steps), each row naming
// `source`: for every run the rows export_run gives. Lines end at LF or CR LF, are taken
// whole however long, and the source's last line is whole without its line end.
RptChunkReader rows_reader(RowFormat format, const char* source);
