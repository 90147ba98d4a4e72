#include "JetDatabase.h"
#include "JetError.h"
#include "JetText.h"
#include "platform/db/Connection.h"
#include "platform/CountWords.h"
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
// libmdb's header needs glib's declarations first when it is compiled as C++.
#include <glib.h>
#include <mdbtools.h>

namespace velm::jet {

static_assert(std::endian::native == std::endian::little, "Jet pages are read as little-endian values");

namespace {

constexpr int kOffsetMask = 0x1fff;     // row offsets carry flags in their top bits
constexpr int kDeletedRow = 0x4000;
constexpr guint32 kInlineValue = 0x80000000u;
constexpr guint32 kSinglePageValue = 0x40000000u;
constexpr qint64 kMinimumPages = 3;  // the header, the first usage map, the catalog's definition

template <typename T>
T readAt(const unsigned char* page, int offset) {
    T v;
    std::memcpy(&v, page + offset, sizeof v);
    return v;
}

// Releases what libmdb allocates with g_malloc.
struct GFree {
    void operator()(char* p) const { g_free(p); }
};
using GString = std::unique_ptr<char, GFree>;

bool isJet3(const MdbHandle* mdb) { return mdb->f->jet_version == MDB_VER_JET3; }

MdbCatalogEntry* findTable(MdbHandle* mdb, const QString& name) {
    for (unsigned i = 0; i < mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
        if (e->object_type == MDB_TABLE && mdb_is_user_table(e) &&
            QString::fromUtf8(e->object_name).compare(name, Qt::CaseInsensitive) == 0)
            return e;
    }
    return nullptr;
}

// A table definition with its columns read; freed with the object.
class TableDef {
public:
    TableDef(MdbHandle* mdb, const QString& name) {
        MdbCatalogEntry* entry = findTable(mdb, name);
        if (!entry) throw JetError(QStringLiteral("нет таблицы \"%1\"").arg(name).toStdString());
        def_ = mdb_read_table(entry);
        if (!def_) throw JetFileDamaged(QStringLiteral("не читается описание таблицы \"%1\"").arg(name).toStdString());
        if (!mdb_read_columns(def_) || !def_->columns || def_->columns->len < def_->num_cols) {
            mdb_free_tabledef(def_);
            throw JetFileDamaged(QStringLiteral("не читаются столбцы таблицы \"%1\"").arg(name).toStdString());
        }
    }
    ~TableDef() { mdb_free_tabledef(def_); }
    TableDef(const TableDef&) = delete;
    TableDef& operator=(const TableDef&) = delete;
    MdbTableDef* operator->() const { return def_; }
    MdbTableDef* get() const { return def_; }
    MdbColumn* column(unsigned i) const { return static_cast<MdbColumn*>(g_ptr_array_index(def_->columns, i)); }

private:
    MdbTableDef* def_ = nullptr;
};

JetColumn describe(const MdbHandle* mdb, const MdbColumn* c) {
    JetColumn col;
    col.name = QString::fromUtf8(c->name);
    col.type = c->col_type;
    col.size = c->col_size;
    // Jet 4 keeps text sizes in bytes of UTF-16.
    if (c->col_type == MDB_TEXT && !isJet3(mdb)) col.size /= 2;
    col.autoNumber = c->is_long_auto;
    return col;
}

[[noreturn]] void damaged(const std::string& what) { throw JetFileDamaged(what); }

// Bytes a value of a fixed-size type occupies in its row; 0 for the types whose size is the
// field's own.
int fixedSize(int type) {
    switch (type) {
    case MDB_BYTE: return 1;
    case MDB_INT: return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT: return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME: return 8;
    case MDB_REPID: return 16;
    case MDB_NUMERIC: return 17;
    default: return 0;
    }
}

// Whether a cracked field's bytes lie inside its row [rowStart, rowEnd), which lies inside the page.
bool fieldInside(const MdbColumn* col, const MdbField& f, int rowStart, int rowEnd) {
    if (col->col_type == MDB_BOOL || f.is_null) return true;
    if (f.siz < 0 || f.start < rowStart) return false;
    const int need = fixedSize(col->col_type);
    const qint64 end = qint64(f.start) + (need ? need : f.siz);
    if (end > rowEnd) return false;
    if ((col->col_type == MDB_MEMO || col->col_type == MDB_OLE) && f.siz < MDB_MEMO_OVERHEAD) return false;
    return true;
}

// One row of another page, found by its page-and-row number, checked to lie inside that page.
const unsigned char* otherPageRow(MdbHandle* mdb, int pgRow, size_t& len) {
    void* buf = nullptr;
    int off = 0;
    if (mdb_find_pg_row(mdb, pgRow, &buf, &off, &len) != 0) damaged("длинное значение ссылается на отсутствующую страницу");
    off &= kOffsetMask;
    if (!buf || qint64(off) + qint64(len) > qint64(mdb->fmt->pg_size)) damaged("длинное значение выходит за пределы своей страницы");
    return static_cast<const unsigned char*>(buf) + off;
}

// Memo and OLE values: a 12-byte header in the row, the data inline, on one other page or
// in a chain of pages.
QByteArray readLongValue(MdbHandle* mdb, int start, int size) {
    const guint32 header = readAt<guint32>(mdb->pg_buf, start);
    const guint32 length = header & 0x00ffffffu;
    if (header & kInlineValue)
        return QByteArray(reinterpret_cast<const char*>(mdb->pg_buf) + start + MDB_MEMO_OVERHEAD, size - MDB_MEMO_OVERHEAD);
    int pgRow = readAt<gint32>(mdb->pg_buf, start + 4);
    size_t len = 0;
    if (header & kSinglePageValue) {
        const unsigned char* p = otherPageRow(mdb, pgRow, len);
        return QByteArray(reinterpret_cast<const char*>(p), qsizetype(len));
    }
    if (header & 0xff000000u) return {};  // flags this reader does not know
    QByteArray out;
    out.reserve(length);
    while (pgRow != 0 && out.size() < qsizetype(length)) {
        const unsigned char* p = otherPageRow(mdb, pgRow, len);
        // Every link carries data: a link without any would let a chain go round for ever.
        if (len <= 4) damaged("цепочка страниц длинного значения разорвана");
        out.append(reinterpret_cast<const char*>(p) + 4, qsizetype(len) - 4);
        pgRow = readAt<gint32>(p, 0);
    }
    if (out.size() > qsizetype(length)) out.truncate(length);
    return out;
}

QString jetDateText(double days) {
    // Days since 30 December 1899; the fraction is the time of day, whatever the sign.
    const double whole = std::trunc(days);
    qint64 seconds = std::llround(std::fabs(days - whole) * 86400.0);
    QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    if (seconds >= 86400) {
        date = date.addDays(1);
        seconds -= 86400;
    }
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.year(), date.month(), date.day(),
                             int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

double singleToDouble(float f) {
    // A Jet single such as 0.1 should arrive as 0.1, not as 0.100000001490116.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    std::from_chars(buf, r.ptr, d);
    return d;
}

// `buf` belongs to the column and outlives the insert's step, so SQLite need not copy it.
void bindUtf8(sqlite3_stmt* st, int pos, const std::string& buf) {
    sqlite3_bind_text(st, pos, buf.data(), int(buf.size()), SQLITE_STATIC);
}

void bindGString(sqlite3_stmt* st, int pos, char* text) {
    GString owned(text);
    if (owned)
        sqlite3_bind_text(st, pos, owned.get(), -1, SQLITE_TRANSIENT);
    else
        sqlite3_bind_null(st, pos);
}

// Binds the value of one cracked field to insert parameter `pos`; `text` is the column's own
// buffer for decoded text.
void bindField(MdbHandle* mdb, MdbColumn* col, const MdbField& f, sqlite3_stmt* st, int pos, std::string& text) {
    const unsigned char* page = mdb->pg_buf;
    // A boolean is kept in the null mask alone: a set bit is true.
    if (col->col_type == MDB_BOOL) {
        sqlite3_bind_int(st, pos, f.is_null ? 0 : 1);
        return;
    }
    if (f.is_null) {
        sqlite3_bind_null(st, pos);
        return;
    }
    const int at = f.start;
    switch (col->col_type) {
    case MDB_BYTE: sqlite3_bind_int(st, pos, page[at]); break;
    case MDB_INT: sqlite3_bind_int(st, pos, readAt<qint16>(page, at)); break;
    case MDB_LONGINT:
    case MDB_COMPLEX: sqlite3_bind_int64(st, pos, readAt<qint32>(page, at)); break;
    case MDB_MONEY: sqlite3_bind_double(st, pos, double(readAt<qint64>(page, at)) / 10000.0); break;
    case MDB_FLOAT: sqlite3_bind_double(st, pos, singleToDouble(readAt<float>(page, at))); break;
    case MDB_DOUBLE: sqlite3_bind_double(st, pos, readAt<double>(page, at)); break;
    case MDB_DATETIME:
        text = jetDateText(readAt<double>(page, at)).toStdString();
        bindUtf8(st, pos, text);
        break;
    case MDB_TEXT:
        if (isJet3(mdb)) {
            bindGString(st, pos, mdb_col_to_string(mdb, mdb->pg_buf, at, MDB_TEXT, f.siz));
        } else {
            DecodeJet4Text(page + at, size_t(f.siz), text);
            bindUtf8(st, pos, text);
        }
        break;
    case MDB_MEMO:
        if (isJet3(mdb)) {
            bindGString(st, pos, mdb_col_to_string(mdb, mdb->pg_buf, at, MDB_MEMO, f.siz));
        } else {
            const QByteArray raw = readLongValue(mdb, at, f.siz);
            DecodeJet4Text(reinterpret_cast<const unsigned char*>(raw.constData()), size_t(raw.size()), text);
            bindUtf8(st, pos, text);
        }
        break;
    case MDB_OLE: {
        const QByteArray raw = readLongValue(mdb, at, f.siz);
        sqlite3_bind_blob(st, pos, raw.constData(), int(raw.size()), SQLITE_TRANSIENT);
        break;
    }
    case MDB_BINARY: sqlite3_bind_blob(st, pos, page + at, f.siz, SQLITE_TRANSIENT); break;
    case MDB_REPID: bindGString(st, pos, mdb_uuid_to_string(mdb->pg_buf, at)); break;
    case MDB_NUMERIC: bindGString(st, pos, mdb_numeric_to_string(mdb, at, col->col_scale, col->col_prec)); break;
    default: sqlite3_bind_null(st, pos); break;
    }
}

}  // namespace

QString JetColumn::sqlType() const {
    switch (type) {
    case MDB_BOOL: return QStringLiteral("BOOLEAN");
    case MDB_BYTE: return QStringLiteral("TINYINT");
    case MDB_INT: return QStringLiteral("SMALLINT");
    case MDB_LONGINT:
    case MDB_COMPLEX: return QStringLiteral("INTEGER");
    case MDB_MONEY: return QStringLiteral("DECIMAL(19,4)");
    case MDB_FLOAT: return QStringLiteral("FLOAT");
    case MDB_DOUBLE: return QStringLiteral("DOUBLE");
    case MDB_DATETIME: return QStringLiteral("DATETIME");
    case MDB_TEXT: return QStringLiteral("VARCHAR(%1) COLLATE NOCASE").arg(size);
    case MDB_MEMO: return QStringLiteral("TEXT COLLATE NOCASE");
    case MDB_REPID: return QStringLiteral("VARCHAR(38)");
    case MDB_NUMERIC: return QStringLiteral("NUMERIC");
    default: return QStringLiteral("BLOB");
    }
}

struct JetDatabase::Impl {
    QString path;
    QFile file;
    MdbHandle* mdb = nullptr;
};

JetDatabase::JetDatabase(const QString& path) : d_(std::make_unique<Impl>()) {
    d_->path = path;
    d_->file.setFileName(path);
    if (!QFileInfo(path).isFile() || !d_->file.open(QIODevice::ReadOnly))
        throw JetError("файл не открывается");
    // Pages are read from a mapping of the file rather than by a seek and a read each.
    if (uchar* data = d_->file.map(0, d_->file.size()))
        d_->mdb = mdb_open_buffer(data, size_t(d_->file.size()), MDB_NOFLAGS);
    if (!d_->mdb)
        d_->mdb = mdb_open(QFile::encodeName(QFileInfo(path).absoluteFilePath()).constData(), MDB_NOFLAGS);
    if (!d_->mdb) throw JetError("файл не является базой данных .mdb");
    // Jet writes whole pages, and every file has at least its system tables in the catalog:
    // anything less is a file cut short.
    const qint64 pageSize = d_->mdb->fmt->pg_size;
    if (d_->file.size() % pageSize != 0 || d_->file.size() < kMinimumPages * pageSize) {
        mdb_close(d_->mdb);
        throw JetFileDamaged("файл обрезан: он кончается посреди страницы");
    }
    if (!mdb_read_catalog(d_->mdb, MDB_TABLE) || d_->mdb->num_catalog == 0) {
        mdb_close(d_->mdb);
        throw JetFileDamaged("не читается перечень таблиц файла");
    }
}

JetDatabase::~JetDatabase() {
    if (d_->mdb) mdb_close(d_->mdb);
}

QString JetDatabase::path() const { return d_->path; }

QStringList JetDatabase::tableNames() const {
    QStringList names;
    for (unsigned i = 0; i < d_->mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(d_->mdb->catalog, i));
        if (e->object_type == MDB_TABLE && mdb_is_user_table(e)) names << QString::fromUtf8(e->object_name);
    }
    return names;
}

bool JetDatabase::hasTable(const QString& table) const { return findTable(d_->mdb, table) != nullptr; }

std::vector<JetColumn> JetDatabase::columns(const QString& table) const {
    TableDef def(d_->mdb, table);
    std::vector<JetColumn> cols;
    for (unsigned i = 0; i < def->num_cols; ++i) cols.push_back(describe(d_->mdb, def.column(i)));
    return cols;
}

qint64 JetDatabase::copyTable(const QString& table, db::Connection& dst, const QString& target) const {
    MdbHandle* mdb = d_->mdb;
    TableDef def(mdb, table);
    const unsigned ncols = def->num_cols;
    if (ncols == 0) throw JetError(QStringLiteral("в таблице \"%1\" нет столбцов").arg(table).toStdString());

    QStringList decls, params;
    for (unsigned i = 0; i < ncols; ++i) {
        const JetColumn c = describe(mdb, def.column(i));
        decls << db::quoteIdentifier(c.name) + QLatin1Char(' ') + c.sqlType();
        params << QStringLiteral("?%1").arg(i + 1);
    }
    const QString name = db::quoteIdentifier(target.isEmpty() ? QString::fromUtf8(def->name) : target);

    db::Transaction tx(dst);
    dst.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(name, decls.join(QStringLiteral(", "))));
    db::Statement insert = dst.prepare(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(name, params.join(QLatin1Char(','))));
    sqlite3_stmt* st = insert.handle();

