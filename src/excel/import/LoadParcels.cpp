// Kind 1: the list of plots. A plot is found by the normal form of its cadastral number and
// updated, or appended; its calculation-type row follows CalcNo in the same transaction.
#include "CellValues.h"
#include "IndexesAtEnd.h"
#include "LoaderSupport.h"
#include "Loaders.h"
#include "PlotNumberFilter.h"
#include "QuotedText.h"
#include "PreparedRows.h"
#include "core/kladr/KladrPlace.h"
#include "platform/db/Statement.h"
#include <QHash>
#include <array>
#include <climits>
#include <map>
#include <vector>

namespace velm::excel {

namespace {

const QString kNumber = QStringLiteral("CadastralNo2");
const QString kKladr = QStringLiteral("KLADR");

bool isSpecial(const QString& name) {
    for (const char* s : {"CadastralNo", "CadastralNo2", "CodeCalcVRI", "CalcNo", "KLADR", "CodeVRI", "SegmentNo"})
        if (name == QLatin1String(s)) return true;
    return false;
}

// The statements on Type1 .. Type7 (the table name is built from a checked type number).
struct TypeRows {
    explicit TypeRows(const db::Connection& c) {
        for (int t = 1; t <= 7; ++t) {
            const QString table = QStringLiteral("Type%1").arg(t);
            has[t].emplace(c, QStringLiteral("SELECT ParcelID FROM %1 WHERE ParcelID = ?").arg(table));
            add[t].emplace(c, QStringLiteral("INSERT INTO %1 (ParcelID) VALUES (?)").arg(table));
            drop[t].emplace(c, QStringLiteral("DELETE FROM %1 WHERE ParcelID = ?").arg(table));
        }
    }
    std::array<std::optional<CachedQuery>, 8> has, add, drop;
};

// The code of a plot's district: its 13 characters where the cell gave an ASCII code, which then
// need no text of their own, else as a text.
struct District {
    std::array<char, 13> ascii{};
    bool isAscii = false;
    QString text;
    bool sameAs(const QString& stored) const {
        return isAscii ? stored == QLatin1StringView(ascii.data(), qsizetype(ascii.size())) : stored == text;
    }
    void setInto(RowValues& values, const QString& column) const {
        if (isAscii)
            values.setUtf8(column, std::string_view(ascii.data(), ascii.size()));
        else
            values.setText(column, text);
    }
    void clear() {
        isAscii = false;
        text.clear();
    }
};

// A row of plots as its cells give it, before the plot is looked up.
struct PlotRow {
    // The values of a new plot: CadastralNo (the normal form of the cadastral number) and
    // CadastralNo2 (the number as received) first, then the pairs' values in the order of the
    // pairs, then KLADR when the row gives an address code.
    RowValues values;
    std::uint64_t hash = 0;  // of the normal form (PlotNumberFilter::hashOf)
    QString normal() const { return values.value(0).toString(); }
    QString received() const { return values.value(1).toString(); }
    qsizetype pairValues = 0;  // how many values the cells gave (the store may add KLADR)
    // SegmentID is the segment of this code (and use, where the sheet gives one): `segment`, or
    // none when the segments table has no such segment.
    bool segmentByCode = false;
    QString segmentCode;
    QString segmentUse;
    std::optional<qint64> segment;
    bool typeSeen = false;
    qint64 newType = 0;
    // The cell as written when it is no whole number (a text, an empty cell, a fraction).
    std::optional<QString> typeText;
    bool kladrSeen = false;
    District district;
    // Emptied for the next row, the room of its values kept.
    void clear() {
        values.clear();
        hash = 0;
        pairValues = 0;
        segmentByCode = false;
        segmentCode.clear();
        segmentUse.clear();
        segment.reset();
        typeSeen = false;
        newType = 0;
        typeText.reset();
        kladrSeen = false;
        district.clear();
    }
};

// The segments of the project by their calculation code: several segments may share a code and
// differ in their use kind ("Сельхоз" and "Сенокосы" both 01:010, with uses 1.0 and 1.2).
class SegmentCatalogue {
public:
    struct Segment {
        qint64 id;
        QString use;
        QString name;
    };
    explicit SegmentCatalogue(const db::Connection& db) {
        db::Statement st = db.prepare(QStringLiteral("SELECT ID, CodeCalcVRI, CodeVRI, NameVRI FROM Segments "
                                                     "WHERE CodeCalcVRI IS NOT NULL ORDER BY ID"));
        while (st.step()) byCode_[st.text(1)].push_back({st.int64(0), st.text(2), st.text(3)});
    }
    // The segments of a code (exactly as written), of that use when one is given: a use given as a
    // number matches the use written as that number ("1" and "1.0").
    std::vector<const Segment*> find(const QString& code, const QString& use, std::optional<double> useNumber) const {
        std::vector<const Segment*> out;
        const auto it = byCode_.constFind(code);
        if (it == byCode_.cend()) return out;
        for (const Segment& s : *it)
            if (use.isEmpty() || s.use == use || (useNumber && ParseCellNumber(s.use) == useNumber)) out.push_back(&s);
        return out;
    }

private:
    QHash<QString, std::vector<Segment>> byCode_;
};

}  // namespace

void LoadParcels(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    if (ctx.job.deleteOld) {
        ctx.deleteBeforeLoading([&] {
            if (ctx.job.kladrCode.isEmpty())
                db.exec(QStringLiteral("DELETE FROM Parcels"));
            else
                db.exec(QStringLiteral("DELETE FROM Parcels WHERE KLADR LIKE ?"), {ctx.job.kladrPattern});
        });
    }
    // A load into an empty table (a new project, or one whose plots were just deleted) appends
    // every plot: the table's indexes are made once at its end, and the plots it appended stand
    // in for the index of the numbers meanwhile. Only in the run's own transaction, kept as one
    // to the end, so that a failed read or a failure to make the indexes leaves the project as
    // it was, indexes included.
    std::optional<IndexesAtEnd> indexesAtEnd;
    std::optional<AppendedPlots> appended;
    if (ctx.feed().bring && db.inTransaction() &&
        db.scalar(QStringLiteral("SELECT NOT EXISTS (SELECT 1 FROM Parcels)")).toLongLong() == 1) {
        indexesAtEnd.emplace(db, QStringLiteral("Parcels"));
        appended.emplace();
        ctx.keepOneTransaction();
    }
    const TableColumns columns(db, QStringLiteral("Parcels"));
    RequireKnownFields(ctx, columns, isSpecial);
    const RELATION* numberPair = ctx.pair(kNumber);
    if (!numberPair) throw LoadAborted(QStringLiteral("не указан столбец кадастрового номера"));

    CachedQuery findPlot(db, QStringLiteral("SELECT ID, KLADR, CalcNo FROM Parcels WHERE CadastralNo = ? LIMIT 1"));
    CachedQuery findAppended(db, QStringLiteral("SELECT ID, KLADR, CalcNo FROM Parcels WHERE ID = ? AND CadastralNo = ?"));
    // Read once: the rows are made ready on a thread of their own, which reads no database.
    const SegmentCatalogue segments(db);
    CachedQuery unlink(db, QStringLiteral("UPDATE Type1 SET ZorID = NULL WHERE ParcelID = ?"));
    TypeRows types(db);
    RowWriter parcels(db, QStringLiteral("Parcels"));
    // A plot of another region would be stored under an address no page of this project shows,
    // and still go into the region's results: refused, as the list for rating refuses it.
    const QString region = db.scalar(QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = 'KLADR' "
                                                    "COLLATE BINARY LIMIT 1"))
                               .toString()
                               .left(2);
    const std::string regionUtf8 = region.toStdString();
    // Every plot appended by this run gets an ID above the last one there is now.
    const qint64 lastIdBefore = db.scalar(QStringLiteral("SELECT IFNULL(MAX(ID), 0) FROM Parcels")).toLongLong();
    PlotsGivenAgain givenAgain;
    // Rows whose segment code (with the use given) the segments table lacks, or that give none, by
    // code and use; each row counted once although a row may be stored again after its group was
    // undone (rows run again are never new).
    std::map<std::pair<QString, QString>, int> unknownSegments;
    int lastRowSeen = 0;
    // The segment's own columns are shown beside a plot but are not its columns: their cells
    // are not stored, and the protocol says so once. The use kind chooses among the segments of
    // the code the row gives.
    const RELATION* codePair = ctx.pair(QStringLiteral("CodeCalcVRI"));
    const RELATION* usePair = codePair ? ctx.pair(QStringLiteral("CodeVRI")) : nullptr;
    for (const RELATION& r : ctx.relations())
        if ((r.FieldName == QLatin1String("CodeVRI") && &r != usePair) || r.FieldName == QLatin1String("SegmentNo"))
            ctx.line(QStringLiteral("Столбец \"%1\" не загружен: сегмент участка выбирается по коду расчета вида "
                                    "использования и виду использования")
                         .arg(ctx.header(r)));
    RowValues v;  // the values written into a plot found; its lists keep their room from row to row
    const QString segmentId = QStringLiteral("SegmentID");
    const qint64 plotsBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong();
    qint64 lookedUp = 0;
    std::optional<PlotNumberFilter> known;

