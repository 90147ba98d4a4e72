#include "MethodTables.h"
#include "AgroReader.h"
#include "Crops.h"

namespace velm::agro {

namespace {

QString Refusal(const QString& table, const QString& what) {
    return QStringLiteral("Не заполнена таблица коэффициентов методики %1 (%2)!!!\r\n"
                          "Расчет нормативной урожайности невозможен: заполните таблицу по методике.")
        .arg(table, what);
}

bool HasBand(const AgroReference& ref, int crop) {
    for (const YieldBand& b : ref.bands)
        if (b.vegetableId == crop) return true;
    return false;
}

}  // namespace

QStringList MethodTableNames() {
    QStringList names;
    for (const CoefTableOrder& t : CoefficientTables()) names << QString::fromLatin1(t.name);
    names << QStringLiteral("Uravnenia") << QStringLiteral("MSostav") << QStringLiteral("Vegetables");
    return names;
}

QString MissingMethodTable(const AgroReference& ref) {
    for (const CoefTableOrder& t : CoefficientTables()) {
        const QString name = QString::fromLatin1(t.name);
        auto it = ref.tables.find(name);
        if (it == ref.tables.end() || it->second.isEmpty()) return Refusal(name, QStringLiteral("нет записей"));
    }
    for (int crop = 1; crop <= crop::PricedCrops; ++crop) {
        if (!ref.crop(crop))
            return Refusal(QStringLiteral("Vegetables"), QStringLiteral("нет культуры № %1").arg(crop));
        if (!HasBand(ref, crop))
            return Refusal(QStringLiteral("Uravnenia"), QStringLiteral("нет уравнений культуры № %1").arg(crop));
    }
    if (ref.clayBandK.empty()) return Refusal(QStringLiteral("MSostav"), QStringLiteral("нет записей"));
    return {};
}

QString MissingCoefficientRefusal(const QString& missing) {
    return QStringLiteral("Не хватает коэффициентов методики для расчета урожайности!!!\r\n") + missing;
}

}  // namespace velm::agro
