// The data-fund export over a small project: groups, subgroups with their stored models, the
// files of a run with their numbering and size limit, the report and model sections, the log,
// cancel, and the texts and numbers as they are written.

#include "FileSizeLimit.h"
#include "xml/exchange/DataFundExport.h"
#include "xml/exchange/DataFundModel.h"
#include "xml/exchange/DataFundText.h"
#include "platform/FileCalls.h"
#include "platform/FileErrorText.h"

#include "ExchangeProject.h"
#include "RoundedFigures.h"
#include "XmlTestSupport.h"

#include "model3/engine/ModelRecords.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

using namespace velm;
using namespace velm::xml::exchange;

namespace {

class CancelAfter : public ExportObserver {
public:
    explicit CancelAfter(int polls = -1) : m_polls(polls) {}
    void Progress(int, int) override {}
    bool Cancelled() override { return m_polls >= 0 && m_polls-- == 0; }

private:
    int m_polls;
};

// Three type-1 plots, a type-2 plot with its report, a type-4 plot whose report has no
// appraiser's address, a type-5 plot of area 0, and type-3 plots in three subgroups: 6 valued
// by a linear model, 7 by a model whose stored coefficients are cut short, 8 by a reference plot.
class DataFundProject : public ExchangeProject {
public:
    DataFundProject()
    {
        db().exec("UPDATE ProjectData2 SET VarValue = '2' WHERE VarName IN ('LenSCCost', 'LenCost');"
                  "UPDATE ProjectData2 SET VarValue = '0' WHERE VarName IN ('TypeCost6', 'EnterCost6');");
        plot("36:01:1:1", 1, 100, 10.0);
        plot("36:01:1:2", 1, 200, 12.5);
        plot("36:01:1:3", 1, 50, 1.0 / 3);
        const qint64 market = plot("36:02:1:1", 2, 300, 0, 6000);
        db().exec("INSERT INTO Type2 (ParcelID, DocNo, DocDate, AppraisersFIO, AppraisersAddr, File, FileName) VALUES (?1, "
                  "'17-О', '2025-03-04 00:00:00', 'Петров  Иван Сергеевич', 'Воронеж', 'docs/17.pdf', 'Отчет 17')",
                  {market});
        const qint64 noAddress = plot("36:02:1:2", 4, 300, 0, 6000);
        db().exec("INSERT INTO Type4 (ParcelID, DocNo, DocDate, AppraisersFIO, File, FileName) VALUES (?1, '18', "
                  "'2025-03-04', 'Петров Иван', 'f', 'n')",
                  {noAddress});
        plot("36:03:1:1", 5, 0, 15.0);

        db().exec("ALTER TABLE Type3 ADD COLUMN FF12 DOUBLE; ALTER TABLE Type3 ADD COLUMN FI7 DOUBLE;"
                  "ALTER TABLE Analogs ADD COLUMN FF12 DOUBLE; ALTER TABLE Analogs ADD COLUMN FI7 DOUBLE;"
                  "INSERT INTO Factors (ID, Name, Numeric, EdIzm) VALUES (12, 'Удаленность', 1, ' км '), (7, 'Тип', 0, NULL);"
                  "INSERT INTO FQValues (ID, FactorID, FValue, FCode) VALUES (70, 7, 'Хороший', 1), (71, 7, 'Плохой', 2);"
                  "INSERT INTO Groups3 (ID, ParentID, Name) VALUES (5, 0, 'Группировка'), (6, 5, 'Ближние'), "
                  "(7, 5, 'Дальние'), (8, 0, 'Без подгрупп');"
                  "INSERT INTO GroupFactors (GroupID, FactorID) VALUES (5, 12), (5, 7);");
        const QByteArray coefficients = model3::EncodeFactorsData({1234.5, -0.25, 2});
        std::vector<std::vector<model3::QLABEL>> labels(2);
        labels[1] = {{QString(), 1, 0, 1.5}, {QString(), 2, 0, 0.1}};
        db().exec("INSERT INTO Parcels3St (GroupID, AspCode, ModelFactors, FactorsData, LabelsData) VALUES "
                  "(6, 1, 'FF12;FI7', ?1, ?2), (7, 2, 'FF12;FI7', ?3, ?2)",
                  {coefficients, model3::EncodeLabelsData(labels), coefficients.left(16)});
        db().exec("INSERT INTO Parcels3St (GroupID, AspCode, DocNo, DocDate, AppraisersFIO, AppraisersAddr, File, FileName) "
                  "VALUES (8, NULL, '5', '2025-01-02', 'Сидоров Петр', 'Курск', 'p', 'n')");
        type3("36:04:1:1", 2, 1.7);   // subgroup 6 (and 8, which takes every type-3 plot)
        type3("36:04:1:2", 8, 2.0);   // subgroup 7
        db().exec("INSERT INTO Analogs (ID, Exclude, Area, Source, SCCost, Cost, FF12, FI7) VALUES "
                  "(1, 0, 100, 'Газета <Итоги>', 10, 1000, 1, 1), (2, 0, 100, 'b', 20, 2000, 2, 2), "
                  "(3, 0, 100, 'c', 30, 3000, 3, 2), (4, 0, 100, 'd', 40, 4000, 9, 1)");

        request.dbPath = path();
        request.folder = dir.dir.path();
        request.kladr = QStringLiteral("3600000000000");
        request.today = QDate(2024, 1, 15);
        request.settings.valuationDate = QDate(2025, 1, 1);
        request.settings.customerName = QStringLiteral(" Фонд <\"Земля\"> & Ко\x01 ");
        request.settings.appraisers = {{QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), QStringLiteral("ГБУ")}};
        request.subgroupConditions = {{6, QStringLiteral(" WHERE ((Type3.FF12 >= 0 AND Type3.FF12 < 5) ) ")},
                                      {7, QStringLiteral(" WHERE ((Type3.FF12 >= 5 AND Type3.FF12 <= 10) ) ")},
                                      {8, QString()}};
    }

