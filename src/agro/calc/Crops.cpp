/*
 * Maps crop and land-use numbers to the names the system shows, from a fixed name table where crop
 * k sits at entry k - 1, and lists the crops that carry a yield.
 */
#include "Crops.h"

namespace velm::agro {

namespace {
const std::array<const char*, crop::kCount> kCropNames = {
    "Пшеница озимая", "Ячмень",          "Пшеница яровая",    "Рожь",
    "Картофель",      "Многолетние травы", "Однолетние травы", "Кукуруза на силос",
    "Кукуруза на зерно", "Лен-долгунец",   "Сахарная свекла",   "Подсолнечник",
    "Соя",            "Чистый пар",        "Сенокос",           "Пастбище"};

const char* const kUnknown = "?????";
}  // namespace

std::vector<int> CropsWithYield() {
    std::vector<int> crops;
    // Yields 1..13, then 15 and 16, ascending: fifteen numbers, with bare fallow (14) the only
    // crop left out.
    for (int k = 1; k <= crop::kCount; ++k)
        if (k != crop::BareFallow) crops.push_back(k);
    return crops;
}

QString CropName(int cropNo) {
    if (cropNo < 1 || cropNo > crop::kCount) return {};
    return QString::fromUtf8(kCropNames[cropNo - 1]);
}

QString CropDisplayText(int storedCropNo) {
    if (storedCropNo == 0) return {};
    if (storedCropNo >= 1 && storedCropNo <= crop::BareFallow) return CropName(storedCropNo);
    return QString::fromUtf8(kUnknown);
}

QString LandUseDisplayText(int landUse) {
    switch (landUse) {
    case 1: return QStringLiteral("Пашня");
    case 2: return QStringLiteral("Сенокос");
    case 3: return QStringLiteral("Пастбище");
    default: return QString::fromUtf8(kUnknown);
    }
}

}  // namespace velm::agro
