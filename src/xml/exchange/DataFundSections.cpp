/*
 * Builds the group-specific sections of data-fund files and the report checks behind them. Types
 * 1, 5, 6 and 7 get a plain list with a fixed description. Types 2 and 4, and type-3 subgroups
 * valued by a reference plot, get a market-value report. Type-3 subgroups with a usable model get
 * a statistical-modelling section with the formula, analogs and factor casts. Each Write*Files
 * method steps its plot list onto the first row, returns without a file when the list is empty,
 * and hands WriteFiles two callbacks. Those callbacks open and close its section around the plots
 * in every file. A group or subgroup whose report lacks an item is not written; its plots are
 * counted as left out, with reasons.
 */
#include "xml/exchange/DataFundWriter.h"

#include "platform/ComputedFigure.h"

#include <QDate>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace velm::xml::exchange {

namespace {

// The fixed method descriptions of the plain lists, by calculation type.
QByteArray Description(int calcType)
{
    // Returned as UTF-8 bytes. Types other than 1, 5 and 6 (here 7, the only other type sent to
    // plain lists) fall to the default indexation text.
    switch (calcType) {
    case 1:
        return QStringLiteral("Определение кадастровой стоимости земельных участков производится с учетом особенностей "
                              "сельскохозяйственного и агроклиматического районирования территорий.").toUtf8();
    case 5:
        return QStringLiteral("Определение кадастровой стоимости земельных участков осуществляется с использованием "
                              "значений УПКС земельных участков, граничащих с указанными земельными участками.").toUtf8();
    case 6:
        return QStringLiteral("Определение кадастровой стоимости земельных участков осуществляется с использованием "
                              "затрат на межевание и оформление прав.").toUtf8();
    default:
        return QStringLiteral("Определение кадастровой стоимости земельных участков осуществляется методом индексации "
                              "кадастровой стоимости.").toUtf8();
    }
}

// "FF12" / "FI12" -> "F12".
QString FactorLabel(const QString& column) { return column.left(1) + column.mid(2); }

// The index of a column of the statement by name; -1 when it has none.
int ColumnIndex(const db::Statement& st, const QString& name)
{
    // The first column whose name matches ignoring case wins. Callers test for -1 before reading,
    // or pass it to a statement read.
    for (int i = 0; i < st.columnCount(); ++i)
        if (st.columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Only the first ten characters are parsed, so a stored date-time keeps its date part. A null or
// unparsable value gives an empty string, which MissingReportLine then reports as a missing date.
QString DateText(const db::Statement& st, int i)
{
    if (st.isNull(i))
        return {};
    const QDate d = QDate::fromString(st.text(i).left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

// Reads DocDate, DocNo, AppraisersFIO, AppraisersAddr, File, FileName of the row.
FdReport ReportOfRow(const db::Statement& st)
{
    // Reads by position, so the statement must select kReportColumns in exactly that order.
    FdReport r;
    r.date = DateText(st, 0);
    r.number = st.text(1);
    const std::array<QString, 3> fio = SplitFio(st.text(2));
    r.surname = fio[0];
    r.first = fio[1];
    r.patronymic = fio[2];
    r.address = st.text(3);
    r.path = st.text(4);
    r.fileName = st.text(5);
    return r;
}

// Shared by ReportOfType and ReportOfSubgroup; its order is the one ReportOfRow reads by index.
const QString kReportColumns = QStringLiteral("DocDate, DocNo, AppraisersFIO, AppraisersAddr, File, FileName");

}  // namespace

// A name spread over several lines gives three empty parts, so surname and first name then read as
// missing. Words are split on spaces with empty runs skipped. Three words fill surname, first name
// and patronymic in that order; a fourth is dropped, and two words leave the patronymic empty.
std::array<QString, 3> SplitFio(const QString& fullName)
{
    std::array<QString, 3> parts;
    const QStringList lines = fullName.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    if (lines.size() != 1)
        return parts;
    const QStringList words = lines.front().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < 3 && i < words.size(); ++i)
        parts[size_t(i)] = words[i].trimmed();
    return parts;
}

// Coefficient 0 is the constant and coefficient i+1 belongs to column i; the loop stops at the
// shorter list. With coefficients {2, 0.5} and column "FF12": aspCode 1 gives "УПКС = 2+0.5*F12",
// aspCode 2 gives "УПКС = 2*F12^0.5", and aspCode 3 gives "УПКС = 2*EXP(0.5*F12)". Any other code
// gives the constant alone. No coefficients give a constant of 0.
QString RatingModelText(int aspCode, const QStringList& factorColumns, const std::vector<double>& coefficients)
{
    QString text = QStringLiteral("УПКС = ") + ShortestNumber(coefficients.empty() ? 0.0 : coefficients.front());
    QStringList terms;
    for (int i = 0; i < factorColumns.size() && size_t(i) + 1 < coefficients.size(); ++i) {
        const QString a = ShortestNumber(coefficients[size_t(i) + 1]);
        const QString f = FactorLabel(factorColumns[i]);
        if (aspCode == 1)
            text += QStringLiteral("+") + a + QStringLiteral("*") + f;
        else if (aspCode == 2)
            text += QStringLiteral("*") + f + QStringLiteral("^") + a;
        else
            terms << a + QStringLiteral("*") + f;
    }
    if (aspCode == 3)
        text += QStringLiteral("*EXP(") + terms.join(QLatin1Char('+')) + QStringLiteral(")");
    return text;
}

// The items are checked in a fixed order. The returned log line names only the first missing one,
// while every missing item's reason is added when `reasons` is given. The patronymic is not
// checked. An empty result means the report is complete.
QString DataFundWriter::MissingReportLine(const FdReport& r, const QString& group, QStringList* reasons)
{
    struct Item {
        const QString* value;
        const char* line;
        const char* reason;
    };
    const Item items[] = {
        {&r.date, "!!!! Отсутствует дата отчета о рыночной стоимости по группе %1. Участки не выгружены... !!!!",
         "нет даты отчета о рыночной стоимости"},
        {&r.number, "!!!! Отсутствует номер отчета о рыночной стоимости по группе %1 Участки не выгружены... !!!!",
         "нет номера отчета о рыночной стоимости"},
        {&r.surname, "!!!! Отсутствует фамилия оценщика, составившего отчет о рыночной стоимости по группе %1 Участки не "
                     "выгружены... !!!!", "нет фамилии оценщика"},
        {&r.first, "!!!! Отсутствует имя оценщика, составившего отчет о рыночной стоимости по группе %1 Участки не "
                   "выгружены... !!!!", "нет имени оценщика"},
        {&r.address, "!!!! Отсутствует адрес оценщика, составившего отчет о рыночной стоимости по группе %1 Участки не "
                     "выгружены... !!!!", "нет адреса оценщика"},
        {&r.path, "Отсутствует путь к файлу приложенного документа по группе %1 Участки не выгружены... !!!!",
         "нет пути к файлу приложенного документа"},
        {&r.fileName, "!!!! Отсутствует имя файла приложенного документа по группе %1 Участки не выгружены... !!!!",
         "нет имени файла приложенного документа"},
    };
    QString line;
    for (const Item& item : items)
        if (item.value->isEmpty()) {
            if (reasons)
                *reasons << QString::fromUtf8(item.reason);
            if (line.isEmpty())
                line = QString::fromUtf8(item.line).arg(group);
        }
    return line;
}

// `condition` is appended after the join, so it is either empty or a WHERE clause over Type%1 and
// Parcels. A count of zero adds nothing, so an empty subgroup adds no line. The plots added to
// plotsLeftOut are what Run subtracts before NameUnwritten counts the rest of the group.
void DataFundWriter::LeaveOut(const QString& which, int calcType, const QString& condition, const QString& reason)
{
    const QString table = QStringLiteral("Type%1").arg(calcType);
    const int plots = m_connection
                          .scalar(QStringLiteral("SELECT COUNT(*) FROM %1 LEFT JOIN Parcels ON %1.ParcelID = Parcels.ID").arg(table) +
                                  condition)
                          .toInt();
    if (plots == 0)
        return;
    m_outcome.plotsLeftOut += plots;
    m_outcome.leftOut << QStringLiteral("%1 (участков: %2): %3").arg(which).arg(plots).arg(reason);
}

namespace {
// The report items a plot of a type-2 or type-4 list must hold, each as its test and the reason
// said when no plot of the list holds it.
struct ReportItem {
    // An SQL test over the report columns. ReportOfType joins these with AND; ReportGapsOfType
    // sums each one.
    const char* held;
    const char* reason;
};
// DocDate is only tested for null, while the text items must be non-empty. A non-empty
// AppraisersFIO still may not split into a surname and a first name.
const ReportItem kReportItems[] = {
    {"DocDate IS NOT NULL", "нет даты отчета о рыночной стоимости"},
    {"IFNULL(DocNo, '') <> ''", "нет номера отчета о рыночной стоимости"},
    {"IFNULL(AppraisersFIO, '') <> ''", "нет фамилии оценщика"},
    {"IFNULL(AppraisersAddr, '') <> ''", "нет адреса оценщика"},
    {"IFNULL(File, '') <> ''", "нет пути к файлу приложенного документа"},
    {"IFNULL(FileName, '') <> ''", "нет имени файла приложенного документа"},
};
}  // namespace

// The plot with the lowest ParcelID that passes every test is chosen. `found` is false when none
// does, and the report is then empty. A plot that passes can still yield an empty item: a one-word
// FIO gives no first name, and a non-ISO DocDate gives no date.
FdReport DataFundWriter::ReportOfType(int calcType, bool* found)
{
    // The first plot of the list whose report data are all there.
    QStringList held;
    for (const ReportItem& item : kReportItems)
        held << QLatin1String(item.held);
    db::Statement rows = m_connection.prepare(QStringLiteral("SELECT %1 FROM Type%2 WHERE %3 ORDER BY ParcelID LIMIT 1")
                                                  .arg(kReportColumns)
                                                  .arg(calcType)
                                                  .arg(held.join(QStringLiteral(" AND "))));
    *found = rows.step();
    return *found ? ReportOfRow(rows) : FdReport{};
}

// TOTAL adds up each test's 0/1 result over every plot of the type, so a sum of 0 means no plot
// holds that item. On an empty table every sum is 0. Example: if half the plots lack DocNo and the
// rest lack File, neither sum is 0, so only the closing fallback reason is given.
QStringList DataFundWriter::ReportGapsOfType(int calcType)
{
    // Said by what no plot of the list holds; when each item is held by some plot, the gap is
    // that none holds them all.
    QStringList counts;
    for (const ReportItem& item : kReportItems)
        counts << QStringLiteral("TOTAL(%1)").arg(QLatin1String(item.held));
    db::Statement st =
        m_connection.prepare(QStringLiteral("SELECT %1 FROM Type%2").arg(counts.join(QStringLiteral(", "))).arg(calcType));
    QStringList reasons;
    if (st.step())
        for (int i = 0; i < int(std::size(kReportItems)); ++i)
            if (st.value(i).toDouble() == 0)
                reasons << QString::fromUtf8(kReportItems[i].reason);
    if (reasons.isEmpty())
        reasons << QStringLiteral("нет участка, у которого есть все данные отчета о рыночной стоимости");
    return reasons;
}

// The subgroup's first Parcels3St row in no set order. Without a row the report is empty, so every
// checked item becomes a reason.
FdReport DataFundWriter::ReportOfSubgroup(const FdSubgroup& subgroup)
{
    db::Statement rows =
        m_connection.prepare(QStringLiteral("SELECT %1 FROM Parcels3St WHERE GroupID = ?1 LIMIT 1").arg(kReportColumns));
    rows.bind(1, subgroup.id);
    return rows.step() ? ReportOfRow(rows) : FdReport{};
}

// No factor values, but a specific cost per plot.
void DataFundWriter::WriteOtherFiles(const FdGroup& group, const QString& path)
{
    db::Statement list = ListQuery(group.number, QString());
    // The step places the list on its first row, which WriteRealEstates reads before it steps. An
    // empty list writes no file and counts no plots.
    if (!list.step())
        return;
    WriteFiles(
        path, list, group, nullptr, false, true,
        [&] {
            m_text.Open("Other");
            m_text.Open("Evaluation_Group");
            m_text.Element("Description", QString::fromUtf8(Description(group.number)));
            m_text.Open("Real_Estates");
        },
        [&] {
            m_text.Close("Real_Estates");
            m_text.Close("Evaluation_Group");
            m_text.Close("Other");
        });
}

// `found` stays true for a subgroup, whose report comes from its own Parcels3St row.
void DataFundWriter::WriteMarketValueFiles(const FdGroup& group, const FdSubgroup* subgroup, const QString& path)
{
    db::Statement list = ListQuery(group.number, subgroup ? Condition(*subgroup) : QString());
    if (!list.step())
        return;
    bool found = true;
    const FdReport report = subgroup ? ReportOfSubgroup(*subgroup) : ReportOfType(group.number, &found);
    // A subgroup whose way of valuation was never chosen is written by its reference plot when
    // it has the report; without it, the missing model is a reason too.
    QStringList reasons, items;
    if (subgroup && !subgroup->wayChosen)
        reasons << QStringLiteral("модель не выбрана");
    // A subgroup is named by its quoted name, a group by "№" and its number, inside the log line.
    const QString missing = MissingReportLine(
        report, subgroup ? QStringLiteral("\"%1\"").arg(subgroup->name) : QStringLiteral("№%1").arg(group.number), &items);
    if (!missing.isEmpty()) {
        // A subgroup's report is its own row: every item it lacks is a reason. A group's report is
        // the first of its plots that has every item: without one, what its plots lack is said
        // (the log line keeps its fixed form, which names the date); with one, the item of it
        // that is empty all the same.
        if (subgroup)
            reasons << items;
        else
            reasons << (found ? items.mid(0, 1) : ReportGapsOfType(group.number));
        // Plots are left out under the same condition the list used, so the count matches what
        // would have been written.
        m_outcome.log << missing;
        LeaveOut(subgroup ? QStringLiteral("подгруппа \"%1\"").arg(subgroup->name) : QStringLiteral("группа №%1").arg(group.number),
                 group.number, subgroup ? Condition(*subgroup) : QString(), reasons.join(QStringLiteral(", ")));
        return;
    }
    // Only a subgroup's plots carry factor values; groups 2 and 4 pass no subgroup.
    WriteFiles(
        path, list, group, subgroup, subgroup != nullptr, true,
        [&] {
            m_text.Open("Markets_Value_v2");
            m_text.Open("Report");
            m_text.Element("Date", report.date);
            m_text.Element("Number", report.number);
            m_text.Open("Appraiser");
            WriteFio(m_text, report.surname, report.first, report.patronymic, true);
            m_text.Element("Address", report.address);
            m_text.Close("Appraiser");
            m_text.Open("Real_Estates");
        },
        [&] {
            m_text.Close("Real_Estates");
            m_text.Open("Applied_Documents");
            m_text.Empty("AppliedFile", {{"File", report.path}, {"Name", report.fileName}});
            m_text.Close("Applied_Documents");
            m_text.Close("Report");
            m_text.Close("Markets_Value_v2");
            // The close callback runs once per file, so a report with a path counts one document
            // for each file of the list. A path of only spaces is written but not counted.
            if (!report.path.trimmed().isEmpty())
                ++m_outcome.counts.documents;
        });
}

// Condition throws when the request has no condition for the subgroup.
void DataFundWriter::WriteModellingFiles(const FdGroup& group, const FdSubgroup& subgroup, const QString& path)
{
    db::Statement list = ListQuery(group.number, Condition(subgroup));
    if (!list.step())
        return;
    // Built once and repeated in each file of the subgroup.
    const QString formula = RatingModelText(subgroup.aspCode, subgroup.model.factorColumns, subgroup.model.coefficients);
    WriteFiles(
        path, list, group, &subgroup, true, false,
        [&] {
            m_text.Open("Statistical_Modelling");
            // The id is the subgroup id plus 3000, the same value GroupId gives its plots; a
            // formula is counted for every file.
            m_text.Open("Group_Real_Estate_Modelling", {{"ID_Group", QString::number(subgroup.id + 3000)}});
            ++m_outcome.counts.formulas;
            m_text.Element("Rating_Model", formula);
            m_text.Open("Real_Estates");
        },
        [&] {
            m_text.Close("Real_Estates");
            // The analogs and the factor casts follow the plots in every file of the subgroup, not
            // only the last.
            m_text.Open("Object_Analogue");
            WriteObjectAnalogues(subgroup);
            m_text.Close("Object_Analogue");
            m_text.Open("Evaluative_Factors_Modelling");
            WriteFactorsModelling(subgroup);
            m_text.Close("Evaluative_Factors_Modelling");
            m_text.Close("Group_Real_Estate_Modelling");
            m_text.Close("Statistical_Modelling");
        });
}

// Goes through the factors in id order, not model order. A factor is written only when the model
// uses its column, named "FF" for numeric factors and "FI" for qualitative ones. An absent or null
// column still gives an empty Evaluative_Factor. A qualitative code is read as a real and rounded
// to the nearest integer, so 2.9999 finds the value of code 3. A code with no value leaves the
// element empty.
void DataFundWriter::WritePlotFactors(const db::Statement& list, const FdSubgroup& subgroup)
{
    FdXmlText& t = m_text;
    t.Open("Evaluative_Factors");
    for (const FdFactor& f : m_factors) {
        const QString column = (f.numeric ? QStringLiteral("FF") : QStringLiteral("FI")) + QString::number(f.id);
        if (!subgroup.model.factorColumns.contains(column))
            continue;
        const int i = ColumnIndex(list, column);
        t.Open("Evaluative_Factor", {{"ID_Factor", QString::number(f.id)}});
        if (i >= 0 && !list.isNull(i)) {
            if (f.numeric) {
                t.Element("Quantitative_Value", ShortestNumber(list.real(i)));
            } else if (const FdFactorValue* v = f.ValueOfCode(qint64(list.real(i) + 0.5))) {
                t.Element("Qualitative_Id", QString::number(v->id));
            }
        }
        t.Close("Evaluative_Factor");
    }
    t.Close("Evaluative_Factors");
}

// Condition is written against Type3's columns; removing the "Type3." qualifier lets it select
// from Analogs by the same column names. A missing condition throws.
void DataFundWriter::WriteObjectAnalogues(const FdSubgroup& subgroup)
{
    QString condition = Condition(subgroup);
    condition.remove(QStringLiteral("Type3."));
    db::Statement rows =
        m_connection.prepare(QStringLiteral("SELECT * FROM Analogs ") + condition + QStringLiteral(" ORDER BY SCCost ASC, ID ASC"));
    const int exclude = ColumnIndex(rows, QStringLiteral("Exclude"));
    const int area = ColumnIndex(rows, QStringLiteral("Area"));
    const int source = ColumnIndex(rows, QStringLiteral("Source"));
    const int cost = ColumnIndex(rows, QStringLiteral("Cost"));
    const int named = ColumnIndex(rows, QStringLiteral("Name"));
    // Analogs without a Name column are named by their ID in the log.
    const int name = named >= 0 ? named : ColumnIndex(rows, QStringLiteral("ID"));
    const std::vector<qint64> ids = subgroup.ModelFactorIds();
    FdXmlText& t = m_text;
    // The analogs of the training sample: the odd ones in the order of their specific values.
    for (int record = 1; rows.step(); ++record) {
        // `record` counts from 1, so the first, third and fifth analogs in order of SCCost, then
        // ID, are written. Excluded rows still advance the count, so parity is set by position
        // alone.
        if (record % 2 == 0 || rows.int64(exclude) != 0)
            continue;
        // The document holds a price in range only: an analog with another is named, not written.
        if (const QString why = ValueRangeFault(rows.real(cost)); !why.isEmpty()) {
            m_outcome.log << QStringLiteral("Аналог \"%1\": цена (значение %2) не выгружена, аналог не выгружен.")
                                 .arg(rows.text(name), why);
            continue;
        }
        ++m_outcome.counts.analogs;
        t.Open("Object_Analog");
        t.Element("Type", QStringLiteral("002001001000"));
        // An analog without an area has none written (never "0.00").
        if (area >= 0 && !rows.isNull(area) && rows.real(area) > 0)
            t.Element("Area", FixedNumber(rows.real(area), 2));
        t.Element("Source", rows.text(source));
        t.Empty("Cost", {{"Value", FixedNumber(rows.real(cost), m_values.lenSCCost)}, {"Unit", QStringLiteral("1002")}});
        t.Empty("Category", {{"Name", QStringLiteral("003001000000")}});
        t.Open("Location");
        t.Element("Region", m_region);
        t.Close("Location");
        t.Open("Evaluative_Factors");
        // Factors follow model order. ids[k] and factorColumns[k] describe the same factor, so the
        // column is looked up by its model name. Ids not among the loaded factors are skipped.
        for (size_t k = 0; k < ids.size(); ++k) {
            const FdFactor* f = FindFactor(m_factors, ids[k]);
            if (!f)
                continue;
            const int i = ColumnIndex(rows, subgroup.model.factorColumns[int(k)]);
            t.Open("Evaluative_Factor", {{"ID_Factor", QString::number(f->id)}});
            if (i >= 0 && !rows.isNull(i)) {
                if (f->numeric) {
                    t.Element("Factor_Origin_Value", ShortestNumber(rows.real(i)));
                } else if (const FdFactorValue* v = f->ValueOfCode(rows.int64(i))) {
                    t.Element("Factor_Origin_Value", v->text);
                }
            }
            t.Close("Evaluative_Factor");
        }
        t.Close("Evaluative_Factors");
        t.Close("Object_Analog");
    }
}

// Every model factor is written in id order; k is its position in model order, which indexes the
// stored labels.
void DataFundWriter::WriteFactorsModelling(const FdSubgroup& subgroup)
{
    const std::vector<qint64> ids = subgroup.ModelFactorIds();
    FdXmlText& t = m_text;
    for (const FdFactor& f : m_factors) {
        const auto at = std::find(ids.begin(), ids.end(), f.id);
        if (at == ids.end())
            continue;
        // A numeric factor has no casts and is written as an empty element.
        if (f.numeric) {
            t.Empty("Evaluative_Factor_Modelling", {{"Id_factor", QString::number(f.id)}});
            continue;
        }
        t.Open("Evaluative_Factor_Modelling", {{"Id_factor", QString::number(f.id)}});
        t.Open("Cast_Accounts");
        const size_t k = size_t(at - ids.begin());
        if (k < subgroup.model.labels.size())
            for (const model3::QLABEL& label : subgroup.model.labels[k]) {
                // A label whose code has no value still gets a Cast_Account, with an empty
                // Qualitative_Id.
                const FdFactorValue* v = f.ValueOfCode(label.FCode);
                t.Open("Cast_Account");
                t.Element("Qualitative_Id", v ? QString::number(v->id) : QString());
                t.Element("Dimension", ShortestNumber(label.Label));
                t.Close("Cast_Account");
            }
        t.Close("Cast_Accounts");
        t.Close("Evaluative_Factor_Modelling");
    }
}

}  // namespace velm::xml::exchange