    qint64 plot(const char* number, int calcNo, double area, double scCost, double cost = 0)
    {
        const qint64 id = addPlot({{"CadastralNo", number}, {"CadastralNo2", number}, {"CalcNo", calcNo}, {"Area", area},
                                   {"SCCost", scCost}, {"Cost", cost}, {"Elaboration", QStringLiteral("ул. Мира")}});
        if (calcNo != 2 && calcNo != 4)
            db().exec(QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?1)").arg(calcNo), {id});
        return id;
    }
    void type3(const char* number, double distance, double kind)
    {
        const qint64 id = addPlot({{"CadastralNo", number}, {"CadastralNo2", number}, {"CalcNo", 3}, {"Area", 10.0}, {"SCCost", 50.0}});
        db().exec("INSERT INTO Type3 (ParcelID, FF12, FI7) VALUES (?1, ?2, ?3)", {id, distance, kind});
    }
    // The files of the run, relative to its folder, in name order.
    QStringList Files(const QString& folder) const
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }
    QString Text(const QString& relative) const
    {
        return QString::fromUtf8(xml::test::ReadBytes(run.folder + QLatin1Char('/') + relative));
    }

    DataFundRequest request;
    DataFundOutcome run;
};

bool WellFormed(const QByteArray& bytes)
{
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

}  // namespace

TEST(DataFundModel, LeavesOfGroupingsWithTheirStoredModelsChecked)
{
    DataFundProject p;
    p.db().exec("INSERT INTO Groups3 (ID, ParentID, Name) VALUES (9, 8, 'Без строки'), (10, 8, 'Без модели');"
                "INSERT INTO Parcels3St (GroupID, AspCode) VALUES (10, 4)");
    // 5 and now 8 have children: the leaves are 6, 7, 9 and 10.
    const std::vector<FdSubgroup> s = LoadDataFundSubgroups(p.db());
    const struct {
        qint64 id;
        int aspCode;
        const char* unusable;  // start of the reason, "" when usable
    } expected[] = {
        {6, 1, ""},
        {7, 2, "повреждены данные модели (FactorsData)"},
        {9, -1, "способ определения стоимости не задан"},
        {10, 4, "модель не выбрана"},
    };
    ASSERT_EQ(s.size(), std::size(expected));
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].id, expected[i].id);
        EXPECT_EQ(s[i].aspCode, expected[i].aspCode) << s[i].id;
        EXPECT_EQ(s[i].unusable.left(int(QString::fromUtf8(expected[i].unusable).size())).toStdString(),
                  std::string(expected[i].unusable));
        EXPECT_EQ(s[i].unusable.isEmpty(), expected[i].unusable[0] == 0) << s[i].id;
    }
    EXPECT_EQ(s[0].model.coefficients, (std::vector<double>{1234.5, -0.25, 2}));
    EXPECT_EQ(s[0].ModelFactorIds(), (std::vector<qint64>{12, 7}));
    ASSERT_EQ(s[0].model.labels.size(), 2u);
    EXPECT_TRUE(s[0].model.labels[0].empty());
    EXPECT_EQ(s[0].model.labels[1].size(), 2u);

    const std::vector<FdFactor> f = LoadDataFundFactors(p.db());
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(f[0].id, 7);
    EXPECT_FALSE(f[0].numeric);
    ASSERT_NE(f[0].ValueOfCode(2), nullptr);
    EXPECT_EQ(f[0].ValueOfCode(2)->id, 71);
    EXPECT_EQ(f[1].unit, QStringLiteral("км"));
}

