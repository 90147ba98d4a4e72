#ifndef VELM_BENCH_PLAIN_RESULTS_WRITER_H
#define VELM_BENCH_PLAIN_RESULTS_WRITER_H
/* The floor of the results export: the rows of the results query read with sqlite3_column_*
 * and written as LandValuation files by districts through a buffer of one megabyte (snprintf,
 * fwrite), with the export's file splitting. Plain C: no text or value object per row. */

#include <sqlite3.h>

#ifdef __cplusplus
extern "C" {
#endif

struct plain_results {
    int files;
    long long bytes;
    int ok;
};

/* `header`: the document from the XML declaration up to and including "<Cadastral_Regions>";
 * `base`: the file names without "_0001.xml"; `region`: the project's two-character region;
 * `decimals_sc`, `decimals`: decimals of the specific value and of the value. */
struct plain_results plain_results_export(sqlite3* db, const char* query, const char* header, const char* base,
                                          const char* region, int decimals_sc, int decimals);

#ifdef __cplusplus
}
#endif

#endif
