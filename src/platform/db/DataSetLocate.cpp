// Finding records: Locate (moving to a match) and Lookup (reading a match without moving).
#include "DataSet.h"
#include "platform/SqlText.h"
#include <QSet>

namespace velm::db {

namespace {

// Only integer and double types count as numbers; a bool or the text "7" does not, so matches
// compares those as text.
bool isNumber(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: return true;
    default: return false;
    }
}

// A null or invalid value matches only a null wanted value. Two numbers compare as doubles, so 7
// matches 7.0. Anything else compares as text, and a partial key is a prefix test: "Smith" matches
// "sm" when the search ignores case.
bool matches(const QVariant& value, const QVariant& wanted, int options) {
    const bool wantedNull = !wanted.isValid() || wanted.isNull();
    if (!value.isValid() || value.isNull()) return wantedNull;
    if (wantedNull) return false;
    if (isNumber(value) && isNumber(wanted)) return value.toDouble() == wanted.toDouble();
    const Qt::CaseSensitivity cs = (options & LocateCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QString a = value.toString(), b = wanted.toString();
    if (options & LocatePartialKey) return a.startsWith(b, cs);
    return a.compare(b, cs) == 0;
}

// The text by which lookup keys are compared: 7, 7.0 and "7" are one key.
QString keyText(const QVariant& v) {
    // A whole double prints as an integer, so 7.0 gives "7". Any other double keeps 17 significant
    // digits, so 0.1 and 0.1000001 stay two keys.
    if (v.typeId() == QMetaType::Double) {
        const double d = v.toDouble();
        if (d == double(qint64(d))) return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return v.toString();
}

}  // namespace

// Names are split on ';' and empty names are dropped. A list value is spread over the names only
// when there are at least two, so "Name;City" with {"A","B"} searches both fields.
bool DataSet::locate(const QString& fields, const QVariant& value, int options) {
    const QStringList names = fields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVariantList values;
    if (names.size() > 1 && value.typeId() == QMetaType::QVariantList) values = value.toList();
    else values << value;
    return locate(names, values, options);
}

bool DataSet::locate(const QStringList& names, const QVariantList& values, int options) {
    requireActive();
    // Two names with a value that is no list give two names and one value, which throws.
    if (names.size() != values.size() || names.isEmpty()) throw DbError("locate: fields and values differ in number");
    // A false answer from checkBrowseMode ends the search as not found, without looking at any
    // record.
    if (!checkBrowseMode()) return false;
    std::vector<Field*> fields;
    // Names are trimmed, so "Name; City" finds both fields.
    for (const QString& n : names) fields.push_back(&field(n.trimmed()));
    const int index = findIndex(fields, values, options);
    if (index < 0) return false;
    return moveTo(index);
}

int DataSet::findIndex(const std::vector<Field*>& fields, const QVariantList& values, int options) {
    // The engine does the search only when every field is a stored column; a field without a
    // column sends it to the record scan below.
    const bool allData = std::all_of(fields.begin(), fields.end(), [](Field* f) { return f->isData() && f->column_ >= 0; });
    if (windowed_ && allData) {
        // Let the engine find the matching keys, then take the first of them in our order;
        // a million rows are not fetched for one search.
        QStringList conds;
        QVariantList binds;
        for (size_t i = 0; i < fields.size(); ++i) {
            const QString col = quoteIdentifier(columns_[size_t(fields[i]->column_)].name);
            const QVariant v = values[int(i)];
            // A null becomes IS NULL and binds nothing. Marks are numbered from the count of binds
            // so far, so they stay consecutive past a null.
            if (!v.isValid() || v.isNull()) {
                conds << col + QStringLiteral(" IS NULL");
                continue;
            }
            // Numbers always take the plain equality branch, in their storage form.
            const bool text = !isNumber(v);
            const QString mark = ownParam(int(binds.size()) + 1);
            if (text && (options & LocateCaseInsensitive) && (options & LocatePartialKey)) {
                // The value is escaped and '%' is appended, so wildcard characters inside the
                // value match only themselves.
                conds << col + QStringLiteral(" LIKE ") + mark + QStringLiteral(" ESCAPE '\\'");
                binds << velm::EscapeLike(v.toString()) + QLatin1Char('%');
            } else if (text && (options & LocateCaseInsensitive)) {
                conds << QStringLiteral("UPPER(%1) = UPPER(%2)").arg(col, mark);
                binds << v.toString();
            } else if (text && (options & LocatePartialKey)) {
                // A prefix test that keeps case; %2 appears twice but names one bound parameter.
                conds << QStringLiteral("substr(%1, 1, length(%2)) = %2").arg(col, mark);
                binds << v.toString();
            } else {
                conds << col + QStringLiteral(" = ") + mark;
                binds << fields[i]->toStorage(v);
            }
        }
        QString sql = QStringLiteral("SELECT ") + keyExpression() + QStringLiteral(" FROM ")
            + (kind_ == Kind::Table ? quoteIdentifier(table_) : QStringLiteral("(") + sourceSql() + QStringLiteral("\n)"))
            + QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        Statement st = conn_->prepare(sql);
        // The search's own parameters come after kOwnParams; the dataset's parameters are bound
        // next.
        for (int i = 0; i < binds.size(); ++i) st.bind(kOwnParams + i + 1, binds[i]);
        bindParams(st);
        QSet<qint64> found;
        while (st.step()) found.insert(st.int64(0));
        if (found.isEmpty()) return -1;
        // The first key in keys_ order wins, so the match is the dataset's first matching record,
        // not the engine's.
        for (size_t i = 0; i < keys_.size(); ++i)
            if (found.contains(keys_[i])) return int(i);
        return -1;
    }
    // Without the engine, each record is peeked in turn (positions counted from 1) and the first
    // one whose fields all match is returned.
    for (int i = 0; i < recordCount(); ++i) {
        RecordPeek peek(*this, i + 1);
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k) all = matches(fields[k]->value(), values[int(k)], options);
        if (all) return i;
    }
    return -1;
}

QVariant DataSet::lookup(const QString& keyField, const QVariant& key, const QString& resultField) {
    readIfPending();
    if (!isActive() || !key.isValid() || key.isNull()) return QVariant();
    // The cache is keyed by both field names in lower case, so differently cased calls for the
    // same pair share one map.
    const QString cacheKey = keyField.toLower() + QLatin1Char('\n') + resultField.toLower();
    auto it = lookupCache_.find(cacheKey);
    if (it == lookupCache_.end()) {
        Field& kf = field(keyField);
        Field& rf = field(resultField);
        QHash<QString, QVariant> map;
        if (windowed_ && kf.isData() && rf.isData() && kf.column_ >= 0 && rf.column_ >= 0) {
            Statement st = conn_->prepare(QStringLiteral("SELECT %1, %2 FROM (%3\n)")
                                              .arg(quoteIdentifier(columns_[size_t(kf.column_)].name),
                                                   quoteIdentifier(columns_[size_t(rf.column_)].name), selectSql(true, false)));
            bindParams(st);
            while (st.step()) {
                const QString k = keyText(kf.normalize(st.value(0)));
                // When a key appears more than once, its first row wins, as in the record scan
                // below.
                if (!map.contains(k)) map.insert(k, rf.normalize(st.value(1)));
            }
        } else {
            for (int i = 0; i < recordCount(); ++i) {
                RecordPeek peek(*this, i + 1);
                const QString k = keyText(kf.value());
                if (!map.contains(k)) map.insert(k, rf.value());
            }
        }
        it = lookupCache_.insert(cacheKey, map);
    }
    // The key passes through keyText, so 7 finds a stored 7.0; a key that is not in the map gives
    // an invalid QVariant.
    return it->value(keyText(key));
}

}  // namespace velm::db