TEST(DataFundExport, OneRunWritesEveryGroupInItsOwnFolderWithRunningFileNumbers)
{
    DataFundProject p;
    p.request.fileLimit = 0;  // one plot a file
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    EXPECT_EQ(QFileInfo(p.run.folder).fileName(), QStringLiteral("project_FD_GKO"));
    const QStringList expected = {
        "ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml", "ВЕЛМ (1 группа)/FD_GKO_36_20240115_0002.xml",
        "ВЕЛМ (1 группа)/FD_GKO_36_20240115_0003.xml", "ВЕЛМ (2 группа)/FD_GKO_36_20240115_0004.xml",
        // group 3: subgroup 6 by its model, 7 skipped, 8 (every type-3 plot) by its reference plot
        "ВЕЛМ (3 группа)/FD_GKO_36_20240115_0005.xml", "ВЕЛМ (3 группа)/FD_GKO_36_20240115_0006.xml",
        "ВЕЛМ (3 группа)/FD_GKO_36_20240115_0007.xml", "ВЕЛМ (5 группа)/FD_GKO_36_20240115_0008.xml",
    };
    EXPECT_EQ(p.Files(p.run.folder), expected);
    for (const QString& f : expected)
        EXPECT_TRUE(WellFormed(xml::test::ReadBytes(p.run.folder + "/" + f))) << f.toStdString();
    // Groups without plots get their folder and no file.
    EXPECT_TRUE(QFileInfo(p.run.folder + "/ВЕЛМ (7 группа)").isDir());
    // The fund folder is handed over like any folder made here, not kept for its owner alone as
    // the hidden work folder it was written in.
    ASSERT_TRUE(QDir().mkdir(p.request.folder + "/новая"));
    EXPECT_EQ(QFileInfo(p.run.folder).permissions(), QFileInfo(p.request.folder + "/новая").permissions());

    EXPECT_EQ(p.run.log, (QStringList{
        "Подгруппа \"Дальние\" (ID 7): повреждены данные модели (FactorsData). Участки подгруппы не выгружены.",
        "!!!! Отсутствует дата отчета о рыночной стоимости по группе №4. Участки не выгружены... !!!!",
        "Участок 36:03:1:1: площадь не больше 0, удельный показатель не выгружен.",
        "Выгружено:", "Объектов оценки: 7", "Файлов XML: 8", "Групп: 9", "Формул: 1", "Объектов-аналогов: 2",
        "Ссылок на приложенные документы: 3",
        // The plot of area 0 went without its value; the groups left out are named with why.
        "Записано без удельного показателя: 1", "Не выгружены:",
        "подгруппа \"Дальние\" (участков: 1): повреждены данные модели (FactorsData)",
        "группа №4 (участков: 1): нет адреса оценщика",
        "Файлы записаны в папку: " + QDir::toNativeSeparators(p.run.folder)}));
    EXPECT_EQ(p.run.plotsInProject, 8);
    // The end message counts the plots written with a value of all, those without, and what
    // was left out.
    EXPECT_EQ(DataFundEndMessage(p.run),
              "Выгружено участков с удельным показателем: 7 из 8.\n"
              "Записано без удельного показателя (не рассчитан или нет площади): 1.\n"
              "Не выгружены:\nподгруппа \"Дальние\" (участков: 1): повреждены данные модели (FactorsData)\n"
              "группа №4 (участков: 1): нет адреса оценщика\nПапка: " +
                  QDir::toNativeSeparators(p.run.folder));

    // A second run never reuses the folder of the first.
    CancelAfter again;
    EXPECT_EQ(QFileInfo(ExportDataFund(p.request, again).folder).fileName(), QStringLiteral("project_FD_GKO_0002"));
}

// Type-3 plots that no subgroup writes (no grouping made yet) and plots without a calculation type
// are in no file: the closing count names them with why instead of leaving them out unsaid.
TEST(DataFundExport, TheClosingCountNamesPlotsNoGroupWrites)
{
    DataFundProject p;
    p.db().exec("DELETE FROM Parcels3St; DELETE FROM GroupFactors; DELETE FROM Groups3;");
    p.addPlot({{"CadastralNo", "36:05:1:1"}, {"CadastralNo2", "36:05:1:1"}, {"Area", 10.0}});
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    EXPECT_EQ(p.run.plotsInProject, 9);
    EXPECT_EQ(DataFundEndMessage(p.run),
              "Выгружено участков с удельным показателем: 4 из 9.\n"
              "Записано без удельного показателя (не рассчитан или нет площади): 1.\n"
              "Не выгружены:\nгруппа №3 (участков: 2): не входят ни в одну выгружаемую подгруппу\n"
              "группа №4 (участков: 1): нет адреса оценщика\n"
              "без вида расчета (участков: 1): не входят ни в одну группу\nПапка: " +
                  QDir::toNativeSeparators(p.run.folder));
}

