// Kind 2: regional soil varieties, one new variety per sheet row; its soil type, lithology and
// suitability must exist in their reference tables, an unknown additional sign is dropped.
#include "LoaderSupport.h"
#include "Loaders.h"
#include "platform/CountWords.h"

namespace velm::excel {

// Each sheet row becomes one new RegPochvy record. Its cells are typed into values, and the soil
// type, lithology and suitability codes are checked against their reference tables. Unknown
// additional signs are zeroed, and only then is the row inserted.
void LoadRegPochvy(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    if (ctx.job.deleteOld) {
        // Soil rows of land users point to the varieties: deleting these would leave them pointing
        // at nothing, and the run would value them from zeros.
        const qint64 used = db.scalar(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE RegPochvaID IN "
                                                     "(SELECT ID FROM RegPochvy)"))
                                .toLongLong();
        if (used > 0) {
            QStringList users;
            // The names are read with LIMIT 6 so that a sixth name shows the list goes on: with
            // eight land users, five names are listed and the sixth is replaced by "...".
            db::Statement st = db.prepare(QStringLiteral(
                "SELECT DISTINCT Zors.Name FROM ZorPochvy JOIN Zors ON Zors.ID = ZorPochvy.ZorID "
                "WHERE ZorPochvy.RegPochvaID IN (SELECT ID FROM RegPochvy) ORDER BY Zors.Name LIMIT 6"));
            while (st.step()) users << st.text(0);
            if (users.size() > 5) users.last() = QStringLiteral("...");
            throw LoadAborted(QStringLiteral("почвенные разновидности нельзя удалить перед загрузкой: на них ссылаются "
                                             "почвенные разности землепользований (записей: %1; землепользования: %2)")
                                  .arg(used)
                                  .arg(users.join(QStringLiteral(", "))));
        }
        ctx.deleteBeforeLoading([&] { db.exec(QStringLiteral("DELETE FROM RegPochvy")); });
    }
    const TableColumns columns(db, QStringLiteral("RegPochvy"));
    RequireKnownFields(ctx, columns, {});
    // PochvaID and LitologyID are required whatever the column's own required flag says; any other
    // field follows that flag.
    const auto required = [&](const QString& name) {
        return name == QLatin1String("PochvaID") || name == QLatin1String("LitologyID") || columns.find(name)->required;
    };
    CachedQuery soilType(db, QStringLiteral("SELECT 1 FROM Pochvy WHERE ID = ?"));
    CachedQuery lithology(db, QStringLiteral("SELECT 1 FROM Litology WHERE ID = ?"));
    CachedQuery suitability(db, QStringLiteral("SELECT 1 FROM PriznakiPrigodn WHERE ID = ?"));
    CachedQuery extraSign(db, QStringLiteral("SELECT 1 FROM PriznakiDop WHERE ID = ?"));
    RowWriter varieties(db, QStringLiteral("RegPochvy"));

    ctx.forEachRow([&](int row) {
        RowValues v;
        for (const RELATION& r : ctx.relations()) {
            const ColumnInfo& column = *columns.find(r.FieldName);
            const QString text = ctx.cell(row, r);
            // An empty required cell refuses the whole row before any later cell of it is read.
            if (required(r.FieldName) && text.isEmpty()) {
                ctx.columnSkip(row, r, QStringLiteral("нет данных"));
                return false;
            }
            // For fields that FactorIdOf gives a positive number under the PriznID prefix, an
            // empty cell is stored as NULL without typing. The sign check below reads that NULL as
            // 0 and leaves it alone.
            if (text.isEmpty() && FactorIdOf(r.FieldName, QStringLiteral("PriznID")) > 0) {
                // An empty sign is no sign, as a variety typed in the window has it.
                v.set(r.FieldName, QVariant());
                continue;
            }
            // A truncated text is still stored; the note gives the column's size in characters.
            if (StoreTypedCell(ctx, row, r, column, v).truncated)
                ctx.columnNote(row, r, QStringLiteral("содержит текст размером более %1").arg(CountWords(column.size, "знака", "знаков", "знаков")));
        }
        bool refused = false;
        // A failed check records its skip but does not return, so every bad reference code of the
        // row is reported before the insert is refused.
        const auto check = [&](CachedQuery& table, const QString& column, const QString& reason) {
            if (!table.first({v.get(column).toLongLong()})) {
                ctx.rowSkip(row, reason);
                refused = true;
            }
        };
        check(soilType, QStringLiteral("PochvaID"), QStringLiteral("ошибка в коде типа почвенной разновидности"));
        check(lithology, QStringLiteral("LitologyID"), QStringLiteral("ошибка в коде типа литологического строения почвы"));
        // A missing or zero suitability code defaults to 1 before it is checked: an empty cell
        // reads as 0 and is stored as 1.
        if (v.get(QStringLiteral("PriznakPrigodnID")).toLongLong() == 0) v.set(QStringLiteral("PriznakPrigodnID"), 1);
        check(suitability, QStringLiteral("PriznakPrigodnID"), QStringLiteral("ошибка в коде признака пригодности почвы"));
        // An unknown sign in PriznID1 to PriznID6 does not refuse the row: it gets a protocol line
        // and is replaced by 0.
        for (int j = 1; j <= 6; ++j) {
            const QString name = QStringLiteral("PriznID%1").arg(j);
            const qint64 code = v.get(name).toLongLong();
            if (code != 0 && !extraSign.first({code})) {
                ctx.line(QStringLiteral("Строка %1 содержит код не используемого дополнительного признака с номером %2")
                             .arg(row)
                             .arg(code));
                v.set(name, 0);
            }
        }
        // The refusal waits until here so that the sign lines are written for a refused row too.
        if (refused) return false;
        try {
            varieties.insert(v);
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("ошибка при добавлении"));
            return false;
        }
        return true;
    });
}

}  // namespace velm::excel