    // What each pair's cell is for, in the order of the pairs; the numbers and the segment's own
    // columns are left out here.
    struct Pair {
        enum Role { SegmentCode, CalcType, Kladr, Column } role;
        const RELATION* relation;
        const ColumnInfo* column = nullptr;
        bool segmentId = false, area = false;
    };
    std::vector<Pair> pairs;
    for (const RELATION& r : ctx.relations()) {
        const QString& name = r.FieldName;
        if (name == QLatin1String("CadastralNo") || name == kNumber || name == QLatin1String("CodeVRI") ||
            name == QLatin1String("SegmentNo"))
            continue;
        if (name == QLatin1String("CodeCalcVRI"))
            pairs.push_back({Pair::SegmentCode, &r});
        else if (name == QLatin1String("CalcNo"))
            pairs.push_back({Pair::CalcType, &r});
        else if (name == QLatin1String("KLADR"))
            pairs.push_back({Pair::Kladr, &r});
        else
            pairs.push_back({Pair::Column, &r, columns.find(name), name == segmentId, name == QLatin1String("Area")});
    }

    // The cells of a row, read and checked ahead of the store.
    const auto prepare = [&](int row, PlotRow& p) {
        // The number as the cell's bytes give it where they are its text, else as its text.
        const auto bytes = ctx.utf8Cell(row, *numberPair);
        const auto asItIs = bytes ? UnchangedCellText(*bytes, 0) : std::nullopt;
        const QString received = asItIs ? QString() : ctx.cell(row, *numberPair);
        const auto number = asItIs ? ParseCadastralNumber(*asItIs) : ParseCadastralNumber(received);
        if (!number) {
            ctx.columnSkip(row, *numberPair, QStringLiteral("содержит неверный кадастровый номер"));
            return false;
        }
        char normal[CadastralNumber::kNormalMax];
        const std::string_view normalText(normal, number->writeNormal(normal));
        p.hash = PlotNumberFilter::hashOfLatin1(normalText);
        p.values.setUtf8(QStringLiteral("CadastralNo"), normalText);
        if (asItIs)
            p.values.setUtf8(kNumber, *asItIs);
        else
            p.values.setText(kNumber, received);
        for (const Pair& pair : pairs) {
            const RELATION& r = *pair.relation;
            switch (pair.role) {
            case Pair::SegmentCode:
                // The code's segment is chosen once every cell is read.
                p.segmentCode = ctx.cell(row, r);
                p.values.setNull(segmentId);
                p.segmentByCode = true;
                break;
            case Pair::CalcType: {
                // A cell that is no whole number (a text, an empty cell) names no type: the plot
                // is stored with the type it has, and the store's note quotes the cell as written.
                p.typeSeen = true;
                const auto number = ctx.numberCell(row, r);
                const QString text = number ? QString() : ctx.cell(row, r);
                const auto n = number             ? WholeNumber(*number, INT_MIN, INT_MAX)
                               : text.isEmpty() ? std::optional<qint64>()
                                                : ParseCellInteger(text, INT_MIN, INT_MAX);
                p.newType = n.value_or(0);
                if (!n) p.typeText = ctx.cell(row, r);
                if (p.newType >= 1 && p.newType <= 7) p.values.setInt64(QStringLiteral("CalcNo"), p.newType);
                break;
            }
            case Pair::Kladr: {
                // A code given as ASCII text, in the project's region, is read from its bytes.
                const auto bytes = ctx.utf8Cell(row, r);
                const auto asItIs = bytes ? UnchangedCellText(*bytes, 0) : std::nullopt;
                const auto ascii = asItIs ? NormaliseKladr(*asItIs) : std::nullopt;
                if (ascii && std::string_view(ascii->data(), ascii->size()).starts_with(regionUtf8)) {
                    p.kladrSeen = true;
                    p.district.isAscii = true;
                    KladrPlaceCode(ascii->data(), p.district.ascii.data());
                    break;
                }
                const auto code = NormaliseKladr(ctx.cell(row, r));
                if (!code) {
                    ctx.columnSkip(row, r, QStringLiteral("содержит неверный КЛАДР"));
                    return false;
                }
                if (!region.isEmpty() && !code->startsWith(region)) {
                    ctx.columnSkip(row, r, QStringLiteral("код КЛАДР (%1) не относится к региону проекта (%2)")
                                               .arg(*code, region));
                    return false;
                }
                p.kladrSeen = true;
                p.district.text = KladrPlaceCode(*code);
                break;
            }
            case Pair::Column: {
                const ColumnInfo& column = *pair.column;
                if (pair.area && column.range) {
                    // An area the plot cannot have is not stored, unless the database requires
                    // one: the plot is, with a note (its stored area, if any, stays).
                    RowValues area;
                    const TypedCell t = StoreTypedCell(ctx, row, r, column, area, OutOfRange::KeptByLoader);
                    const QString text = ctx.cell(row, r);
                    const QString why = text.isEmpty() ? QStringLiteral("не указана площадь")
                                                       : OutOfRangeReason(*column.range, t.value.toDouble(), CutForLine(text));
                    if (why.isEmpty()) {
                        p.values.set(r.FieldName, t.value);
                    } else if (column.required) {
                        ctx.columnSkip(row, r, why);
                        return false;
                    } else {
                        ctx.columnNote(row, r, why + QStringLiteral("; площадь не сохранена"));
                    }
                    break;
                }
                const TypedCell t = StoreTypedCell(ctx, row, r, column, p.values);
                if (pair.segmentId && t.status == TypedCell::Store) p.segmentByCode = false;
                break;
            }
            }
        }
        if (p.segmentByCode && !p.segmentCode.isEmpty()) {
            const std::optional<double> useNumber = usePair ? ctx.numberCell(row, *usePair) : std::nullopt;
            if (usePair) p.segmentUse = ctx.cell(row, *usePair);
            const auto found = segments.find(p.segmentCode, p.segmentUse, useNumber);
            if (found.size() > 1) {
                // A plot on one of them would be put on another without a word.
                QStringList names;
                for (const SegmentCatalogue::Segment* s : found) names << s->name;
                const QString code = CutForLine(p.segmentCode), named = CutForLine(names.join(QStringLiteral(", ")));
                ctx.columnSkip(row, *codePair,
                               p.segmentUse.isEmpty()
                                   ? QStringLiteral("код \"%1\" есть у нескольких сегментов (%2), укажите вид использования")
                                         .arg(code, named)
                                   : QStringLiteral("код \"%1\" с видом использования \"%2\" есть у нескольких сегментов (%3)")
                                         .arg(code, CutForLine(p.segmentUse), named));
                return false;
            }
            if (!found.empty()) p.segment = found.front()->id;
        }
        p.pairValues = p.values.size();
        // The address code goes last: the store keeps it only for a plot whose code it changes.
        if (p.kladrSeen) p.district.setInto(p.values, kKladr);
        return true;
    };