// A subgroup left out for want of its report is named by its name, not by the number of the
// calculation type, and with every reason it was left out: the way of valuation never chosen (no
// model) and each item of the report it lacks.
TEST(DataFundExport, ASubgroupLeftOutIsNamedWithEveryReason)
{
    DataFundProject p;
    p.db().exec("UPDATE Parcels3St SET DocDate = NULL, DocNo = '' WHERE GroupID = 8");
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    EXPECT_TRUE(p.run.log.contains(
        "!!!! Отсутствует дата отчета о рыночной стоимости по группе \"Без подгрупп\". Участки не выгружены... !!!!"))
        << p.run.log.join('\n').toStdString();
    EXPECT_FALSE(p.run.log.join('\n').contains("по группе №3")) << p.run.log.join('\n').toStdString();
    EXPECT_TRUE(DataFundEndMessage(p.run).contains(
        "подгруппа \"Без подгрупп\" (участков: 2): модель не выбрана, нет даты отчета о рыночной стоимости, нет номера "
        "отчета о рыночной стоимости\n"))
        << DataFundEndMessage(p.run).toStdString();

    // Chosen as valued by its reference plot: the model is no reason.
    p.db().exec("UPDATE Parcels3St SET AspCode = 0 WHERE GroupID = 8");
    p.run = ExportDataFund(p.request, never);
    EXPECT_TRUE(DataFundEndMessage(p.run).contains(
        "подгруппа \"Без подгрупп\" (участков: 2): нет даты отчета о рыночной стоимости, нет номера отчета о рыночной "
        "стоимости\n"))
        << DataFundEndMessage(p.run).toStdString();
}

// A type-2 or type-4 group whose plots all lack one item of the report is left out naming that
// item, not the date the fixed log line names; when each item is held by some plot but none holds
// them all, that is what is said.
TEST(DataFundExport, AGroupLeftOutForItsReportNamesWhatItsPlotsLack)
{
    struct Case {
        const char* emptied;  // the columns of the type-2 plot emptied
        const char* reason;
    };
    const Case cases[] = {
        {"DocDate = NULL", "нет даты отчета о рыночной стоимости"},
        {"DocNo = ''", "нет номера отчета о рыночной стоимости"},
        {"AppraisersFIO = NULL", "нет фамилии оценщика"},
        {"AppraisersAddr = ''", "нет адреса оценщика"},
        {"File = NULL", "нет пути к файлу приложенного документа"},
        {"FileName = ''", "нет имени файла приложенного документа"},
        {"DocNo = NULL, File = ''", "нет номера отчета о рыночной стоимости, нет пути к файлу приложенного документа"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.emptied);
        DataFundProject p;
        p.db().exec(QStringLiteral("UPDATE Type2 SET %1").arg(QLatin1String(c.emptied)));
        CancelAfter never;
        p.run = ExportDataFund(p.request, never);
        EXPECT_TRUE(DataFundEndMessage(p.run).contains(QStringLiteral("группа №2 (участков: 1): %1\n").arg(QString::fromUtf8(c.reason))))
            << DataFundEndMessage(p.run).toStdString();
    }
    // Two plots, each with half of the report.
    DataFundProject p;
    const qint64 other = p.plot("36:02:1:3", 2, 300, 0, 6000);
    p.db().exec("UPDATE Type2 SET DocDate = NULL, DocNo = NULL, AppraisersFIO = NULL");
    p.db().exec("INSERT INTO Type2 (ParcelID, DocNo, DocDate, AppraisersFIO) VALUES (?1, '19', '2025-03-04', 'Петров Иван')",
                {other});
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    EXPECT_TRUE(DataFundEndMessage(p.run).contains(
        "группа №2 (участков: 2): нет участка, у которого есть все данные отчета о рыночной стоимости\n"))
        << DataFundEndMessage(p.run).toStdString();
}

