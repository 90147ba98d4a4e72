/*
 * Reads a subgroup's factors, type-3 plots and analogs from the project database, and writes
 * factor Modeling flags, analog exclusions and the chosen value definition. Factor values are
 * selected only for the columns that the table actually has, and any other column reads as
 * missing. storedModelColumns builds the four Parcels3St values in one place, so ModelDiffers
 * compares exactly what SaveModel would write.
 */
#include "ModellingData.h"
#include "FactorColumns.h"
#include "FactorLookups.h"
#include "platform/db/Connection.h"
#include <QRegularExpression>
#include <array>

namespace velm::model3 {

GroupFactors LoadGroupFactors(const db::Connection& c, qint64 groupId) {
    GroupFactors out;
    // The condition on Factors.Modeling drops group rows that have no matching factor. The
    // secondary ordering by ID keeps a fixed order when one factor appears in several rows.
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT GroupFactors.ID, GroupFactors.FactorID, GroupFactors.Modeling, Factors.Name, Factors.Numeric "
        "FROM GroupFactors LEFT JOIN Factors ON GroupFactors.FactorID = Factors.ID "
        "WHERE GroupFactors.GroupID = ?1 AND GroupFactors.Derive <> 0 AND Factors.Modeling <> 0 "
        "ORDER BY GroupFactors.FactorID, GroupFactors.ID"));
    st.bind(1, groupId);
    while (st.step()) {
        GroupFactorRow row{st.int64(0), st.int64(1), st.int64(2) != 0};
        FACTOR f;
        f.IDText = QString::number(row.factorId);
        f.Name = st.text(3);
        f.FNo = QStringLiteral("F") + f.IDText;
        f.Numeric = st.int64(4) != 0;
        f.Column = FactorValueColumn(row.factorId, f.Numeric);
        f.Modeling = row.modeling;
        // A qualitative factor gets its codes with empty cost lists; Texts stays parallel to
        // Codes.
        if (!f.Numeric) {
            const FactorCodes codes = FillFactorValues2(c, row.factorId);
            for (const QString& code : codes.codes) f.Codes.push_back(FactorCode{code, {}});
            f.Texts = codes.texts;
        }
        // Rows and factors are appended together, so index i names the same factor in both; the
        // session indexes both by a grid row.
        out.rows.push_back(row);
        out.factors.push_back(std::move(f));
    }
    return out;
}

namespace {

// The select list of the factor columns a table has, quoted; -1 for a column it lacks.
QString factorSelect(const db::Connection& c, const QString& table, const std::vector<FACTOR>& factors, int firstIndex,
                     std::vector<int>& columnOf) {
    const QStringList existing = c.columnNames(table);
    QString select;
    int next = firstIndex;
    columnOf.clear();
    for (const FACTOR& f : factors) {
        // A column without a factor id, or one the table lacks, gets -1 so readValues leaves its
        // value empty.
        if (FactorIdOfColumn(f.Column) == 0 || !existing.contains(f.Column, Qt::CaseInsensitive)) {
            columnOf.push_back(-1);
            continue;
        }
        select += QStringLiteral(", ") + table + QLatin1Char('.') + db::quoteIdentifier(f.Column);
        // The result column index is counted past the fixed columns. For example, with ID, SCCost
        // and Exclude first (firstIndex 3), the second present factor column is read from column
        // 4.
        columnOf.push_back(next++);
    }
    return select;
}

std::vector<std::optional<double>> readValues(const db::Statement& st, const std::vector<int>& columnOf) {
    std::vector<std::optional<double>> values(columnOf.size());
    for (size_t j = 0; j < columnOf.size(); ++j)
        if (columnOf[j] >= 0 && !st.isNull(columnOf[j])) values[j] = st.real(columnOf[j]);
    return values;
}

}  // namespace

SubgroupPlots ListSubgroupParcels(const db::Connection& c, const std::vector<FACTOR>& factors, const QString& condition) {
    SubgroupPlots out;
    std::vector<int> columnOf;
    // Index 2 skips CadastralNo and ParcelID at the head of the select list.
    const QString select = factorSelect(c, QStringLiteral("Type3"), factors, 2, columnOf);
    db::Statement st = c.prepare(QStringLiteral("SELECT Parcels.CadastralNo, Type3.ParcelID") + select +
                                 QStringLiteral(" FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID=Parcels.ID ") + condition +
                                 QStringLiteral(" ORDER BY Parcels.CadastralNo"));
    while (st.step()) {
        out.plots.push_back(SubgroupPlot{st.text(0), st.int64(1)});
        out.values.push_back(readValues(st, columnOf));
    }
    return out;
}