    // The plot found or appended, and its calculation-type row.
    const auto store = [&](int row, PlotRow& p) {
        RowValues& values = p.values;
        qint64 id = 0;
        QString storedKladr;
        int oldType = 0;
        const auto read = [&](const db::Statement& plot) {
            id = plot.int64(0);
            storedKladr = plot.text(1);
            oldType = static_cast<int>(plot.int64(2));
        };
        bool found = false;
        if (appended) {
            found = appended->find(p.hash, [&](qint64 candidate) { return findAppended.readFirst({candidate, values.value(0)}, read); });
        } else {
            // Once the load has looked up a quarter as many plots as were stored, reading their
            // numbers into the filter costs less than the look-ups it saves.
            if (!known && ++lookedUp > plotsBefore / 4) known.emplace(db);
            found = (!known || known->mayHold(p.hash)) && findPlot.readFirst({values.value(0)}, read);
        }
        const bool firstRun = row > lastRowSeen;
        lastRowSeen = std::max(lastRowSeen, row);
        bool segmentUnknown = false;
        if (p.segmentByCode) {
            values.set(segmentId, p.segment ? QVariant(*p.segment) : QVariant());
            segmentUnknown = !p.segment;
        }
        const qint64 newType = p.newType;
        const bool typeSeen = p.typeSeen;
        const std::optional<QString> typeText = p.typeText;
        const bool kladrChanged = p.kladrSeen && !p.district.sameAs(storedKladr);
        // As the cells gave them, also when the row runs again; the address code when it changes.
        if (!kladrChanged)
            values.truncate(p.pairValues);
        else if (values.size() == p.pairValues)
            p.district.setInto(values, kKladr);
        try {
            if (found) {
                // A plot found keeps its numbers.
                v.clear();
                v.setFrom(values, 2);
                parcels.update(v, QStringLiteral("ID"), id);
            } else {
                id = parcels.insert(values);
                if (known) known->add(p.hash);
                if (appended) appended->add(p.hash, id);
            }
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("дублирование кадастрового номера участка"));
            return false;
        }