TEST(DataFundExport, SectionsCarryTheReportTheModelAndEscapedTexts)
{
    DataFundProject p;
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    const QString plain = p.Text("ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml");
    EXPECT_TRUE(plain.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?><FD_State_Cadastral_Valuation Version=\"02\">"
                                 "<General_Information><RegionsRF><RegionRF>36</RegionRF></RegionsRF>"));
    // Trimmed, cleaned of the control character, escaped.
    EXPECT_TRUE(plain.contains("<Customer><Name>Фонд &lt;&quot;Земля&quot;&gt; &amp; Ко</Name>"));
    // The executor is a legal entity unless chosen otherwise; an empty patronymic is left out.
    EXPECT_TRUE(plain.contains("<Administrant><Juridic><Name></Name>"));
    EXPECT_TRUE(plain.contains("<Appraiser><FIO><Surname>Иванов</Surname><First>Иван</First></FIO><Name_Org>ГБУ</Name_Org>"));
    EXPECT_TRUE(plain.contains("<Group_Real_Estate><ID_Group>3006</ID_Group><Name_Group>Ближние</Name_Group></Group_Real_Estate>"));
    EXPECT_TRUE(plain.contains("<Evaluative_Factor Id_Factor=\"12\" Type=\"2\"><Name_Factor>F12</Name_Factor>"
                               "<Name_Factor_Desc>Удаленность</Name_Factor_Desc><Quantitative_Dimension>км</Quantitative_Dimension>"));
    EXPECT_TRUE(plain.contains("<QualitativeValue><Qualitative_Id>71</Qualitative_Id><Qualitative_Value>Плохой</Qualitative_Value>"));
    EXPECT_TRUE(plain.contains("<Real_Estate ID_Group=\"1\"><CadastralNumber>36:01:1:2</CadastralNumber><Type>002001001000</Type>"
                               "<Specific_CadastralCost Value=\"12.50\" Unit=\"1002\" /><Area>200.00</Area>"
                               "<Category Name=\"003001000000\" /><Utilization Name_doc=\"\" Name=\"141001010000\" />"
                               "<Location><Region>36</Region><Note>ул. Мира</Note></Location><AnotherLocation>ул. Мира"
                               "</AnotherLocation><Date_valuation>2025-01-01</Date_valuation></Real_Estate>"));

    const QString market = p.Text("ВЕЛМ (2 группа)/FD_GKO_36_20240115_0002.xml");
    EXPECT_TRUE(market.contains("<Markets_Value_v2><Report><Date>2025-03-04</Date><Number>17-О</Number><Appraiser><FIO>"
                                "<Surname>Петров</Surname><First>Иван</First><Patronymic>Сергеевич</Patronymic></FIO>"
                                "<Address>Воронеж</Address></Appraiser><Real_Estates><Real_Estate ID_Group=\"2\">"));
    EXPECT_TRUE(market.contains("<Specific_CadastralCost Value=\"20.00\" Unit=\"1002\" />"));
    EXPECT_TRUE(market.contains("</Real_Estates><Applied_Documents><AppliedFile File=\"docs/17.pdf\" Name=\"Отчет 17\" />"
                                "</Applied_Documents></Report></Markets_Value_v2>"));

    const QString model = p.Text("ВЕЛМ (3 группа)/FD_GKO_36_20240115_0003.xml");
    EXPECT_TRUE(model.contains("<Statistical_Modelling><Group_Real_Estate_Modelling ID_Group=\"3006\">"
                               "<Rating_Model>УПКС = 1234.5+-0.25*F12+2*F7</Rating_Model><Real_Estates>"
                               "<Real_Estate ID_Group=\"3006\"><CadastralNumber>36:04:1:1</CadastralNumber>"));
    EXPECT_FALSE(model.contains("36:04:1:2"));  // subgroup 7's plot
    // Qualitative value 1.7 is code 2; no specific value in the model section.
    EXPECT_TRUE(model.contains("<Evaluative_Factors><Evaluative_Factor ID_Factor=\"7\"><Qualitative_Id>71</Qualitative_Id>"
                               "</Evaluative_Factor><Evaluative_Factor ID_Factor=\"12\"><Quantitative_Value>2</Quantitative_Value>"
                               "</Evaluative_Factor></Evaluative_Factors></Real_Estate>"));
    EXPECT_FALSE(model.contains("<Specific_CadastralCost"));
    // Analogs 1 and 3 (the odd ones by specific value) of the subgroup's range of FF12.
    EXPECT_TRUE(model.contains("<Object_Analogue><Object_Analog><Type>002001001000</Type><Area>100.00</Area>"
                               "<Source>Газета &lt;Итоги&gt;</Source><Cost Value=\"1000.00\" Unit=\"1002\" />"
                               "<Category Name=\"003001000000\" /><Location><Region>36</Region></Location><Evaluative_Factors>"
                               "<Evaluative_Factor ID_Factor=\"12\"><Factor_Origin_Value>1</Factor_Origin_Value></Evaluative_Factor>"
                               "<Evaluative_Factor ID_Factor=\"7\"><Factor_Origin_Value>Хороший</Factor_Origin_Value>"));
    EXPECT_TRUE(model.contains("<Evaluative_Factors_Modelling><Evaluative_Factor_Modelling Id_factor=\"7\"><Cast_Accounts>"
                               "<Cast_Account><Qualitative_Id>70</Qualitative_Id><Dimension>1.5</Dimension></Cast_Account>"
                               "<Cast_Account><Qualitative_Id>71</Qualitative_Id><Dimension>0.1</Dimension></Cast_Account>"
                               "</Cast_Accounts></Evaluative_Factor_Modelling><Evaluative_Factor_Modelling Id_factor=\"12\" />"
                               "</Evaluative_Factors_Modelling>"));
}

