/*
 * Lists the tables and columns of a project database as compact text lines and turns them into
 * ExpectedTable values, together with the SQLite declared type that each type word should produce.
 * ExpectedTables() splits each line at its colon into the table name and a column list. It then
 * splits the list at ';' and hands each piece to ParseColumn, which reads the name, the type word,
 * a width for text, and the key and required flags. ExpectedDeclaredType maps a parsed column to
 * its declared type. Nothing is cached, so each call builds a fresh vector in the order of
 * kTables.
 */
#include "ExpectedTables.h"
#include <QStringList>

// The tables of a project database as the reference of the valuation database gives
// them, one line per table: "Table: column type-word [width] [key] [required]; ...".
// Type words: autonumber, long, integer (16 bit), byte, double, currency, yesno,
// datetime, text N, memo, binary. "key" marks the primary-key columns.
namespace {

// Each entry is one table, and adjacent string literals join into a single line. An entry must not
// end with ';', since the split would then give an empty piece and a column with no name. Several
// columns marked key, as in KoefK6, form a composite key. Spaces after ':' and ';' do no harm
// because ParseColumn skips empty words.
const char* const kTables[] = {
    // Plots and calculation types.
    "Parcels: ID autonumber key; CadastralNo text 40; CadastralNo2 text 40 required; CadastralBlock text 40; "
    "SegmentID long; Category integer; Name text 255; Utilization text 14; RazrIsp text 255; RazrIspDoc text 255; "
    "Right text 255; DateRecord datetime; Elaboration text 255; Area double; InnerArea double; KLADR text 20; "
    "CurCost double; SCCost double; Cost double; AvSCCost double; CalcNo long; Address text 255; Other text 255; "
    "InnerCadastralNos memo; InnerNames memo; InnerDests memo; Servitut double; ServitutPercent double; "
    "ServitutNote text 255; NameSOD text 100; Encumbrances text 255",
    "Type1: ParcelID long key; ZorID long; SCCost double",
    "Type2: ParcelID long key; DocNo text 50; DocDate datetime; AppraisersFIO text 255; AppraisersAddr text 255; "
    "File text 255; FileName text 255",
    "Type3: ParcelID long key",
    "Type4: ParcelID long key; DocNo text 50; DocDate datetime; AppraisersFIO text 255; AppraisersAddr text 255; "
    "File text 255; FileName text 255; Note text 100",
    "Type5: ParcelID long key; CalcNote text 255; BorderCadastralsNo memo; BorderPerimetrs memo; BorderSCCosts memo",
    "Type6: ParcelID long key",
    "Type7: ParcelID long key; Index double; IndexPercent double",
    // Shared service tables.
    "Segments: ID autonumber key; NameVRI text 255; CodeCalcVRI text 10; CodeVRI text 10; SegmentNo long",
    "CadastrToKLADR: KLADR text 13; CADASTR text 3 key",
    "MejCosts: ID autonumber key; Ot double; Do double; Cost double; PerGa yesno",
    "ProjectData2: VarName text 255 key; VarValue text 255",
    "Logs: ID autonumber key; Comp text 30; CompUser text 30; BaseUser text 30; StartTime datetime; "
    "EndTime datetime; Count long; ObjectID long; OperationID long",
    "Objects: ID autonumber key; ProgName text 60; ObjName text 100",
    "Operations: ID autonumber key; ProgName text 30; OpName text 60",
    "FdFields: Field text 64 key; Value text 255",
    // Soil classifiers.
    "Pochvy: ID integer key; Name text 100",
    "Litology: ID integer key; Stroenie text 255",
    "PriznakiMeliorat: ID integer key; Priznak text 30",
    "PriznakiPrigodn: ID integer key; Priznak text 70",
    "PriznakiDop: ID integer key; Priznak text 20",
    // Yield coefficients: keys, then the value columns the yield calculation reads.
    "KoefK1: PercentG integer key; VAll double",
    "KoefK2: HeightG integer key; VAll double",
    "KoefK3: PercentGl integer key; VAll double",
    "KoefK5: VegetableID integer key; VAll double",
    "KoefK6: PochvaID integer key; PriznakDopID integer key; VAll double",
    "KoefK11: PercentG integer key; V1 double; V5 double; V9 double; V12 double; V6 double; VAll double",
    "T5_1: VegetableID integer key; P8 double; P9 double; P10 double; P11 double; P14 double",
    "T5_2: VegetableID integer key; P15 double; P16 double; P17 double; P18 double; P19 double; P20 double",
    "T5_3: PriznakDopID integer key; V1 double; V6 double",
    "T5_4_5_6: LitologyID integer key; V1 double; V5 double; V6 double; V7 double; V9 double; V10 double; "
    "V11 double; V12 double",
    "T5_7: PochvaID integer key; LitologyID integer key; V1 double; V5 double; V6 double; V7 double; V11 double",
    "T5_8: PochvaID integer key; V1 double; V5 double; V6 double; V7 double; V11 double",
    "T5_9: VegetableID integer key; PriznakDopID integer key; L1 double; L2 double; L3 double; L4 double; "
    "L5 double; L6 double; L7 double; L8 double; L9 double; L12 double; L13 double; L14 double; L27 double; "
    "L28 double",
    "T5_10: LitologyID integer key; HeightGMin integer key; P1 double; P2 double; P3 double; P4 double; P5 double",
    "T5_11: PriznakDopID integer key; PriznakMelioratID integer key; V5 double; VAll double",
    "T5_12: LitologyID integer key; V1 double; V5 double; V6 double; V7 double; V9 double; V10 double; V11 double",
    "T5_13: VegetableID integer key; PriznakDopID integer key; L1 double; L2 double; L3 double; L4 double; "
    "L5 double; L6 double; L7 double; L8 double; L9 double; L12 double; L13 double; L14 double; L27 double; "
    "L28 double",
    "T5_14: PochvaID integer key; V1 double; V5 double; V6 double; V7 double; V11 double",
    "T5_15: PochvaID integer key; LitologyID integer key; V1 double; V5 double; V6 double; V7 double; V11 double",
    "T5_16: PriznakDopID integer key; L1 double; L2 double; L3 double; L4 double; L5 double; L6 double; "
    "L7 double; L8 double; L9 double; L12 double; L13 double; L14 double; L27 double; L28 double",
    "T5_17: PochvaID integer key; LitologyID integer key; V6 double",
    "T5_18: PochvaID integer key; V6 double",
    // Crops, sub-zones, prices.
    "Vegetables: ID integer key; Name text 50; G8 double; G9 double; G10 double; G11 double; G17 double; "
    "G20 double; G22 double; G25 double; G31 double",
    "Uravnenia: ID autonumber key; VegetableID integer; Ymin double; Ymax double; a1 double; b1 double; "
    "a2 double; b2 double; a3 double; b3 double",
    "MSostav: ID autonumber key; Name text 50; GlMin long; GlMax long; K double",
    "PriceCosts: ID autonumber key; Name text 100; Measurement text 10; Cena currency; Source text 100",
    "AgroZones: No integer key; AP double; G1T double; MGP double; Cena1T currency; VK5 double; VK6 double; "
    "VK7 double; VK8 double; VK9 double; VK10 double; VK11 double; VK12 double; VK13 double; VP1 double; "
    "VP2 double; VP3 double; VP4 double; VP5 double; VP6 double; VP7 double; VP8 double; VP9 double; "
    "VP10 double; VP11 double; VP12 double; VP13 double; VP14 double",
    "VegetableCosts: AgroZoneNo integer key; VegetableID integer key; CenaV currency; SourceV text 100; "
    "CenaS currency; SourceS text 100",
    // Land users and their soils.
    "Zors: ID autonumber key; Name text 255; KLADR text 20; CalcCor text 40",
    "RegPochvy: ID autonumber key; Code text 14; Description text 255; PochvaID integer; LitologyID integer; "
    "PriznakPrigodnID integer; PriznID1 integer; PriznID2 integer; PriznID3 integer; PriznID4 integer; "
    "PriznID5 integer; PriznID6 integer; PercentG double; HeightG integer; PercentGl integer; ZI currency; "
    "ZO currency",
    "Zatraty: ID autonumber key; Name text 100; ZV1 currency; ZV2 currency; ZV3 currency; ZV4 currency; "
    "ZV5 currency; ZV6 currency; ZV7 currency; ZV8 currency; ZV9 currency; ZV10 currency; ZV11 currency; "
    "ZV12 currency; ZV13 currency; ZV14 currency; ZV15 currency; ZV16 currency; ZU1 currency; ZU2 currency; "
    "ZU3 currency; ZU4 currency; ZU5 currency; ZU6 currency; ZU7 currency; ZU8 currency; ZU9 currency; "
    "ZU10 currency; ZU11 currency; ZU12 currency; ZU13 currency; ZU14 currency; ZU15 currency; ZU16 currency",
    "ZorPochvy: ZorID long key; RegPochvaID long key; AgroZoneNo byte key; Area double; ZatratyID long; ZOR byte; "
    "CalcPrigodn integer; SCCost currency; VP1 double; VP2 double; VP3 double; VP4 double; VP5 double; "
    "VP6 double; VP7 double; VP8 double; VP9 double; VP10 double; VP11 double; VP12 double; VP13 double; "
    "VP14 double; VY1 byte; VY2 byte; VY3 byte; VY4 byte; VY5 byte; VY6 byte; VY7 byte; VY8 byte; VY9 byte; "
    "VY10 byte; VY11 byte; VY12 byte; VY13 byte; VY14 byte; VY15 byte; VY16 byte; VY17 byte; VY18 byte; "
    "VY19 byte; VY20 byte",
    "RegZatraty: ID autonumber key; ZV1 double; ZV2 double; ZV3 double; ZV4 double; ZV5 double; ZV6 double; "
    "ZV7 double; ZV8 double; ZV9 double; ZV10 double; ZV11 double; ZV12 double; ZV13 double; ZV14 double; "
    "ZV15 double; ZV16 double; ZU1 double; ZU2 double; ZU3 double; ZU4 double; ZU5 double; ZU6 double; "
    "ZU7 double; ZU8 double; ZU9 double; ZU10 double; ZU11 double; ZU12 double; ZU13 double; ZU14 double; "
    "ZU15 double; ZU16 double; ZI double",
    "RegZP: RegPochvaID long key; AgroZoneNo byte key; RegZatratyID long",
    // Statistical modelling.
    "Factors: ID autonumber key; Name text 255; Numeric yesno; DataSource text 40; EdIzm text 50; Standart long; "
    "Modeling yesno",
    "FQValues: ID autonumber key; FactorID long; FValue text 255; FCode long",
    "Groups3: ID autonumber key; ParentID long; Name text 50",
    "GroupFactors: ID autonumber key; GroupID long; FactorID long; MinValue double; MaxValue double; "
    "GroupNo integer; Derive yesno; Break yesno; Modeling yesno",
    "Parcels3St: GroupID long; CadastralNo text 50; Area double; MarketCost currency; DocDate datetime; "
    "DocNo text 50; AppraisersFIO text 255; AppraisersAddr text 255; File text 255; FileName text 255; "
    "AspCode integer; ModelFactors text 255; FactorsData binary; LabelsData binary",
    "Analogs: ID autonumber key; Exclude yesno; Name text 60; CadastralNo text 40; Area double; "
    "Source text 255; PromoText text 255; SCCost double; Cost double; Category integer; Elaboration text 255",
    "Fisher: NM1 long key; K1 double; K2 double; K3 double; K4 double; K5 double; K6 double; K7 double; "
    "K8 double; K12 double; K24 double; KM double",
};

// Words are read by position: the name first, then the type word, then the width only for text,
// and after that any words in any order, of which only "key" and "required" have an effect. For
// example, "CadastralNo2 text 40 required" gives width 40, required true and key false. " ID
// autonumber key" gives width 0 and key true. QStringList::value returns an empty string past the
// end, and toInt() of a word that is not a number gives 0.
ExpectedColumn ParseColumn(const QString& text) {
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ExpectedColumn c;
    c.name = words.value(0);
    c.typeWord = words.value(1);
    int next = 2;
    // The post-increment consumes the width word so the flag loop does not see it.
    if (c.typeWord == QLatin1String("text")) c.width = words.value(next++).toInt();
    for (; next < words.size(); ++next) {
        if (words[next] == QLatin1String("key")) c.key = true;
        if (words[next] == QLatin1String("required")) c.required = true;
    }
    return c;
}

}  // namespace

