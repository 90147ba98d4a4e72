/*
 * Keeps the Factors table, each factor's columns in the plot and analog tables, its GroupFactors
 * rows and its FQValues rows in step. AddFactor, EditFactor and DeleteFactor validate input with
 * checkFactor and read the stored state with readFactor. Each runs inside a db::Transaction and
 * adds or drops columns whenever Standart crosses 1 or the kind changes. groupingUses backs both
 * refusal texts, which EditFactor and DeleteFactor check before writing. Holder tables keep a VID
 * column pointing at FQValues.ID next to a code column named by FactorValueColumn(id, false), and
 * every value edit keeps the two in step.
 */
#include "FactorCatalogue.h"
#include "FactorColumns.h"
#include "FactorLookups.h"
#include "ModelRecords.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <map>
#include <set>

namespace velm::model3 {

namespace {

// Both helpers turn the column functions' false-plus-message result into a db::DbError, so a
// failed column change leaves the caller's transaction by exception before its commit.
void addColumnsOrThrow(db::Connection& c, qint64 id, bool numeric) {
    QString error;
    if (!AddFactorColumns(c, id, numeric, &error)) throw db::DbError(error.toStdString());
}

void dropColumnsOrThrow(db::Connection& c, qint64 id, bool numeric) {
    QString error;
    if (!DropFactorColumns(c, id, numeric, &error)) throw db::DbError(error.toStdString());
}

void checkFactor(const FactorInput& f) {
    if (f.name.trimmed().isEmpty()) throw ModelError(QStringLiteral("Не задано название фактора стоимости."));
    if (f.standart < 0 || f.standart > 2) throw ModelError(QStringLiteral("Недопустимый признак типового фактора."));
    // Only the plots' own sources are allowed; they are checked again where SQL is built.
    static const QStringList sources{kUserDataSource, QStringLiteral("Area"), QStringLiteral("Cost")};
    // QStringList::contains compares with letter case here, so a source that differs only in case
    // is refused.
    if (!sources.contains(f.dataSource)) throw ModelError(QStringLiteral("Недопустимый источник информации фактора: %1").arg(f.dataSource));
}

struct StoredFactor {
    bool numeric;
    int standart;
    bool modeling;
};

// Throws ModelError for an unknown id; callers read it before any write.
StoredFactor readFactor(const db::Connection& c, qint64 id) {
    db::Statement st = c.prepare(QStringLiteral("SELECT Numeric, Standart, Modeling FROM Factors WHERE ID = ?1"));
    st.bind(1, id);
    if (!st.step()) throw ModelError(QStringLiteral("Фактор %1 не найден.").arg(id));
    return {st.int64(0) != 0, static_cast<int>(st.int64(1)), st.int64(2) != 0};
}

}  // namespace

qint64 AddFactor(db::Connection& c, const FactorInput& f) {
    checkFactor(f);
    db::Transaction transaction(c);
    // EdIzm is stored only for a numeric factor; a qualitative one gets NULL.
    c.exec(QStringLiteral("INSERT INTO Factors (Name, Numeric, DataSource, EdIzm, Standart, Modeling) VALUES (?1, ?2, ?3, ?4, ?5, ?6)"),
           {f.name, f.numeric ? 1 : 0, f.dataSource, f.numeric ? QVariant(f.unit) : QVariant(), f.standart, f.modeling ? 1 : 0});
    const qint64 id = c.lastInsertRowId();
    // Columns exist only while Standart is at least 1; a qualitative factor's value list is
    // applied before the commit.
    if (f.standart >= 1) addColumnsOrThrow(c, id, f.numeric);
    if (f.values && !f.numeric) ApplyFactorValues(c, id, *f.values);
    transaction.commit();
    return id;
}

GroupingJoin EditFactor(db::Connection& c, qint64 id, const FactorInput& f) {
    checkFactor(f);
    db::Transaction transaction(c);
    const StoredFactor old = readFactor(c, id);
    // A new kind drops the factor's values: the subgroups split on it would be left empty and a
    // model built with it could no longer be applied.
    if (old.numeric != f.numeric)
        if (const QString refusal = FactorKindChangeRefusal(c, id); !refusal.isEmpty()) throw ModelError(refusal);
    // A stored 2 stays 2 whatever is asked; otherwise the request is capped at 1, so old 1 with
    // input 2 gives 1 and old 2 with input 0 gives 2.
    const int standart = old.standart == 2 ? 2 : std::min(f.standart, 1);
    c.exec(QStringLiteral("UPDATE Factors SET Name = ?1, Numeric = ?2, DataSource = ?3, EdIzm = ?4, Standart = ?5, Modeling = ?6 WHERE ID = ?7"),
           {f.name, f.numeric ? 1 : 0, f.dataSource, f.numeric ? QVariant(f.unit) : QVariant(), standart, f.modeling ? 1 : 0, id});
    // Values are written before the columns change, so holder tables are found by their columns as
    // they stand at this point.
    if (f.values && !f.numeric) ApplyFactorValues(c, id, *f.values);
    const bool wasInUse = old.standart >= 1, inUse = standart >= 1;
    // A kind change while in use drops the old columns and adds the new ones; staying in use with
    // the same kind touches none; entering use adds them; leaving use drops them by the stored
    // kind.
    if (wasInUse && inUse && old.numeric != f.numeric) {
        dropColumnsOrThrow(c, id, old.numeric);
        addColumnsOrThrow(c, id, f.numeric);
    } else if (!wasInUse && inUse) {
        addColumnsOrThrow(c, id, f.numeric);
    } else if (wasInUse && !inUse) {
        dropColumnsOrThrow(c, id, old.numeric);
    }
    // The groupings are joined only when this edit switches Modeling on for a factor in use, still
    // inside the transaction.
    const GroupingJoin join = f.modeling && !old.modeling && inUse ? AddFactorToGroupings(c, id) : GroupingJoin::NotAsked;
    transaction.commit();
    return join;
}

namespace {

// Parameters bind in order as ?1, ?2 and so on; each first-column text comes back wrapped in
// double quotes.
QStringList quotedNames(const db::Connection& c, const QString& sql, const QVariantList& params) {
    db::Statement st = c.prepare(sql);
    for (int i = 0; i < params.size(); ++i) st.bind(i + 1, params[i]);
    QStringList names;
    while (st.step()) names << QStringLiteral("\"%1\"").arg(st.text(0));
    return names;
}

}  // namespace

namespace {
// The groupings that use the factor, as the refusals name them; empty when none does.
QString groupingUses(const db::Connection& c, qint64 id) {
    // The groups split on the factor: those its ranges divide, and a subgroup whose condition
    // names it without such a parent.
    const QStringList split = quotedNames(
        c,
        QStringLiteral("SELECT Groups3.Name FROM Groups3 WHERE EXISTS (SELECT 1 FROM GroupFactors g WHERE g.GroupID = Groups3.ID "
                       "AND g.FactorID = ?1 AND (g.Derive = 0 OR (g.Break <> 0 AND NOT EXISTS (SELECT 1 FROM GroupFactors p "
                       "WHERE p.GroupID = Groups3.ParentID AND p.FactorID = ?1 AND p.Derive = 0)))) ORDER BY Groups3.ID"),
        {id});
    // ModelFactors is matched as a semicolon-separated list: wrapping it as ';A;B;' lets '%;B;%'
    // match B at either end of the list, but not a longer name that merely contains B. Both the
    // numeric and the qualitative column names are tried, since a model may have been built under
    // either kind.
    const QStringList modelled = quotedNames(
        c,
        QStringLiteral("SELECT Groups3.Name FROM Groups3 WHERE EXISTS (SELECT 1 FROM Parcels3St s WHERE s.GroupID = Groups3.ID "
                       "AND (';' || s.ModelFactors || ';' LIKE ?1 OR ';' || s.ModelFactors || ';' LIKE ?2)) ORDER BY Groups3.ID"),
        {QStringLiteral("%;") + FactorValueColumn(id, true) + QStringLiteral(";%"),
         QStringLiteral("%;") + FactorValueColumn(id, false) + QStringLiteral(";%")});
    QStringList uses;
    if (!split.isEmpty()) uses << QStringLiteral("по нему разбиты группы ") + split.join(QStringLiteral(", "));
    if (!modelled.isEmpty()) uses << QStringLiteral("с ним построены модели групп ") + modelled.join(QStringLiteral(", "));
    // The two parts are joined with '; '; the result is empty only when neither query found a
    // group.
    return uses.join(QStringLiteral("; "));
}
}  // namespace

// Lists the same uses as FactorKindChangeRefusal with other wording; an empty result is how
// callers tell that the deletion may go ahead.
QString FactorDeleteRefusal(const db::Connection& c, qint64 id) {
    const QString uses = groupingUses(c, id);
    if (uses.isEmpty()) return {};
    return QStringLiteral("Фактор, который Вы хотите удалить, используется в группировках: ") + uses +
           QStringLiteral(". Удалите эти подгруппы и модели и повторите попытку удаления.");
}

QString FactorKindChangeRefusal(const db::Connection& c, qint64 id) {
    const QString uses = groupingUses(c, id);
    if (uses.isEmpty()) return {};
    return QStringLiteral("Вид фактора, который используется в группировках, не изменяется: ") + uses +
           QStringLiteral(". Удалите эти подгруппы и модели и повторите попытку.");
}

// readFactor runs first, so an unknown id throws before the refusal check; both happen inside the
// transaction, before anything is written.
void DeleteFactor(db::Connection& c, qint64 id) {
    db::Transaction transaction(c);
    const StoredFactor old = readFactor(c, id);
    // Subgroups left without their condition and values computed from a model that can no
    // longer be applied would stay behind: the factor goes only when nothing uses it.
    if (const QString refusal = FactorDeleteRefusal(c, id); !refusal.isEmpty()) throw ModelError(refusal);
    // Columns are dropped by the stored kind and only when the factor was in use; then the values,
    // the grouping rows and finally the factor row go.
    if (old.standart >= 1) dropColumnsOrThrow(c, id, old.numeric);
    c.exec(QStringLiteral("DELETE FROM FQValues WHERE FactorID = ?1"), {id});
    c.exec(QStringLiteral("DELETE FROM GroupFactors WHERE FactorID = ?1"), {id});
    c.exec(QStringLiteral("DELETE FROM Factors WHERE ID = ?1"), {id});
    transaction.commit();
}

// Counts rows, not cells: the column conditions are joined by OR, so a row with several columns
// set counts once. Columns a table lacks are left out, a table with none is skipped, and a factor
// not in use counts 0.
int FactorValueCount(const db::Connection& c, qint64 id) {
    const StoredFactor stored = readFactor(c, id);
    if (stored.standart < 1) return 0;
    // A plot or analog holds a value of the factor when any of its columns is set.
    int count = 0;
    for (const QString& table : FactorValueTables()) {
        const QStringList present = c.columnNames(table);
        QStringList set;
        for (const FactorColumn& column : FactorColumns(id, stored.numeric))
            if (present.contains(column.name, Qt::CaseInsensitive))
                set << db::quoteIdentifier(column.name) + QStringLiteral(" IS NOT NULL");
        if (set.isEmpty()) continue;
        count += c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(db::quoteIdentifier(table), set.join(QStringLiteral(" OR "))))
                     .toInt();
    }
    return count;
}