TEST(DataFundExport, OtherSectionsWrapTheirPlotsAndTheLogSaysWhyAValueIsMissing)
{
    DataFundProject p;
    // A plot with an area and no value yet: the log must not blame its area.
    p.plot("36:01:1:4", 1, 1204, 0);
    p.db().exec("UPDATE Parcels SET SCCost = NULL WHERE CadastralNo = '36:01:1:4'");
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    EXPECT_TRUE(p.run.log.contains("Участок 36:01:1:4: удельный показатель не рассчитан, не выгружен."))
        << p.run.log.join('\n').toStdString();
    EXPECT_TRUE(p.run.log.contains("Участок 36:03:1:1: площадь не больше 0, удельный показатель не выгружен."));
    EXPECT_FALSE(p.run.log.join('\n').contains("36:01:1:4: площадь"));

    // Each section of the calculation types 1, 5, 6 and 7 holds its plots in one Real_Estates.
    for (const char* file : {"ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml", "ВЕЛМ (5 группа)/FD_GKO_36_20240115_0005.xml"}) {
        SCOPED_TRACE(file);
        const QString text = p.Text(QString::fromUtf8(file));
        EXPECT_TRUE(WellFormed(text.toUtf8()));
        EXPECT_TRUE(text.contains(QRegularExpression("<Other><Evaluation_Group><Description>[^<]*</Description>"
                                                     "<Real_Estates><Real_Estate ID_Group=\"[15]\">")));
        EXPECT_TRUE(text.contains("</Real_Estate></Real_Estates></Evaluation_Group></Other></Appraise>"));
        EXPECT_EQ(text.count("<Real_Estates>"), 1);
    }
}

// A plot or an analog without an area (none stored, or 0) has no Area written: "0.00" would read
// as an area the plot has.
TEST(DataFundExport, APlotOrAnAnalogWithoutAnAreaHasNoAreaWritten)
{
    DataFundProject p;
    p.db().exec("UPDATE Parcels SET Area = NULL WHERE CadastralNo = '36:01:1:3'");
    p.db().exec("UPDATE Analogs SET Area = NULL WHERE ID = 1");
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    const struct {
        const char* file;
        const char* without;  // the element as written without an area
    } cases[] = {
        {"ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml",
         "<CadastralNumber>36:01:1:3</CadastralNumber><Type>002001001000</Type><Category "},
        {"ВЕЛМ (5 группа)/FD_GKO_36_20240115_0005.xml",
         "<CadastralNumber>36:03:1:1</CadastralNumber><Type>002001001000</Type><Category "},
        {"ВЕЛМ (3 группа)/FD_GKO_36_20240115_0003.xml",
         "<Object_Analog><Type>002001001000</Type><Source>Газета &lt;Итоги&gt;</Source>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString text = p.Text(QString::fromUtf8(c.file));
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.without)));
        EXPECT_FALSE(text.contains("<Area>0.00</Area>"));
        EXPECT_TRUE(WellFormed(text.toUtf8()));
    }
}

// The data fund writes a plot's specific value and area as every way out writes them: the figure's
// text rounded at its decimals, halves to the even neighbour (C's "%.2lf" would round the double:
// 8.345, held as 8.34500000000000063..., to 8.35), whatever its size; a specific value computed as
// a quotient is the quotient rounded (7403490216816.499 over 7 is 1057641459545.214142...).
TEST(DataFundExport, SpecificValuesAndAreasAreTheirTextsRounded)
{
    for (const int decimals : {2, 4}) {
        SCOPED_TRACE(decimals);
        DataFundProject p;
        p.db().exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '%1' WHERE VarName IN ('LenSCCost', 'LenCost')")
                        .arg(decimals));
        QMap<QString, QString> expected;
        int n = 0;
        for (const auto& f : roundedfigures::kRoundedFigures) {
            if (f.decimals != decimals)
                continue;
            const QByteArray number = QStringLiteral("36:05:1:%1").arg(++n).toLatin1();
            p.plot(number.constData(), 1, 1, f.value);
            expected.insert(QString::fromLatin1(number), QString::fromLatin1(f.written));
        }
        if (decimals == 4) {
            p.plot("36:05:2:1", 1, 7, 1057641459545.2141);
            expected.insert(QStringLiteral("36:05:2:1"), QStringLiteral("1057641459545.2141"));
        }
        p.plot("36:05:3:1", 1, 8.345, 1);
        CancelAfter never;
        p.run = ExportDataFund(p.request, never);
        const QString text = p.Text(QStringLiteral("ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml"));
        QMap<QString, QString> written;
        static const QRegularExpression specific(QStringLiteral(
            "<CadastralNumber>(36:05:[12]:\\d+)</CadastralNumber><Type>\\d+</Type><Specific_CadastralCost Value=\"([^\"]*)\""));
        for (auto it = specific.globalMatch(text); it.hasNext();) {
            const auto m = it.next();
            written.insert(m.captured(1), m.captured(2));
        }
        EXPECT_EQ(written, expected);
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("<CadastralNumber>36:05:3:1</CadastralNumber><Type>\\d+</Type>"
                                                                    "<Specific_CadastralCost [^>]*/><Area>8.34</Area>"))))
            << text.toStdString();
    }
}

