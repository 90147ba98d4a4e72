/*
 * Loads building data into plots. ReadBuildingFile reads a file's Buildings table into a hash
 * keyed by CadastralNo as stored. CombineBuildings looks up each item of a plot's list by its
 * normal form, so a file number stored in another form is never found. CombineBuildings turns one
 * list into joined names and purposes, a summed area and possibly a refusal. LoadBuildingData runs
 * it over every plot that has a list, writes the plots it changes in one transaction, and gathers
 * one protocol line per changed or refused plot.
 */
#include "BuildingLoad.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/Connection.h"
#include "platform/ComputedFigure.h"
#include "platform/ValueRanges.h"
#include "platform/jet/DatabaseCopy.h"
#include <QRegularExpression>
#include <cmath>
#include <exception>

namespace velm::registers {

QHash<QString, Building> ReadBuildingFile(const QString& path, QStringList* repeated) {
    db::Connection copy(QString(), db::Connection::Mode::Memory);
    jet::CopyTables(path, {QStringLiteral("Buildings")}, copy);
    QHash<QString, Building> buildings;
    QHash<QString, qint64> firstRecord;
    // With ID as the second key, the rows of one number come together and the lowest ID comes
    // first: for records 7 and 3 of one number, 3 is kept and the line reads "запись 7 … записи
    // 3".
    db::Statement st = copy.prepare(
        QStringLiteral("SELECT CadastralNo, BuildingName, Assignation, Area, ID FROM Buildings ORDER BY CadastralNo, ID"));
    while (st.step()) {
        const QString no = st.text(0);
        // The first row of a number in the file's order is the one a lookup finds.
        if (!buildings.contains(no)) {
            buildings.insert(no, {st.text(1), st.text(2), st.isNull(3) ? 0.0 : st.real(3)});
            firstRecord.insert(no, st.int64(4));
        } else if (repeated) {
            *repeated << QStringLiteral("%1: номер ОКС указан в файле повторно (запись %2), загружаются данные записи %3")
                             .arg(no)
                             .arg(st.int64(4))
                             .arg(firstRecord.value(no));
        }
    }
    return buildings;
}

QString NormalBuildingNumber(const QString& item) {
    // The pattern is anchored only at the start, so text after the fourth number is ignored: "
    // 34:1: 123:5 жилой" gives "34:01:0000123:0005".
    static const QRegularExpression four(
        QStringLiteral("^\\s*([+-]?\\d+):\\s*([+-]?\\d+):\\s*([+-]?\\d+):\\s*([+-]?\\d+)"));
    const QRegularExpressionMatch m = four.match(item);
    if (!m.hasMatch()) return {};
    return QString::asprintf("%02d:%02d:%07d:%04d", m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                             m.captured(4).toInt());
}

namespace {

// The range of a plot's building area: each building's area goes into it, and so does the sum.
const ValueRange& areaRange() {
    // The range is looked up once, on first use, and kept for every later call.
    static const ValueRange* range = ColumnRange(QStringLiteral("Parcels"), QStringLiteral("InnerArea"));
    return *range;
}

// A text of only ";" and blanks means nothing was found; otherwise the trailing "; " goes.
QString finishJoined(const QString& joined) {
    static const QRegularExpression nothing(QStringLiteral("^[;\\s]*$"));
    if (nothing.match(joined).hasMatch()) return {};
    // Every item appends "; ", and chopped(2) drops the last one: a found "Дом" and a missing
    // number give "Дом; ; ", which becomes "Дом; ", keeping the empty place.
    return joined.chopped(2);
}

}  // namespace

QString PlotBuildings::protocolLine() const {
    QString line = lastItem + QLatin1Char(':');
    if (!names.isEmpty()) line += QStringLiteral(" + названия");
    if (!purposes.isEmpty()) line += QStringLiteral(" + назначения");
    if (area > 0.0001) line += QStringLiteral(" + площадь");
    return line;
}

PlotBuildings CombineBuildings(const QString& numbers, const QHash<QString, Building>& buildings) {
    PlotBuildings out;
    QString names, purposes;
    // Both ";" and line breaks separate items; blank items are skipped and take no place in the
    // joined text.
    for (const QString& raw : QString(numbers).replace(QLatin1Char(';'), QLatin1Char('\n')).split(QLatin1Char('\n'))) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        out.lastItem = item;
        const QString key = NormalBuildingNumber(item);
        // An item that is not four numbers counts as not found and still gets its empty place.
        const auto it = key.isEmpty() ? buildings.constEnd() : buildings.constFind(key);
        if (it == buildings.constEnd()) {
            names += QStringLiteral("; ");
            purposes += QStringLiteral("; ");
            continue;
        }
        names += it->name + QStringLiteral("; ");
        purposes += it->purpose + QStringLiteral("; ");
        // Only the first refusal is kept, and the area is still added, so the sum is checked below
        // as well.
        if (const QString why = FigureRefusal(areaRange(), ShownFigure(it->area), it->area);
            !why.isEmpty() && out.refused.isEmpty())
            out.refused = QStringLiteral("площадь ОКС %1: %2").arg(item, why);
        out.area += it->area;
    }
    // A sum past any number is said in words only.
    if (const QString why = areaRange().refusal(out.area); !why.isEmpty() && out.refused.isEmpty())
        out.refused = std::isfinite(out.area)
                          ? QStringLiteral("вычисленное значение площади ОКС %1 %2").arg(QuotedComputedFigure(out.area, areaRange().decimals), why)
                          : QStringLiteral("вычисленное значение площади ОКС %1").arg(why);
    out.names = finishJoined(names);
    out.purposes = finishJoined(purposes);
    return out;
}