SubgroupAnalogs ReadSubgroupAnalogs(const db::Connection& c, const std::vector<FACTOR>& factors, const QString& condition) {
    SubgroupAnalogs out;
    std::vector<int> columnOf;
    const QString select = factorSelect(c, QStringLiteral("Analogs"), factors, 3, columnOf);
    QString where = condition;
    where.replace(QStringLiteral("Type3."), QStringLiteral("Analogs."));
    db::Statement st = c.prepare(QStringLiteral("SELECT Analogs.ID, Analogs.SCCost, Analogs.Exclude") + select +
                                 QStringLiteral(" FROM Analogs ") + where + QStringLiteral(" ORDER BY Analogs.SCCost ASC, Analogs.ID ASC"));
    while (st.step()) {
        out.ids.push_back(st.int64(0));
        AnalogRow row;
        row.values = readValues(st, columnOf);
        // A NULL SCCost leaves the row's default value.
        if (!st.isNull(1)) row.SCCost = st.real(1);
        row.Exclude = st.int64(2) != 0;
        out.rows.push_back(std::move(row));
    }
    return out;
}

void SetGroupFactorModeling(db::Connection& c, qint64 groupFactorId, bool modeling) {
    c.exec(QStringLiteral("UPDATE GroupFactors SET Modeling = ?1 WHERE ID = ?2"), {modeling ? 1 : 0, groupFactorId});
}

void SetAnalogExcluded(db::Connection& c, qint64 analogId, bool excluded) {
    c.exec(QStringLiteral("UPDATE Analogs SET Exclude = ?1 WHERE ID = ?2"), {excluded ? 1 : 0, analogId});
}

std::optional<int> StoredAspCode(const db::Connection& c, qint64 groupId) {
    const QVariant v = c.scalar(QStringLiteral("SELECT AspCode FROM Parcels3St WHERE GroupID = ?1"), {groupId});
    // A null result means the subgroup has no stored value definition.
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

namespace {
// The columns SaveModel stores: AspCode, ModelFactors, FactorsData, LabelsData.
std::array<QVariant, 4> storedModelColumns(std::optional<AspCode> code, const ModelState& state) {
    QVariant factors, coefficients, labels;
    // Only codes 1..3 carry model columns. Reference plot, modelling without a model, or no code
    // store NULLs in those three columns.
    if (code && *code >= AspCode::Linear && *code <= AspCode::Exponential) {
        // AspCode 1..3 share their numbers with ModelKind.
        const ModelKind kind = static_cast<ModelKind>(static_cast<int>(*code));
        const std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
        const size_t m = state.ModelIdx.size();
        // A failed model, or one whose coefficient count is not one per model factor plus the
        // intercept (for example, never fitted), leaves the model columns null while AspCode is
        // still stored.
        if (!state.Model(kind).isFailed() && koef.size() == m + 1) {
            QStringList columns;
            std::vector<double> a;
            std::vector<std::vector<QLABEL>> sections;
            a.push_back(koef[0].Koef);
            for (size_t k = 0; k < m; ++k) {
                const FACTOR& f = state.FactorArr[state.ModelIdx[k]];
                columns << f.Column;
                a.push_back(koef[k + 1].Koef);
                // A numeric factor gets an empty section, which encodes as an int32 count of 0.
                sections.push_back(f.Numeric ? std::vector<QLABEL>() : f.Labels);
            }
            // This can throw ModelError when the column list exceeds 255 characters.
            factors = EncodeModelFactors(columns);
            coefficients = EncodeFactorsData(a);
            labels = EncodeLabelsData(sections);
        }
    }
    return {code ? QVariant(static_cast<int>(*code)) : QVariant(), factors, coefficients, labels};
}
}  // namespace

bool ModelDiffers(const db::Connection& c, qint64 groupId, std::optional<AspCode> code, const ModelState& state) {
    const std::array<QVariant, 4> now = storedModelColumns(code, state);
    db::Statement st = c.prepare(QStringLiteral("SELECT AspCode, ModelFactors, FactorsData, LabelsData FROM Parcels3St WHERE GroupID = ?1"));
    st.bind(1, groupId);
    // A missing row always counts as a difference.
    if (!st.step()) return true;
    for (int i = 0; i < 4; ++i) {
        const QVariant stored = st.value(i);
        // A NULL on only one side is a difference.
        if (stored.isNull() != now[size_t(i)].isNull()) return true;
        if (stored.isNull()) continue;
        // AspCode is compared as an integer. The other columns are compared as bytes; the
        // ModelFactors text is compared through its UTF-8 form.
        if (i == 0 ? stored.toLongLong() != now[0].toLongLong() : stored.toByteArray() != now[size_t(i)].toByteArray()) return true;
    }
    return false;
}

void SaveModel(db::Connection& c, qint64 groupId, std::optional<AspCode> code, const ModelState& state) {
    // The values are built before the transaction starts, so an overlong factor list throws before
    // anything is written.
    const auto [asp, factors, coefficients, labels] = storedModelColumns(code, state);
    db::Transaction transaction(c);
    // The row is created inside the same transaction, so a new subgroup row receives all four
    // columns in one change.
    if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels3St WHERE GroupID = ?1"), {groupId}).toInt() == 0)
        c.exec(QStringLiteral("INSERT INTO Parcels3St (GroupID) VALUES (?1)"), {groupId});
    c.exec(QStringLiteral("UPDATE Parcels3St SET AspCode = ?1, ModelFactors = ?2, FactorsData = ?3, LabelsData = ?4 WHERE GroupID = ?5"),
           {asp, factors, coefficients, labels, groupId});
    transaction.commit();
}

}  // namespace velm::model3