TEST(DataFundExport, CancelCompletesTheFileInHandAndStartsNoOther)
{
    DataFundProject p;
    p.request.fileLimit = 1000000;
    CancelAfter onePlot(3);  // polled before the group, the file and each plot
    p.run = ExportDataFund(p.request, onePlot);
    EXPECT_TRUE(p.run.cancelled);
    EXPECT_EQ(p.Files(p.run.folder), QStringList{"ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml"});
    const QString text = p.Text("ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml");
    EXPECT_TRUE(text.endsWith("</Appraise></Package></FD_State_Cadastral_Valuation>"));
    EXPECT_EQ(text.count("<Real_Estate "), 1);
    EXPECT_TRUE(p.run.log.contains("Объектов оценки: 1"));
}

// The set is written in a hidden work folder that takes the fund's name only when the last file
// is written: while the run writes, no folder of that name exists, so a killed run leaves no
// incomplete fund behind; what a killed run left is removed when the next run starts there.
class WatchTheFolder : public ExportObserver {
public:
    explicit WatchTheFolder(const QString& folder) : m_folder(folder) {}
    void Progress(int, int) override
    {
        ++progress;
        const QDir dir(m_folder);
        finalSeen = finalSeen || QFileInfo::exists(dir.filePath("project_FD_GKO"));
        const QStringList work = dir.entryList({".velm-export-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        workSeen = workSeen || work.size() == 1;
    }
    bool Cancelled() override { return false; }
    int progress = 0;
    bool finalSeen = false, workSeen = false;

private:
    QString m_folder;
};

TEST(DataFundExport, TheFundFolderAppearsOnlyWhenItsLastFileIsWritten)
{
    DataFundProject p;
    // A killed run's work folder (its process is gone) with a file in it.
    const QString leftover = p.request.folder + "/.velm-export-999999999-abcdef";
    ASSERT_TRUE(QDir().mkpath(leftover + "/ВЕЛМ (1 группа)"));
    QFile stale(leftover + "/ВЕЛМ (1 группа)/FD_GKO_36_20240115_0001.xml");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // A killed run's work file, and a file of the user's that merely looks unfinished.
    const QString leftoverFile = p.request.folder + "/.velm-part-999999999-AbCdEfGhIj";
    xml::test::WriteBytes(leftoverFile, "x");
    const QString users = p.request.folder + "/Мой перечень.xml.part";
    xml::test::WriteBytes(users, "the user's own");
    WatchTheFolder watch(p.request.folder);
    p.run = ExportDataFund(p.request, watch);
    EXPECT_FALSE(QFileInfo::exists(leftoverFile)) << "the killed run's work file is gone";
    EXPECT_EQ(xml::test::ReadBytes(users), QByteArray("the user's own")) << "the user's file stays whole";
    EXPECT_GT(watch.progress, 0);
    EXPECT_FALSE(watch.finalSeen) << "no fund folder while the run writes";
    EXPECT_TRUE(watch.workSeen) << "one hidden work folder while the run writes";
    EXPECT_FALSE(QFileInfo::exists(leftover)) << "the killed run's leftover is gone";
    EXPECT_EQ(QFileInfo(p.run.folder).fileName(), QStringLiteral("project_FD_GKO"));
    EXPECT_EQ(QDir(p.request.folder).entryList({".velm-export-*"}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
    for (const QString& f : p.run.files)
        EXPECT_TRUE(f.startsWith(p.run.folder + "/") && QFileInfo::exists(f)) << f.toStdString();
}

TEST(DataFundExport, WithoutRegionNothingIsWritten)
{
    DataFundProject p;
    p.request.kladr.clear();
    CancelAfter never;
    p.run = ExportDataFund(p.request, never);
    EXPECT_TRUE(p.run.folder.isEmpty());
    EXPECT_EQ(p.run.log.first(), QStringLiteral("Отсутствует КЛАДР региона!!!"));
    EXPECT_TRUE(p.run.log.contains("Файлов XML: 0"));
    EXPECT_FALSE(QFileInfo::exists(p.file("project_FD_GKO")));
}

TEST(DataFundExport, AFolderThatCannotBeMadeStopsTheRunWithItsName)
{
    DataFundProject p;
    xml::test::WriteBytes(p.file("project_FD_GKO"), "taken");  // a file: the run moves on to _0002
    xml::test::WriteBytes(p.file("blocked"), "x");
    p.request.folder = p.file("blocked");
    CancelAfter never;
    try {
        ExportDataFund(p.request, never);
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains("blocked/project_FD_GKO")) << e.what();
    }
    EXPECT_EQ(QFileInfo(DataFundFolderName(p.dir.dir.path(), p.path())).fileName(), QStringLiteral("project_FD_GKO_0002"));
}

// A full disk (no file may grow past a few bytes): the run stops saying which file and why; no
// fund folder appears with short files in it, and no work folder is left.
TEST(DataFundExport, AFullDiskStopsTheRunWithTheReasonAndLeavesNoFolder)
{
    DataFundProject p;
    CancelAfter never;
    QString failure;
    try {
        const FileSizeLimit full(8);
        p.run = ExportDataFund(p.request, never);
    } catch (const std::runtime_error& e) {
        failure = QString::fromUtf8(e.what());
    }
    EXPECT_TRUE(failure.startsWith("Не удалось записать файл \"" + p.file("project_FD_GKO/")))
        << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(": файл больше, чем допускает файловая система.")) << failure.toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.file("project_FD_GKO")));
    EXPECT_EQ(QDir(p.request.folder).entryList({".velm-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList());
}

// The disk refuses to sync a folder on the way: a file's group folder, the work folder before the
// set takes its name, or the folder the set is written into once it has. The run stops with the
// system's reason; until the set has its name no fund folder appears, and once it has, the
// message says the set is there but its name not confirmed, and the set stays whole.
TEST(DataFundExport, AFolderTheDiskDoesNotSyncStopsTheRun)
{
    const struct {
        const char* name;
        std::function<bool(const QString& folder, const DataFundProject&)> fails;
        bool named;  // the set has its name when the sync fails
    } cases[] = {
        {"a group folder", [](const QString& f, const DataFundProject&) { return f.contains("ВЕЛМ ("); }, false},
        {"the work folder", [](const QString& f, const DataFundProject&) { return QFileInfo(f).fileName().startsWith(".velm-export-"); },
         false},
        {"the folder of the set", [](const QString& f, const DataFundProject& p) { return f == p.request.folder; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DataFundProject p;
        CancelAfter never;
        QString failure;
        const FileCallFault previous = SetFileCallFault([&](const char* call, const QString& folder) {
            return std::string(call) == "folder sync" && c.fails(folder, p) ? EIO : 0;
        });
        try {
            p.run = ExportDataFund(p.request, never);
        } catch (const std::runtime_error& e) {
            failure = QString::fromUtf8(e.what());
        }
        SetFileCallFault(previous);
        EXPECT_TRUE(failure.contains(SystemErrorReason(EIO))) << "the run stops with the reason: " << failure.toStdString();
        EXPECT_TRUE(failure.contains(p.file("project_FD_GKO"))) << failure.toStdString();
        EXPECT_EQ(failure.contains(UnconfirmedNameReason(EIO)), c.named) << failure.toStdString();
        EXPECT_EQ(QFileInfo(p.file("project_FD_GKO")).isDir(), c.named);
        if (c.named)
            EXPECT_EQ(QDir(p.file("project_FD_GKO")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                      qsizetype(DataFundGroups().size()))
                << "the set stays whole";
        EXPECT_EQ(QDir(p.request.folder).entryList({".velm-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

TEST(DataFundText, NamesModelsAndNumbersAsWritten)
{
    const struct {
        const char* full;
        std::array<const char*, 3> parts;
    } names[] = {
        {"Петров Иван Сергеевич", {"Петров", "Иван", "Сергеевич"}},
        {"  Петров   Иван ", {"Петров", "Иван", ""}},
        {"Петров Иван Сергеевич Лишний", {"Петров", "Иван", "Сергеевич"}},
        {"Петров\nИван", {"", "", ""}},
        {"", {"", "", ""}},
    };
    for (const auto& n : names) {
        const std::array<QString, 3> got = SplitFio(QString::fromUtf8(n.full));
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(got[i], QString::fromUtf8(n.parts[i])) << n.full;
    }
    const QStringList columns = {"FF12", "FI7"};
    const std::vector<double> a = {1234.5, -0.25, 2};
    EXPECT_EQ(RatingModelText(1, columns, a), QStringLiteral("УПКС = 1234.5+-0.25*F12+2*F7"));
    EXPECT_EQ(RatingModelText(2, columns, a), QStringLiteral("УПКС = 1234.5*F12^-0.25*F7^2"));
    EXPECT_EQ(RatingModelText(3, columns, a), QStringLiteral("УПКС = 1234.5*EXP(-0.25*F12+2*F7)"));

    for (const double v : {0.1, 1.0 / 3, 2.0 / 3 * 1e-9, 123456789.123, -0.25, 1e300})
        EXPECT_EQ(ShortestNumber(v).toDouble(), v) << ShortestNumber(v).toStdString();
    EXPECT_EQ(ShortestNumber(0.1), QStringLiteral("0.1"));
    EXPECT_EQ(FixedNumber(0.125, 2), QStringLiteral("0.12"));  // half to even, as the registers round
    EXPECT_EQ(FixedNumber(0.375, 2), QStringLiteral("0.38"));
    EXPECT_EQ(FixedNumber(-0.001, 2), QStringLiteral("0.00"));
    EXPECT_EQ(FixedNumber(123456789012345.6, 2), QStringLiteral("123456789012345.60"));
    EXPECT_EQ(FdEscape(QStringLiteral("a'b\x0B&amp;")), QByteArray("a&apos;b&amp;amp;"));
}