    std::vector<MdbField> fields(ncols);
    std::vector<std::string> texts(ncols);
    qint64 copied = 0;
    const int pageSize = int(mdb->fmt->pg_size);
    const int rowCountAt = mdb->fmt->row_count_offset;
    if (mdb_rewind_table(def.get()) != 0) damaged(QStringLiteral("не начинается чтение таблицы \"%1\"").arg(table).toStdString());
    // Walk the table's data pages and crack every live row in place; the values go straight
    // from the page buffer into the insert's parameters. Nothing on a page is trusted: the row
    // table, every row and every value are checked to lie inside the page before they are read.
    while (mdb_read_next_dpg(def.get())) {
        const int rows = readAt<quint16>(mdb->pg_buf, rowCountAt);
        if (rowCountAt + 2 + 2 * rows > pageSize) damaged("страница данных объявляет больше строк, чем в ней помещается");
        for (int r = 0; r < rows; ++r) {
            int start = 0;
            size_t size = 0;
            if (mdb_find_row(mdb, r, &start, &size) != 0 || size == 0) continue;
            if (start & kDeletedRow) continue;
            start &= kOffsetMask;
            if (qint64(start) + qint64(size) > pageSize) damaged("строка выходит за пределы своей страницы");
            if (mdb_crack_row(def.get(), start, size, fields.data()) < 0) damaged("строка не разбирается на значения");
            for (unsigned i = 0; i < ncols; ++i) {
                if (fields[i].colnum < 0 || unsigned(fields[i].colnum) >= ncols) damaged("строка ссылается на неизвестный столбец");
                if (!fieldInside(def.column(fields[i].colnum), fields[i], start, start + int(size)))
                    damaged("значение выходит за пределы своей строки");
            }
            for (unsigned i = 0; i < ncols; ++i)
                bindField(mdb, def.column(fields[i].colnum), fields[i], st, int(i) + 1, texts[i]);
            insert.exec();
            ++copied;
        }
    }
    // A truncated file or a damaged page map loses rows without any other sign.
    if (copied != qint64(def->num_rows))
        damaged(QStringLiteral("из таблицы \"%1\" %2 %3 из %4 %5")
                    .arg(table, NumberForm(copied, "прочитана", "прочитано", "прочитано"),
                         CountWords(copied, "строка", "строки", "строк"), QString::number(def->num_rows),
                         NumberForm(def->num_rows, "объявленной", "объявленных", "объявленных"))
                    .toStdString());
    tx.commit();
    return copied;
}

}  // namespace velm::jet
