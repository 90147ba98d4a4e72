#ifndef VELM_BENCH_PLAIN_RESULTS_WRITER_H
#define VELM_BENCH_PLAIN_RESULTS_WRITER_H
/* The floor of the results export: the plots' stored columns read with sqlite3_column_* in the
 * order of their normal number, each plot's value chain computed in C (NULL as NaN), and the
 * plots written as LandValuation files by districts through a buffer of one megabyte (snprintf,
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

/* The project's rules for the values: decimals of the specific value and of the value, whether
 * type-6 plots carry a value (not a specific value), and the fixed minimum every value is raised
 * to (the floor knows no other minimum rule). */
struct plain_results_rules {
    int decimals_sc, decimals;
    int type6_by_value;
    double minimum;
};

/* The program's rounding of a figure to `decimals` (its text rounded, halves to the even neighbour),
 * which the database's ROUND is. */
double plain_round_figure(double value, int decimals);

/* `header`: the document from the XML declaration up to and including "<Cadastral_Regions>";
 * `base`: the file names without "_0001.xml"; `region`: the project's two-character region. */
struct plain_results plain_results_export(sqlite3* db, const char* header, const char* base, const char* region,
                                          const struct plain_results_rules* rules);

#ifdef __cplusplus
}
#endif

#endif