GroupingJoin AddFactorToGroupings(db::Connection& c, qint64 id) {
    // Any GroupFactors row for the factor, in any group and with any Derive, counts as already
    // joined.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM GroupFactors WHERE FactorID = ?1"), {id}).toInt() > 0) return GroupingJoin::AlreadyThere;
    double lo = 0.0, hi = 0.0;
    if (IsFactorNumeric(c, id)) {
        lo = Type3FactorMin(c, id).value_or(0.0);
        hi = Type3FactorMax(c, id).value_or(0.0);
    } else {
        lo = FQValuesMinCode(c, id);
        hi = FQValuesMaxCode(c, id);
    }
    // A numeric factor without data gets 0 for both bounds and so joins nothing, like one whose
    // values are all equal.
    if (hi - lo < 0.0001) return GroupingJoin::NoSpread;
    db::Transaction transaction(c);
    // One derived row (Derive 1, Break 0, Modeling 0) goes to each distinct group already listed
    // in GroupFactors; a group with no factor rows at all gets none.
    c.exec(QStringLiteral("INSERT INTO GroupFactors (GroupID, FactorID, MinValue, MaxValue, Derive, Break, Modeling) "
                          "SELECT DISTINCT GroupID, ?1, ?2, ?3, 1, 0, 0 FROM GroupFactors"),
           {id, lo, hi});
    transaction.commit();
    return GroupingJoin::Added;
}

