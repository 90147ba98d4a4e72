#include "RegisterList.h"
#include "MinCostRule.h"
#include "core/KladrAddress.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <QRegularExpression>
#include <stdexcept>

namespace velm::registers {

namespace {

const QString kSegments = QStringLiteral("Segments.SegmentNo AS SegmentNo, Segments.CodeCalcVRI AS CodeCalcVRI");

// The all-plots list's own columns: Parcels' columns as stored and the plot's segment.
const QStringList& parcelsColumns() {
    static const QStringList columns = {
        QStringLiteral("Parcels.ID"), QStringLiteral("Parcels.CadastralNo"), QStringLiteral("Parcels.CadastralNo2"),
        QStringLiteral("Parcels.SegmentID"), QStringLiteral("Parcels.CadastralBlock"), QStringLiteral("Parcels.Category"),
        QStringLiteral("Parcels.Name"), QStringLiteral("Parcels.Utilization"), QStringLiteral("Parcels.RazrIsp"),
        QStringLiteral("Parcels.RazrIspDoc"), QStringLiteral("Parcels.Right"), QStringLiteral("Parcels.DateRecord"),
        QStringLiteral("Parcels.Elaboration"), QStringLiteral("Parcels.Area"), QStringLiteral("Parcels.InnerArea"),
        QStringLiteral("Parcels.KLADR"), QStringLiteral("Segments.CodeCalcVRI AS CodeCalcVRI"),
        QStringLiteral("Segments.NameVRI AS NameVRI"), QStringLiteral("Segments.CodeVRI AS CodeVRI"),
        QStringLiteral("Parcels.CalcNo"), QStringLiteral("Parcels.Servitut"), QStringLiteral("Parcels.ServitutPercent"),
        QStringLiteral("Parcels.ServitutNote"), QStringLiteral("Parcels.NameSOD"), QStringLiteral("Parcels.Encumbrances"),
        QStringLiteral("Parcels.Address"), QStringLiteral("Parcels.Other"), QStringLiteral("Segments.SegmentNo AS SegmentNo"),
        QStringLiteral("Parcels.InnerCadastralNos"), QStringLiteral("Parcels.InnerNames"), QStringLiteral("Parcels.InnerDests"),
    };
    return columns;
}

QString parcelsSelect() {
    return QStringLiteral("SELECT ") + parcelsColumns().join(QStringLiteral(", ")) +
           QStringLiteral(", %1 FROM Parcels LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID");
}

// The list's columns that are Parcels' columns shown as stored, by their names in lower case.
QSet<QString> plainParcelsColumns() {
    QSet<QString> plain;
    for (const QString& c : parcelsColumns())
        if (c.startsWith(QLatin1String("Parcels.")) && !c.contains(QLatin1String(" AS ")))
            plain.insert(c.mid(8).toLower());
    return plain;
}

QString type1Select() {
    return QStringLiteral(
               "SELECT Type1.*, Zors.Name AS ZorName, Zors.CalcCor, Parcels.CadastralNo, Parcels.CadastralNo2, "
               "Parcels.KLADR, Parcels.Area, Parcels.Name, Parcels.Elaboration, Parcels.DateRecord, Parcels.RazrIsp, "
               "Parcels.RazrIspDoc, Parcels.Right, ") +
           kSegments +
           QStringLiteral(", Parcels.Servitut, Parcels.ServitutPercent, Parcels.ServitutNote, %1 "
                          "FROM ((Type1 LEFT JOIN Parcels ON Type1.ParcelID = Parcels.ID) "
                          "LEFT JOIN Zors ON Type1.ZorID = Zors.ID) "
                          "LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID");
}

QString typeSelect(int type) {
    const QString t = QStringLiteral("Type%1").arg(type);
    return QStringLiteral("SELECT %1.*, Parcels.CadastralNo, Parcels.CadastralNo2, Parcels.Area, Parcels.KLADR, ")
               .arg(t) +
           kSegments +
           QStringLiteral(", Parcels.Servitut, Parcels.ServitutPercent, %2 "
                          "FROM (%1 LEFT JOIN Parcels ON %1.ParcelID = Parcels.ID) "
                          "LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID")
               .arg(t, QStringLiteral("%1"));
}

// The type-3 plots with their descriptive columns and every factor column of Type3; `condition`
// selects among them inside the list (the factor columns are only named there).
QString type3Select(const QString& condition) {
    return QStringLiteral("SELECT Type3.*, Parcels.CadastralNo, Parcels.CadastralNo2, ") + kSegments +
           QStringLiteral(", Parcels.Servitut, Parcels.ServitutPercent, %1, Parcels.DateRecord, Parcels.Name, "
                          "Parcels.Elaboration, Parcels.Address, Parcels.Area, Parcels.RazrIsp, Parcels.RazrIspDoc, "
                          "Parcels.Right, Parcels.KLADR "
                          "FROM (Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID) "
                          "LEFT JOIN Segments ON Parcels.SegmentID = Segments.ID") +
           condition;
}

bool plainName(const QString& name) {
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// The first code after every code that starts with `prefix`.
QString prefixEnd(const QString& prefix) {
    QString end = prefix;
    end[end.size() - 1] = QChar(end.at(end.size() - 1).unicode() + 1);
    return end;
}

// The address restriction of a register list. A district's, a town's or a locality's range
// reads its plots by the address index. A region's range holds every plot of a project of that
// region: by the index SQLite would fetch the whole table row by row in address order, several
// times slower than reading it in place. The list of every plot then needs no restriction at all
// when no plot lies outside the range (three probes of the index tell); otherwise, and on the
// lists of a type, the range is tested on each row read (the unary plus keeps the index out).
QString listAddressCondition(const db::Connection& c, int calcType, const QString& code, QVariantMap& params) {
    if (KladrLikePattern(code).size() != 3) return AddressCondition(code, QStringLiteral("KLADR"), params);
    QVariantMap range;
    const QString inPlace = AddressCondition(code, QStringLiteral("+KLADR"), range);
    if (calcType == 0) {
        const QVariant outside = c.scalar(
            QStringLiteral("SELECT EXISTS (SELECT 1 FROM Parcels WHERE KLADR < ?1) OR EXISTS (SELECT 1 FROM Parcels "
                           "WHERE KLADR >= ?2) OR EXISTS (SELECT 1 FROM Parcels WHERE KLADR IS NULL)"),
            {range.value(QStringLiteral("kladrFrom")), range.value(QStringLiteral("kladrTo"))});
        if (outside.toLongLong() == 0) return {};
    }
    params.insert(range);
    return inPlace;
}

}  // namespace

QString AddressCondition(const QString& code, const QString& column, QVariantMap& params) {
    const QString pattern = KladrLikePattern(code);
    if (pattern.isEmpty()) return {};
    if (!pattern.endsWith(QLatin1Char('%'))) {
        params.insert(QStringLiteral("kladr"), pattern);
        return column + QStringLiteral(" = :kladr");
    }
    const QString prefix = pattern.chopped(1);
    params.insert(QStringLiteral("kladrFrom"), prefix);
    params.insert(QStringLiteral("kladrTo"), prefixEnd(prefix));
    return QStringLiteral("%1 >= :kladrFrom AND %1 < :kladrTo").arg(column);
}

void BindParams(db::Statement& st, const QVariantMap& params) {
    for (auto it = params.begin(); it != params.end(); ++it) {
        const QByteArray name = ":" + it.key().toUtf8();
        if (sqlite3_bind_parameter_index(st.handle(), name.constData()) > 0) st.bind(name.constData(), it.value());
    }
}

ListQuery BuildRegisterList(const db::Connection& c, const RegisterSettings& s, const ListRequest& r) {
    if (r.calcType < 0 || r.calcType > 7)
        throw std::invalid_argument("no register list for this calculation type");
    if (!r.sortField.isEmpty() && !plainName(r.sortField))
        throw std::invalid_argument("the sort field is not a column name");

    ListQuery q;
    const MinCostRule rule = MinCostRule::Read(c, s);
    const MinCostExpression minCost = rule.sql(MinCostColumn(false));
    q.bandsMissing = minCost.bandsMissing;
    q.params.insert(minCost.params);
    const CostFamily family = r.calcType == 0 ? CostFamily::AllParcels : FamilyOfType(r.calcType, s.typeCost6);
    const bool rawCurrent = r.calcType == 1 || r.calcType == 2;
    const CostLayers layers = CostColumns(family, s, minCost.sql, rawCurrent);

    QString inner;
    if (r.calcType == 0) inner = LayeredSelect(parcelsSelect(), layers);
    else if (r.calcType == 1) inner = LayeredSelect(type1Select(), layers);
    else if (r.calcType == 3) inner = LayeredSelect(type3Select(r.bySubgroup ? r.plotCondition : QString()), layers);
    else inner = LayeredSelect(typeSelect(r.calcType), layers);
    q.keyColumn = r.calcType == 0 ? QStringLiteral("ID") : QStringLiteral("ParcelID");

    QStringList where;
    QString address;
    if (r.calcType == 3 && r.bySubgroup) {
        // The subgroup's condition stands inside the list.
    } else if (r.calcType == 3 && r.kladrCode.isEmpty()) {
        where << QStringLiteral("ParcelID > 0");
    } else if (r.calcType == 1 && r.landUserId >= 0) {
        q.params.insert(QStringLiteral("zorId"), r.landUserId);
        where << QStringLiteral("ZorID = :zorId");
    } else {
        address = listAddressCondition(c, r.calcType, r.kladrCode, q.params);
        if (!address.isEmpty()) where << address;
    }
    // The filter stands in parentheses of its own, so that an OR in it never reaches past the
    // district or land-user restriction.
    if (!r.bySubgroup && !r.filter.trimmed().isEmpty()) where << QStringLiteral("(") + r.filter + QStringLiteral(")");

    q.sql = QStringLiteral("SELECT * FROM (") + inner + QStringLiteral(")");
    if (!where.isEmpty()) q.sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    // The list of every plot orders its keys from one flat read of the plots where it can (the
    // address condition reads Parcels.KLADR).
    if (r.calcType == 0) q.keyOrder = AllPlotsKeyOrder(s, rule, plainParcelsColumns(), address, r.filter);

    // Unsorted, the plots stand in the order of their keys.
    q.order = q.keyColumn;
    if (!r.sortField.isEmpty()) {
        q.order = r.sortField + (r.sortAscending ? QString() : QStringLiteral(" DESC"));
        q.orderClause = db::quoteIdentifier(r.sortField) + (r.sortAscending ? QString() : QStringLiteral(" DESC")) +
                        QStringLiteral(", ") + db::quoteIdentifier(q.keyColumn);
    }
    return q;
}

QString ListQuery::orderedKeySql() const {
    return QStringLiteral("SELECT %1 FROM (%2) ORDER BY %3")
        .arg(db::quoteIdentifier(keyColumn), sql, orderClause.isEmpty() ? db::quoteIdentifier(keyColumn) : orderClause);
}

void ListQuery::applyTo(db::DataSet& ds) const {
    ds.close();
    ds.setIndexFieldNames(QString());
    ds.setSql(sql);
    for (auto it = params.begin(); it != params.end(); ++it) ds.setParam(it.key(), it.value());
    ds.setKeyField(keyColumn);
    ds.setKeyOrder(keyOrder);
    ds.setIndexFieldNames(order);
}

}  // namespace velm::registers
