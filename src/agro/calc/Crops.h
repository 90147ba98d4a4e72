#pragma once
#include <QString>
#include <array>
#include <vector>

namespace velm::agro {

// The 16 evaluation crops are numbered 1..16; inside the per-crop vectors of the rotation
// inputs the crop code is the number minus one. 0 in a stored crop field means no crop.
namespace crop {
constexpr int kCount = 16;
// Per-crop records of one soil row keep entry 0 free so that entry k belongs to crop k.
constexpr int kEntries = kCount + 1;

constexpr int WinterWheat = 1;
constexpr int Barley = 2;
constexpr int SpringWheat = 3;
constexpr int Rye = 4;
constexpr int Potato = 5;
constexpr int PerennialGrasses = 6;
constexpr int AnnualGrasses = 7;
constexpr int SilageMaize = 8;
constexpr int GrainMaize = 9;
constexpr int FibreFlax = 10;
constexpr int SugarBeet = 11;
constexpr int Sunflower = 12;
constexpr int Soy = 13;
constexpr int BareFallow = 14;
constexpr int Hayfield = 15;
constexpr int Pasture = 16;
// Crops with a price row in every sub-zone: 1..13.
constexpr int PricedCrops = 13;
}  // namespace crop

// The crops that have a yield, in their order: every evaluation crop but bare fallow.
std::vector<int> CropsWithYield();

// Name of crop 1..16 as the system shows it; empty for any other number.
QString CropName(int cropNo);
// Display text of a stored crop number (`VY1` ... `VY20`): 1..14 the name, 0 nothing,
// anything else "?????".
QString CropDisplayText(int storedCropNo);
// Display text of a stored land use (`CalcPrigodn`): 1..3 the name, anything else "?????".
QString LandUseDisplayText(int landUse);

}  // namespace velm::agro