namespace {

// Only the text must be unique; codes may repeat. valueId is skipped so a value may keep its own
// text; callers pass 0 for a new value.
void checkValue(const db::Connection& c, qint64 factorId, qint64 valueId, const QString& text, int code) {
    if (code <= 0) throw ModelError(QStringLiteral("Код значения фактора должен быть больше нуля."));
    if (text.trimmed().isEmpty()) throw ModelError(QStringLiteral("Не задано значение фактора."));
    db::Statement st = c.prepare(QStringLiteral("SELECT ID, FValue FROM FQValues WHERE FactorID = ?1"));
    st.bind(1, factorId);
    while (st.step())
        if (st.int64(0) != valueId && st.text(1).trimmed().compare(text.trimmed(), Qt::CaseInsensitive) == 0)
            throw ModelError(QStringLiteral("Значение \"%1\" уже есть у этого фактора.").arg(text.trimmed()));
}

// The FI and VID columns of a qualitative factor that the tables have.
QStringList valueTablesWith(const db::Connection& c, const QString& column) {
    // The column is looked for without regard to letter case.
    QStringList tables;
    for (const QString& table : FactorValueTables())
        if (c.columnNames(table).contains(column, Qt::CaseInsensitive)) tables << table;
    return tables;
}

}  // namespace

