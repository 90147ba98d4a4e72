/* The floor of the results export (see plain_results_writer.h). It relies on numbers in their
 * normal form ("23:05:0000012:0034", so the region and district are the text before the first and
 * second ":") and on figures stored as REAL or NULL. */

#include "plain_results_writer.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The buffer is flushed once it holds FLUSH_AT (1 MiB) bytes, and that check runs only after a
   whole parcel is written, so a parcel's text must fit in the 4096 bytes of slack allocated above
   FLUSH_AT. The document's length is measured only at every MEASURE_EVERY-th parcel (2500). */
enum { FLUSH_AT = 1 << 20, MEASURE_EVERY = 2500 };
static const long long NEW_FILE_ABOVE = 4500000;
/* A region that begins when the measured length is at least NO_NEW_REGION_FROM opens a new file
   instead. Any measured length above NEW_FILE_ABOVE opens a new file on its own. */
static const long long NO_NEW_REGION_FROM = 4000000;

/* Written straight to each file when it is opened, outside the buffer, so it is not counted in
   `chars`. */
static const char DECLARATION[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
/* The end tags still due inside a district's Parcels. */
static const char CLOSE_FROM_PARCELS[] =
    "</Parcels></Cadastral_District></Cadastral_Districts></Cadastral_Region></Cadastral_Regions></Federal></Package>"
    "</LandValuation>";

/* The state of the output across all its files: the buffered text not yet written, the open file,
   and the counters that decide where a file is split. */
struct out {
    const char* base;
    const char* header;
    long long header_chars;
    int number; /* of the file in hand */
    /* `name` is the finished file; the text goes to `part` (name plus ".part"), which is renamed
       to `name` once it is closed. */
    char name[4096];
    char part[4200];
    FILE* file;
    char* buf;
    size_t used;
    long long chars; /* characters (UTF-16 units) of the document so far */
    /* Nonzero while Cadastral_Districts, Cadastral_District and Parcels are open and still have to
       be closed. */
    int in_district;
    struct plain_results* result;
};

/* No bounds check: it relies on the slack above FLUSH_AT. Every byte counts as one character, so
   it is only used for ASCII text. */
static void put(struct out* o, const char* text, size_t n)
{
    memcpy(o->buf + o->used, text, n);
    o->used += n;
    o->chars += (long long)n;
}

#define PUT(o, literal) put((o), (literal), sizeof(literal) - 1)

/* The file is opened lazily on the first flush. If opening or writing fails, `ok` is cleared but
   the buffer is still emptied, so the text is dropped. */
static void flush(struct out* o)
{
    if (!o->file) {
        snprintf(o->name, sizeof o->name, "%s_%04d.xml", o->base, o->number);
        snprintf(o->part, sizeof o->part, "%s.part", o->name);
        o->file = fopen(o->part, "wb");
        if (!o->file || fwrite(DECLARATION, 1, sizeof DECLARATION - 1, o->file) != sizeof DECLARATION - 1)
            o->result->ok = 0;
    }
    if (o->file && fwrite(o->buf, 1, o->used, o->file) != o->used)
        o->result->ok = 0;
    o->used = 0;
}

static void start_region(struct out* o, const char* region, size_t n)
{
    PUT(o, "<Cadastral_Region CadastralNumber=\"");
    put(o, region, n);
    PUT(o, "\">");
    /* Clearing `in_district` makes the region's first parcel open Cadastral_Districts. */
    o->in_district = 0;
}

/* The header is copied without put(), and `chars` is set from the precomputed `header_chars`,
   because the header's multibyte UTF-8 text is not one unit per byte. */
static void new_document(struct out* o, const char* region, size_t n)
{
    const size_t length = strlen(o->header);
    memcpy(o->buf + o->used, o->header, length);
    o->used += length;
    o->chars = o->header_chars;
    start_region(o, region, n);
}

static void end_region(struct out* o)
{
    if (o->in_district)
        PUT(o, "</Parcels></Cadastral_District></Cadastral_Districts>");
    PUT(o, "</Cadastral_Region>");
    o->in_district = 0;
}

/* `bytes` comes from ftell after the last flush, so it includes the declaration. A file that never
   opened is neither counted nor renamed. */
static void end_document(struct out* o)
{
    end_region(o);
    PUT(o, "</Cadastral_Regions></Federal></Package></LandValuation>");
    flush(o);
    if (!o->file)
        return;
    o->result->bytes += ftell(o->file);
    if (fclose(o->file) != 0 || rename(o->part, o->name) != 0)
        o->result->ok = 0;
    o->file = NULL;
    ++o->result->files;
}

/* An attribute's text, escaped; its characters counted as UTF-16 units. */
static void put_escaped(struct out* o, const unsigned char* text, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = text[i];
        switch (c) {
        case '&': PUT(o, "&amp;"); break;
        case '<': PUT(o, "&lt;"); break;
        case '>': PUT(o, "&gt;"); break;
        case '"': PUT(o, "&quot;"); break;
        case '\r': PUT(o, "&#13;"); break;
        case '\n': PUT(o, "&#10;"); break;
        case '\t': PUT(o, "&#9;"); break;
        default:
            o->buf[o->used++] = (char)c;
            /* UTF-8 continuation bytes (10xxxxxx) count 0, and four-byte lead bytes count 2 (a
               surrogate pair). For example, "é" (C3 A9) counts 1. */
            o->chars += (c & 0xC0) == 0x80 ? 0 : (c >= 0xF0 ? 2 : 1);
        }
    }
}