        QStringList notes;
        // The land-use link goes only once the plot itself is stored under its new address.
        if (kladrChanged && found && typeSeen && newType == 1) {
            try {
                unlink.exec({id});
            } catch (const db::DbError&) {
                ctx.line(p.received() + QStringLiteral(": ошибка при разрыве связи с землепользованием..."));
                return false;
            }
            if (!storedKladr.isEmpty())
                notes << p.received() + QStringLiteral(": связь с землепользованием разорвана по причине смены КЛАДЕР...");
        }
        if (typeSeen) {
            if (newType < 1 || newType > 7) {
                notes << LoadContext::rowNoteText(
                    row, typeText ? QStringLiteral("неверный номер вида расчета \"%1\"").arg(CutForLine(*typeText))
                                  : QStringLiteral("неверный номер вида расчета (%1)").arg(newType));
            } else {
                const int t = static_cast<int>(newType);
                const auto step = [&](CachedQuery& q, const QString& reason, int type) {
                    try {
                        return q.execWithId(id);
                    } catch (const db::DbError&) {
                        ctx.rowSkip(row, reason + QString::number(type));
                        throw RowSkipped{};
                    }
                };
                // A plot appended in this row has no type row yet.
                bool present = false;
                try {
                    present = found && types.has[t]->first({id}).has_value();
                } catch (const db::DbError&) {
                    ctx.rowSkip(row, QStringLiteral("ошибка при проверке наличия участка в виде расчета №%1").arg(t));
                    return false;
                }
                if (!present) step(*types.add[t], QStringLiteral("ошибка при включении участка в вид расчета №"), t);
                if (oldType >= 1 && oldType <= 7 && oldType != t)
                    step(*types.drop[oldType], QStringLiteral("ошибка при исключении участка из вида расчета №"), oldType);
            }
        }
        // The same number earlier in this sheet: this row's values replace that row's.
        if (const QString again = givenAgain.stored(row, id, [&] { return p.normal(); }); !again.isEmpty())
            notes << again;
        for (const QString& n : notes) ctx.line(n);
        if (segmentUnknown && firstRun) ++unknownSegments[{p.segmentCode, p.segmentUse}];
        return true;
    };
    // The place of the next row's number in the table of appended plots (or the filter): a
    // random one in megabytes, which would otherwise keep the store waiting on memory.
    // The slot is asked for again a row before it is read: SQLite's own work of the rows between
    // tends to push it out of the cache again.
    std::array<std::uint64_t, 4> aheadHashes{};
    std::size_t aheadAt = 0;
    const auto ahead = [&](const PlotRow& next) {
        next.values.prefetch();
        const std::uint64_t soon = aheadHashes[(aheadAt + 1) % aheadHashes.size()];
        aheadHashes[aheadAt++ % aheadHashes.size()] = next.hash;
        if (appended) {
            appended->prefetch(next.hash);
            appended->prefetch(soon);
        } else if (known) {
            known->prefetch(next.hash);
            known->prefetch(soon);
        }
    };
    ForEachPreparedRow<PlotRow>(ctx, prepare, store, LoadContext::RowRerun::Allowed, ahead);
    if (indexesAtEnd) {
        appended.reset();  // its memory goes before the indexes' sorting takes its own
        indexesAtEnd->make();
    }

    if (codePair) {
        for (const auto& [key, rows] : unknownSegments) {
            const auto& [code, use] = key;
            if (code.isEmpty())
                ctx.line(QStringLiteral("Столбец \"%1\": код не указан, участки сохранены без сегмента (строк: %2)")
                             .arg(ctx.header(*codePair))
                             .arg(rows));
            else if (use.isEmpty())
                ctx.line(QStringLiteral("Столбец \"%1\": код \"%2\" отсутствует в таблице сегментов, участки сохранены без "
                                        "сегмента (строк: %3)")
                             .arg(ctx.header(*codePair), CutForLine(code))
                             .arg(rows));
            else
                ctx.line(QStringLiteral("Столбец \"%1\": код \"%2\" с видом использования \"%3\" отсутствует в таблице "
                                        "сегментов, участки сохранены без сегмента (строк: %4)")
                             .arg(ctx.header(*codePair), CutForLine(code), CutForLine(use))
                             .arg(rows));
            ctx.tally.rowsWithoutSegment += rows;
        }
    }
    // Into a table that was empty every plot there is was added: the count of a whole table reads
    // its smallest index, not every row.
    const qint64 added =
        plotsBefore == 0
            ? db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong()
            : db.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE ID > ?"), {lastIdBefore}).toLongLong();
    ctx.tally.addedPlots = static_cast<int>(added);
    // The plots there were before that a row wrote, each once however many rows gave it (a plot
    // this load added and a later row gave again was added, not updated).
    ctx.tally.updatedPlots = static_cast<int>(std::max<qint64>(0, givenAgain.plots() - added));
}

}  // namespace velm::excel