qint64 AddFactorValue(db::Connection& c, qint64 factorId, const QString& text, int code) {
    checkValue(c, factorId, 0, text, code);
    // Only FQValues is written; no holder table is touched.
    c.exec(QStringLiteral("INSERT INTO FQValues (FactorID, FValue, FCode) VALUES (?1, ?2, ?3)"), {factorId, text, code});
    return c.lastInsertRowId();
}

void EditFactorValue(db::Connection& c, qint64 valueId, const QString& text, int code) {
    db::Statement st = c.prepare(QStringLiteral("SELECT FactorID FROM FQValues WHERE ID = ?1"));
    st.bind(1, valueId);
    if (!st.step()) throw ModelError(QStringLiteral("Значение фактора не найдено."));
    const qint64 factorId = st.int64(0);
    checkValue(c, factorId, valueId, text, code);
    db::Transaction transaction(c);
    c.exec(QStringLiteral("UPDATE FQValues SET FValue = ?1, FCode = ?2 WHERE ID = ?3"), {text, code, valueId});
    const QString fi = FactorValueColumn(factorId, false), vid = QStringLiteral("VID") + QString::number(factorId);
    // Only the code is copied into the holders, which are matched by their VID; it is rewritten
    // even when unchanged.
    for (const QString& table : valueTablesWith(c, vid))
        c.exec(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2").arg(table, fi, vid), {code, valueId});
    transaction.commit();
}

bool FactorEditChangesHeldValues(const db::Connection& c, qint64 factorId, const FactorInput& f) {
    const StoredFactor old = readFactor(c, factorId);
    if (old.standart < 1) return false;
    const int standart = old.standart == 2 ? 2 : std::min(f.standart, 1);
    // Going out of use or changing kind drops columns, which matters only while FactorValueCount
    // finds values in them.
    if ((old.numeric != f.numeric || standart < 1) && FactorValueCount(c, factorId) > 0) return true;
    // Past this point only a qualitative factor that stays qualitative with an edited list can
    // still change held values.
    if (old.numeric || f.numeric || !f.values) return false;
    std::map<qint64, int> kept;
    for (const FactorValueInput& v : *f.values)
        if (v.id != 0) kept[v.id] = v.code;
    const QString vid = QStringLiteral("VID") + QString::number(factorId);
    const QStringList holders = valueTablesWith(c, vid);
    for (const FactorValueInput& stored : ReadFactorValues(c, factorId)) {
        const auto it = kept.find(stored.id);
        // A stored value that is unlisted or recoded changes held values only if some holder's VID
        // column points at it.
        if (it != kept.end() && it->second == stored.code) continue;
        for (const QString& table : holders)
            if (c.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM %1 WHERE %2 = ?1)").arg(table, vid), {stored.id}).toBool())
                return true;
    }
    return false;
}

void DeleteFactorValue(db::Connection& c, qint64 valueId) {
    const QVariant factor = c.scalar(QStringLiteral("SELECT FactorID FROM FQValues WHERE ID = ?1"), {valueId});
    // An unknown id does nothing.
    if (factor.isNull()) return;
    const qint64 factorId = factor.toLongLong();
    const QString fi = FactorValueColumn(factorId, false), vid = QStringLiteral("VID") + QString::number(factorId);
    db::Transaction transaction(c);
    for (const QString& table : valueTablesWith(c, vid))
        c.exec(QStringLiteral("UPDATE %1 SET %2 = NULL, %3 = NULL WHERE %3 = ?1").arg(table, fi, vid), {valueId});
    c.exec(QStringLiteral("DELETE FROM FQValues WHERE ID = ?1"), {valueId});
    transaction.commit();
}

std::vector<FactorValueInput> ReadFactorValues(const db::Connection& c, qint64 factorId) {
    db::Statement st = c.prepare(QStringLiteral("SELECT ID, FValue, FCode FROM FQValues WHERE FactorID = ?1 ORDER BY FValue, FCode, ID"));
    st.bind(1, factorId);
    std::vector<FactorValueInput> values;
    while (st.step()) values.push_back({st.int64(0), st.text(1), st.isNull(2) ? 0 : int(st.int64(2))});
    return values;
}

QString CheckFactorValues(std::vector<FactorValueInput>& values) {
    for (FactorValueInput& v : values) v.text = v.text.trimmed();
    // Duplicates are checked first, so two empty texts report the duplicate message, not the code
    // one; the trimmed texts stay in the caller's list.
    for (size_t i = 0; i < values.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (values[i].text.compare(values[j].text, Qt::CaseInsensitive) == 0)
                return QStringLiteral("Введите разные значения факторов!!!");
    for (const FactorValueInput& v : values)
        if (v.code <= 0 || v.text.isEmpty()) return QStringLiteral("Введите правильно код фактора!!!");
    return QString();
}

void ApplyFactorValues(db::Connection& c, qint64 factorId, std::vector<FactorValueInput> values) {
    // values is taken by value, so the trimming done by CheckFactorValues happens in this copy,
    // which is what gets stored.
    const QString fault = CheckFactorValues(values);
    if (!fault.isEmpty()) throw ModelError(fault);
    const QString fi = FactorValueColumn(factorId, false), vid = QStringLiteral("VID") + QString::number(factorId);
    const QStringList holders = valueTablesWith(c, vid);
    db::Transaction transaction(c);
    std::map<qint64, const FactorValueInput*> kept;
    for (const FactorValueInput& v : values)
        if (v.id != 0) kept[v.id] = &v;
    std::set<qint64> stored;
    for (const FactorValueInput& old : ReadFactorValues(c, factorId)) {
        stored.insert(old.id);
        const auto it = kept.find(old.id);
        // A stored value whose id is unlisted loses its holders' code and VID before its row is
        // deleted.
        if (it == kept.end()) {
            for (const QString& table : holders)
                c.exec(QStringLiteral("UPDATE %1 SET %2 = NULL, %3 = NULL WHERE %3 = ?1").arg(table, fi, vid), {old.id});
            c.exec(QStringLiteral("DELETE FROM FQValues WHERE ID = ?1"), {old.id});
            continue;
        }
        const FactorValueInput& now = *it->second;
        // The row is rewritten only when text or code differ, and holders only when the code
        // differs, since they keep no text.
        if (now.text != old.text || now.code != old.code)
            c.exec(QStringLiteral("UPDATE FQValues SET FValue = ?1, FCode = ?2 WHERE ID = ?3"), {now.text, now.code, old.id});
        if (now.code != old.code)
            for (const QString& table : holders)
                c.exec(QStringLiteral("UPDATE %1 SET %2 = ?1 WHERE %3 = ?2").arg(table, fi, vid), {now.code, old.id});
    }
    // Values added in the editor (and any that is not one of the factor's own).
    for (const FactorValueInput& v : values)
        if (!stored.count(v.id))
            c.exec(QStringLiteral("INSERT INTO FQValues (FactorID, FValue, FCode) VALUES (?1, ?2, ?3)"), {factorId, v.text, v.code});
    transaction.commit();
}

}  // namespace velm::model3