static void put_value(struct out* o, double v, int decimals)
{
    /* NULL (NaN) and zero, including -0.0, are both written as "0". Other values get fixed
       decimals: 1234.5 with 2 decimals becomes "1234.50", which adds 7 to used and to chars. */
    if (isnan(v) || v == 0.0) {
        PUT(o, "0");
        return;
    }
    const int n = snprintf(o->buf + o->used, 64, "%.*f", decimals, v);
    o->used += (size_t)n;
    o->chars += n;
}

/* SQL's arithmetic with NULL as NaN: a division by zero is NULL, ROUND is the program's one
 * rounding of a figure (plain_round_figure). */
static double column_real(sqlite3_stmt* row, int column)
{
    return sqlite3_column_type(row, column) == SQLITE_NULL ? NAN : sqlite3_column_double(row, column);
}

/* A zero divisor gives NaN, as SQL gives NULL, and NaN then carries through every later step. */
static double divide(double a, double b) { return b == 0.0 ? NAN : a / b; }

static double round_at(double v, int decimals) { return plain_round_figure(v, decimals); }

static int non_zero(double v) { return !isnan(v) && v != 0.0; }

struct values {
    double total, specific;
};

/* The value chain of the results, as the results query computes it. Columns: 2 CalcNo, 3 Area,
 * 4 Cost, 5 SCCost, 6 Servitut, 7 ServitutPercent, 8 AvSCCost. */
static struct values value_chain(sqlite3_stmt* row, const struct plain_results_rules* r, int sd, int vd)
{
    const int typed = sqlite3_column_type(row, 2) != SQLITE_NULL;
    const long long type = sqlite3_column_int64(row, 2);
    const int by_value = typed && (type == 2 || type == 4 || type == 7 || (r->type6_by_value && type == 6));
    const double area = column_real(row, 3), cost = column_real(row, 4), sc_cost = column_real(row, 5);
    const double servitut = column_real(row, 6), percent = column_real(row, 7);
    const double average = round_at(column_real(row, 8), sd);
    const double sc_cost2 = round_at(by_value ? divide(cost, area) : sc_cost, sd);
    const double cost2 = round_at(by_value ? cost : sc_cost2 * area, vd);
    const double eased = round_at(non_zero(servitut) ? cost2 + servitut
                                  : non_zero(percent) ? cost2 + cost2 * percent / 100.
                                                      : cost2,
                                  vd);
    const double eased_sc = round_at(divide(eased, area), sd);
    const double capped = round_at(!isnan(average) && average < eased_sc ? average * area : eased, vd);
    struct values v;
    /* A NaN value is not raised to the minimum; it is written as "0". */
    v.total = round_at(isnan(capped) || capped >= r->minimum ? capped : r->minimum, vd);
    v.specific = round_at(divide(v.total, area), sd);
    return v;
}

/* Ordering by the number keeps each region's and district's parcels together, which the grouping
   of elements depends on. */
static const char QUERY[] = "SELECT CadastralNo, CadastralNo2, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, "
                            "AvSCCost FROM Parcels ORDER BY CadastralNo";

