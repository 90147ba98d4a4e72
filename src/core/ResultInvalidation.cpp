#include "ResultInvalidation.h"
#include "DataMode.h"
#include "platform/AppMessageBox.h"
#include <initializer_list>

namespace velm {

namespace {
bool askDrop(bool flag, const QString& question) { return !flag || AppMessageBox(question, MB_QUESTION) != ID_NO; }

void drop(bool& flag, std::initializer_list<const char*> statements, std::initializer_list<bool*> alsoCleared) {
    if (!flag) return;
    {
        db::Transaction tr(dm->ADOConnection);
        for (const char* sql : statements) dm->ADOConnection.exec(QString::fromLatin1(sql));
        tr.commit();
    }
    flag = false;
    for (bool* f : alsoCleared) *f = false;
}

bool confirmDrop(bool& flag, const QString& question, std::initializer_list<const char*> statements,
                 std::initializer_list<bool*> alsoCleared) {
    if (!askDrop(flag, question)) return false;
    drop(flag, statements, alsoCleared);
    return true;
}

const char* const kType1ParcelCostsQuestion = "При изменении данных будут удалены значения УПКС участков по 1 ВР. Сохранить изменения?";
const char* const kDropType1ParcelCosts = "UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 1";
}  // namespace

bool ConfirmDropType1Costs() {
    return confirmDrop(SoilCostsCalculated,
                       QStringLiteral("При изменении данных будут удалены значения УПКС по 1 ВР. Сохранить изменения?"),
                       {"UPDATE ZorPochvy SET SCCost = NULL",
                        "UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 1"},
                       {&Type1CostsCalculated});
}

bool ConfirmDropType1ParcelCosts() {
    return confirmDrop(Type1CostsCalculated, QString::fromUtf8(kType1ParcelCostsQuestion), {kDropType1ParcelCosts}, {});
}

bool AskDropType1ParcelCosts() { return askDrop(Type1CostsCalculated, QString::fromUtf8(kType1ParcelCostsQuestion)); }

void DropType1ParcelCosts() { drop(Type1CostsCalculated, {kDropType1ParcelCosts}, {}); }

bool ConfirmDropType3Costs() {
    return confirmDrop(Type3CostsCalculated,
                       QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?"),
                       {"UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo = 3"}, {});
}

}  // namespace velm
