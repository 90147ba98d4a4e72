// Kind 1: the list of plots. A plot is found by the normal form of its cadastral number and
// updated, or appended; its calculation-type row follows CalcNo in the same transaction.
#include "CellValues.h"
#include "LoaderSupport.h"
#include "Loaders.h"
#include "core/kladr/KladrPlace.h"
#include <array>
#include <climits>

namespace velm::excel {

namespace {

const QString kNumber = QStringLiteral("CadastralNo2");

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

}  // namespace

void LoadParcels(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    if (ctx.job.deleteOld) {
        if (ctx.job.kladrCode.isEmpty())
            db.exec(QStringLiteral("DELETE FROM Parcels"));
        else
            db.exec(QStringLiteral("DELETE FROM Parcels WHERE KLADR LIKE ?"), {ctx.job.kladrPattern});
    }
    const TableColumns columns(db, QStringLiteral("Parcels"));
    RequireKnownFields(ctx, columns, isSpecial);
    const RELATION* numberPair = ctx.pair(kNumber);
    if (!numberPair) throw LoadAborted(QStringLiteral("не указан столбец кадастрового номера"));

    CachedQuery findPlot(db, QStringLiteral("SELECT ID, KLADR, CalcNo FROM Parcels WHERE CadastralNo = ? LIMIT 1"));
    CachedQuery findSegment(db, QStringLiteral("SELECT ID FROM Segments WHERE CodeCalcVRI = ? COLLATE BINARY LIMIT 1"));
    CachedQuery unlink(db, QStringLiteral("UPDATE Type1 SET ZorID = NULL WHERE ParcelID = ?"));
    TypeRows types(db);
    RowWriter parcels(db, QStringLiteral("Parcels"));
    RowValues v;  // one row's values; its lists keep their room from row to row

    ctx.forEachRow([&](int row) {
        const QString received = ctx.cell(row, *numberPair);
        const auto number = ParseCadastralNumber(received);
        if (!number) {
            ctx.columnSkip(row, *numberPair, QStringLiteral("содержит неверный кадастровый номер"));
            return false;
        }
        const QString normal = number->normal();
        qint64 id = 0;
        QString storedKladr;
        int oldType = 0;
        const bool found = findPlot.readFirst({normal}, [&](const db::Statement& plot) {
            id = plot.int64(0);
            storedKladr = plot.text(1);
            oldType = static_cast<int>(plot.int64(2));
        });

        v.clear();
        if (!found) {
            v.set(QStringLiteral("CadastralNo"), normal);
            v.set(kNumber, received);
        }
        bool kladrSeen = false, typeSeen = false;
        qint64 newType = 0;
        QString district;
        for (const RELATION& r : ctx.relations()) {
            const QString& name = r.FieldName;
            if (name == QLatin1String("CadastralNo") || name == kNumber || name == QLatin1String("CodeVRI") ||
                name == QLatin1String("SegmentNo"))
                continue;
            if (name == QLatin1String("CodeCalcVRI")) {
                const QString text = ctx.cell(row, r);
                const auto segment = text.isEmpty() ? std::nullopt : findSegment.first({text});
                v.set(QStringLiteral("SegmentID"), segment ? (*segment)[0] : QVariant());
            } else if (name == QLatin1String("CalcNo")) {
                typeSeen = true;
                const auto number = ctx.numberCell(row, r);
                const QString text = number ? QString() : ctx.cell(row, r);
                const auto n = number             ? WholeNumber(*number, INT_MIN, INT_MAX)
                               : text.isEmpty() ? std::optional<qint64>(0)
                                                : ParseCellInteger(text, INT_MIN, INT_MAX);
                if (!n) {
                    ctx.columnSkip(row, r, QStringLiteral("содержит неверные данные"));
                    return false;
                }
                newType = *n;
                if (newType >= 1 && newType <= 7) v.set(QStringLiteral("CalcNo"), newType);
            } else if (name == QLatin1String("KLADR")) {
                const auto code = NormaliseKladr(ctx.cell(row, r));
                if (!code) {
                    ctx.columnSkip(row, r, QStringLiteral("содержит неверный КЛАДР"));
                    return false;
                }
                kladrSeen = true;
                district = KladrPlaceCode(*code);
            } else {
                const ColumnInfo& column = *columns.find(name);
                const TypedCell t = StoreTypedCell(ctx, row, r, column, v);
                if (name == QLatin1String("Area") && t.value.toDouble() <= 0) {
                    if (column.required) {
                        ctx.columnSkip(row, r, QStringLiteral("содержит неверные данные"));
                        return false;
                    }
                    ctx.columnNote(row, r, QStringLiteral("содержит неверные данные"));
                }
            }
        }
        const bool kladrChanged = kladrSeen && storedKladr != district;
        if (kladrChanged) v.set(QStringLiteral("KLADR"), district);
        try {
            if (found)
                parcels.update(v, QStringLiteral("ID"), id);
            else
                id = parcels.insert(v);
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
                ctx.line(received + QStringLiteral(": ошибка при разрыве связи с землепользованием..."));
                return false;
            }
            if (!storedKladr.isEmpty())
                notes << received + QStringLiteral(": связь с землепользованием разорвана по причине смены КЛАДЕР...");
        }
        if (typeSeen) {
            if (newType < 1 || newType > 7) {
                notes << LoadContext::rowNoteText(row, QStringLiteral("неверный номер вида расчета (%1)").arg(newType));
            } else {
                const int t = static_cast<int>(newType);
                const auto step = [&](CachedQuery& q, const QString& reason, int type) {
                    try {
                        return q.exec({id});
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
        for (const QString& n : notes) ctx.line(n);
        return true;
    }, LoadContext::RowRerun::Allowed);
}

}  // namespace velm::excel