std::vector<ExpectedTable> ExpectedTables() {
    std::vector<ExpectedTable> tables;
    for (const char* line : kTables) {
        const QString text = QString::fromUtf8(line);
        // The table name is everything before the first colon; no column text contains a colon.
        const int colon = text.indexOf(QLatin1Char(':'));
        ExpectedTable t{text.left(colon), {}};
        // "Type1: ParcelID long key; ZorID long; SCCost double" splits into three pieces with
        // leading spaces, giving three columns in the written order.
        for (const QString& column : text.mid(colon + 1).split(QLatin1Char(';'))) t.columns.push_back(ParseColumn(column));
        tables.push_back(t);
    }
    // Tables come back in the order of kTables.
    return tables;
}

// Text carries its width into the type, so "text 13" becomes "VARCHAR(13)". Every other word is
// looked up in the table below. ParseDeclaredType in the DeclaredTypes check reads each of these
// strings back to a kind, with the width for VARCHAR.
QString ExpectedDeclaredType(const ExpectedColumn& c) {
    if (c.typeWord == QLatin1String("text")) return QStringLiteral("VARCHAR(%1)").arg(c.width);
    // autonumber and long both give INTEGER, so the declared type alone does not tell a counter
    // from a plain long. currency becomes DECIMAL(19,4), and the currency check expects values of
    // that type to keep four fractional digits.
    static const std::pair<const char*, const char*> kinds[] = {
        {"autonumber", "INTEGER"}, {"long", "INTEGER"},       {"integer", "SMALLINT"},
        {"byte", "TINYINT"},       {"double", "DOUBLE"},      {"currency", "DECIMAL(19,4)"},
        {"yesno", "BOOLEAN"},      {"datetime", "DATETIME"},  {"memo", "TEXT"},
        {"binary", "BLOB"},
    };
    for (const auto& [word, declared] : kinds)
        if (c.typeWord == QLatin1String(word)) return QString::fromLatin1(declared);
    // An unknown word gives a "?"-prefixed string that equals none of the declared types above, so
    // any comparison with a real declared type fails and the message shows the word.
    return QStringLiteral("?") + c.typeWord;
}