BuildingLoadResult LoadBuildingData(db::Connection& c, const QHash<QString, Building>& buildings,
                                    const RunControl& control) {
    struct Plot {
        qint64 id;
        QString buildings, number;
    };
    std::vector<Plot> plots;
    {
        db::Statement st = c.prepare(
            QStringLiteral("SELECT ID, InnerCadastralNos, CadastralNo FROM Parcels WHERE InnerCadastralNos IS NOT NULL AND "
                           "InnerCadastralNos <> '' ORDER BY ID"));
        while (st.step()) plots.push_back({st.int64(0), st.text(1), st.text(2)});
    }
    BuildingLoadResult result;
    // The commit is reached after a cancel or a caught error too.
    db::Transaction t(c);
    db::Statement write =
        c.prepare(QStringLiteral("UPDATE Parcels SET InnerNames = ?1, InnerDests = ?2, InnerArea = ?3 WHERE ID = ?4"));
    const int total = int(plots.size());
    try {
        for (int i = 0; i < total; ++i) {
            if (control.cancelled()) {
                result.cancelled = true;
                break;
            }
            // Progress goes out at plots 0, 256, 512 and so on, and once more at the end as total
            // of total.
            if (i % 256 == 0) control.report(i, total);
            const Plot& plot = plots[size_t(i)];
            const PlotBuildings b = CombineBuildings(plot.buildings, buildings);
            if (!b.refused.isEmpty()) {
                result.protocol << QStringLiteral("Участок %1 пропущен: %2").arg(plot.number, b.refused);
                continue;
            }
            // A plot whose numbers were all missing is skipped without a protocol line.
            if (!b.changesPlot()) continue;
            write.reset();
            // Empty names or purposes and an area of 0.0001 or less are written as NULL: a plot
            // with names found but no area gets InnerArea set to NULL.
            write.bind(1, b.names.isEmpty() ? QVariant() : QVariant(b.names));
            write.bind(2, b.purposes.isEmpty() ? QVariant() : QVariant(b.purposes));
            write.bind(3, b.area > 0.0001 ? QVariant(b.area) : QVariant());
            write.bind(4, plot.id);
            write.exec();
            ++result.plotsChanged;
            result.protocol << b.protocolLine();
        }
    } catch (const std::exception& e) {
        result.error = db::UserErrorText(e);
    }
    control.report(total, total);
    t.commit();
    return result;
}

}  // namespace velm::registers