struct plain_results plain_results_export(sqlite3* db, const char* header, const char* base, const char* region,
                                          const struct plain_results_rules* rules)
{
    const int sd = rules->decimals_sc, vd = rules->decimals;
    /* files 0, bytes 0, ok 1. */
    struct plain_results result = {0, 0, 1};
    struct out o;
    memset(&o, 0, sizeof o);
    o.base = base;
    o.header = header;
    o.number = 1;
    o.result = &result;
    for (const unsigned char* c = (const unsigned char*)header; *c; ++c)
        o.header_chars += (*c & 0xC0) == 0x80 ? 0 : (*c >= 0xF0 ? 2 : 1);
    o.buf = malloc(FLUSH_AT + 4096);
    sqlite3_stmt* row = NULL;
    /* On failure no file is written and nothing is counted. */
    if (!o.buf || sqlite3_prepare_v2(db, QUERY, -1, &row, NULL) != SQLITE_OK) {
        free(o.buf);
        result.ok = 0;
        return result;
    }
    /* `district` holds up to 15 bytes plus its terminator, which the check below enforces. */
    char current[8] = {0}, district[16] = {0};
    /* The region argument, truncated to 7 bytes, names the only document's region when the table
       has no rows. */
    size_t currentLength = strlen(region) < sizeof current ? strlen(region) : sizeof current - 1;
    memcpy(current, region, currentLength);
    long long count = 0;
    int rc = sqlite3_step(row);
    if (rc == SQLITE_ROW) {
        const char* first = (const char*)sqlite3_column_text(row, 0);
        /* For the first document the region is taken as the first two bytes of the first number. */
        currentLength = first && strlen(first) >= 2 ? 2 : 0;
        memcpy(current, first, currentLength);
    }
    new_document(&o, current, currentLength);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(row)) {
        const char* number = (const char*)sqlite3_column_text(row, 0);
        const int numberLength = sqlite3_column_bytes(row, 0);
        const char* first = memchr(number, ':', (size_t)numberLength);
        /* For "23:05:0000012:0034", `first` points at index 2 and `second` at index 5, giving the
           region "23" and the district "23:05". */
        const char* second = first ? memchr(first + 1, ':', (size_t)(number + numberLength - first - 1)) : NULL;
        if (!second || (size_t)(second - number) >= sizeof district) {
            result.ok = 0; /* not a normal number: beyond this floor */
            break;
        }
        const size_t regionLength = (size_t)(first - number), districtLength = (size_t)(second - number);
        /* A measured length includes the closing tags, so it is the size the document would have
           if it were closed now. Unmeasured rows get 0, which never splits a file. */
        const long long length = count % MEASURE_EVERY == 0 ? o.chars + (long long)(sizeof CLOSE_FROM_PARCELS - 1) : 0;
        const int newRegion = regionLength != currentLength || memcmp(number, current, regionLength) != 0;
        int newFile = 0;
        if (newRegion) {
            /* new_document opens the new region itself, so the old region is closed only when the
               file stays the same. */
            if (length >= NO_NEW_REGION_FROM) {
                newFile = 1;
            } else {
                end_region(&o);
                start_region(&o, number, regionLength);
            }
        }
        if (length > NEW_FILE_ABOVE)
            newFile = 1;
        if (newFile) {
            end_document(&o);
            ++o.number;
            new_document(&o, number, regionLength);
        }
        /* `current` is updated only after any split, so the region comparison stays correct for
           the next row. */
        if (newRegion) {
            memcpy(current, number, regionLength);
            currentLength = regionLength;
        }
        if (!o.in_district || districtLength != strlen(district) || memcmp(number, district, districtLength) != 0) {
            if (o.in_district)
                PUT(&o, "</Parcels></Cadastral_District>");
            else
                PUT(&o, "<Cadastral_Districts>");
            PUT(&o, "<Cadastral_District CadastralNumber=\"");
            put(&o, number, districtLength);
            PUT(&o, "\"><Parcels>");
            memcpy(district, number, districtLength);
            district[districtLength] = 0;
            o.in_district = 1;
        }
        PUT(&o, "<Parcel CadastralNumber=\"");
        /* The received number can contain any text and is escaped; the normal number used for
           grouping is written as it is. */
        put_escaped(&o, sqlite3_column_text(row, 1), (size_t)sqlite3_column_bytes(row, 1));
        const struct values v = value_chain(row, rules, sd, vd);
        PUT(&o, "\"><Ground_Payments><Specific_CadastralCost Value=\"");
        put_value(&o, v.specific, rules->decimals_sc);
        PUT(&o, "\" Unit=\"1002\"/><CadastralCost Value=\"");
        put_value(&o, v.total, rules->decimals);
        PUT(&o, "\" Unit=\"383\"/></Ground_Payments></Parcel>");
        ++count;
        if (o.used >= FLUSH_AT)
            flush(&o);
    }
    /* A failing step ends the loop with an error code; a break for a bad number leaves `rc` at
       SQLITE_ROW and has already cleared `ok`. */
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        result.ok = 0;
    sqlite3_finalize(row);
    /* This runs even after a failure, so the open file is still closed, renamed and counted. */
    end_document(&o);
    free(o.buf);
    return result;
}
