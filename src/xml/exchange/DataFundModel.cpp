/*
 * Reads from the project database what the data-fund export needs about groups and factors. That
 * is the seven fixed valuation groups, the leaf groups of Groups3 taken as subgroups with the
 * value definition stored for each in Parcels3St, and the factors used by any group together with
 * their coded values. A subgroup that cannot be valued by its stored model gets a reason in
 * unusable, worded as a clause for the log. Lookups by code and by id are linear searches that
 * return pointers into the loaded vectors, so those pointers are valid only while the vectors are
 * unchanged.
 */
#include "xml/exchange/DataFundModel.h"

#include "platform/db/Connection.h"

#include <algorithm>

namespace velm::xml::exchange {

namespace {

// Factor value texts are cut to this many characters when read.
constexpr int kValueTextChars = 99;

// The id of a model factor column "FF12" / "FI12"; 0 when the name is not of that form.
qint64 FactorIdOfColumn(const QString& column)
{
    // The name must be F, then F or I, then a number. "FI12" gives 12, while "FX12" and "FF" give
    // 0. "FF0" also gives 0, which callers treat as not of that form.
    if (column.size() < 3 || !column.startsWith(QLatin1Char('F')) || (column[1] != QLatin1Char('F') && column[1] != QLatin1Char('I')))
        return 0;
    bool ok = false;
    const qint64 id = column.mid(2).toLongLong(&ok);
    return ok ? id : 0;
}

std::vector<FdFactorValue> ValuesOfFactor(const db::Connection& c, qint64 factorId)
{
    std::vector<FdFactorValue> values;
    // Ordered by ID so the values come back in the same order on every read.
    db::Statement rows = c.prepare(QStringLiteral("SELECT ID, FValue, FCode FROM FQValues WHERE FactorID = ?1 ORDER BY ID"));
    rows.bind(1, factorId);
    while (rows.step())
        values.push_back({rows.int64(0), rows.text(1).left(kValueTextChars), rows.int64(2)});
    return values;
}

// Reads the value definition of a subgroup from its Parcels3St row.
void ReadDefinition(const db::Statement& row, FdSubgroup& subgroup)
{
    // Columns follow the query in LoadDataFundSubgroups: 0 AspCode, 1 ModelFactors, 2 FactorsData,
    // 3 LabelsData. A null AspCode means no way was chosen. A stored 0 counts as chosen but has no
    // model, and neither case is marked unusable.
    subgroup.aspCode = row.isNull(0) ? 0 : int(row.int64(0));
    subgroup.wayChosen = !row.isNull(0);
    // Cleared first so that a reason from an earlier read does not remain.
    subgroup.unusable.clear();
    if (subgroup.aspCode == 0)
        return;
    if (subgroup.aspCode < 1 || subgroup.aspCode > 3) {
        subgroup.unusable = QStringLiteral("модель не выбрана");
        return;
    }
    if (row.isNull(1) || row.text(1).trimmed().isEmpty()) {
        subgroup.unusable = QStringLiteral("модель не сохранена");
        return;
    }
    // Decoding is reached only for codes 1 to 3 with non-blank model text.
    try {
        subgroup.model = model3::DecodeStoredModel(row.text(1), row.value(2).toByteArray(), row.value(3).toByteArray());
    } catch (const model3::ModelError& e) {
        // The decoder's own words, as a clause of the log line.
        QString reason = e.message();
        // For example, "Данные повреждены." becomes "данные повреждены".
        if (reason.endsWith(QLatin1Char('.')))
            reason.chop(1);
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        subgroup.unusable = reason;
        return;
    }
    // The first column that does not name a factor id makes the subgroup unusable. So for a
    // decoded model with no reason set, ModelFactorIds yields no 0.
    for (const QString& column : subgroup.model.factorColumns)
        if (FactorIdOfColumn(column) == 0) {
            subgroup.unusable = QStringLiteral("непонятный фактор модели \"%1\"").arg(column);
            return;
        }
}

}  // namespace

const std::array<FdGroup, 7>& DataFundGroups()
{
    // Groups 1 and 2 share a code, as do groups 6 and 7.
    static const std::array<FdGroup, 7> groups = {{
        {1, QStringLiteral("1 группа"), QStringLiteral("141001010000")},
        {2, QStringLiteral("2 группа"), QStringLiteral("141001010000")},
        {3, QStringLiteral("3 группа"), QStringLiteral("141001020000")},
        {4, QStringLiteral("4 группа"), QStringLiteral("141001040000")},
        {5, QStringLiteral("5 группа"), QStringLiteral("145000000000")},
        {6, QStringLiteral("6 группа"), QStringLiteral("141000000000")},
        {7, QStringLiteral("7 группа"), QStringLiteral("141000000000")},
    }};
    return groups;
}

const FdFactorValue* FdFactor::ValueOfCode(qint64 code) const
{
    // Returns the first value with that code, or null when there is none.
    const auto it = std::find_if(values.begin(), values.end(), [code](const FdFactorValue& v) { return v.code == code; });
    return it == values.end() ? nullptr : &*it;
}

std::vector<qint64> FdSubgroup::ModelFactorIds() const
{
    std::vector<qint64> ids;
    // Ids come in the order of the model's columns, with 0 for a column not of the factor form.
    for (const QString& column : model.factorColumns)
        ids.push_back(FactorIdOfColumn(column));
    return ids;
}

std::vector<FdSubgroup> LoadDataFundSubgroups(const db::Connection& c)
{
    std::vector<FdSubgroup> all;
    db::Statement groups = c.prepare(QStringLiteral("SELECT ID, ParentID, Name FROM Groups3 ORDER BY ID"));
    while (groups.step()) {
        FdSubgroup s;
        s.id = groups.int64(0);
        s.parentId = groups.isNull(1) ? 0 : groups.int64(1);
        s.name = groups.text(2);
        all.push_back(std::move(s));
    }
    // Only leaves are subgroups: a grouping without subgroups is one too.
    std::vector<FdSubgroup> leaves;
    // A group is a leaf when no group names it as parent, so a group with no children counts too.
    // Leaves keep the ID order of the query.
    for (FdSubgroup& s : all)
        if (std::none_of(all.begin(), all.end(), [&s](const FdSubgroup& n) { return n.parentId == s.id; }))
            leaves.push_back(std::move(s));

    // Prepared once and reset for each subgroup. LIMIT 1 takes a single row when a group has
    // several.
    db::Statement definition = c.prepare(QStringLiteral(
        "SELECT AspCode, ModelFactors, FactorsData, LabelsData FROM Parcels3St WHERE GroupID = ?1 LIMIT 1"));
    for (FdSubgroup& s : leaves) {
        definition.reset();
        definition.bind(1, s.id);
        // A subgroup without a Parcels3St row gets the reason that no way of valuing it is set.
        if (definition.step())
            ReadDefinition(definition, s);
        else
            s.unusable = QStringLiteral("способ определения стоимости не задан");
    }
    return leaves;
}

std::vector<FdFactor> LoadDataFundFactors(const db::Connection& c)
{
    std::vector<FdFactor> factors;
    // Only factors linked to some group through GroupFactors are read, in ID order.
    db::Statement rows = c.prepare(QStringLiteral(
        "SELECT ID, Name, Numeric, EdIzm FROM Factors WHERE ID IN (SELECT FactorID FROM GroupFactors) ORDER BY ID"));
    while (rows.step()) {
        FdFactor f;
        f.id = rows.int64(0);
        f.name = rows.text(1);
        // Numeric factors carry a trimmed unit and no values. The others carry their coded values
        // and no unit, read by a second query while this one is still stepping.
        f.numeric = rows.int64(2) != 0;
        if (f.numeric)
            f.unit = rows.text(3).trimmed();
        else
            f.values = ValuesOfFactor(c, f.id);
        factors.push_back(std::move(f));
    }
    return factors;
}

const FdFactor* FindFactor(const std::vector<FdFactor>& factors, qint64 id)
{
    // Linear search by id; returns null when no factor has that id.
    const auto it = std::find_if(factors.begin(), factors.end(), [id](const FdFactor& f) { return f.id == id; });
    return it == factors.end() ? nullptr : &*it;
}

}  // namespace velm::xml::exchange
