// The agronomic rules of a crop rotation over the 19 rotation slots: which crop may follow which
// (iarrPredecessor), how many fields must pass before a crop may return (iarrReturn) and the one
// distance at which it may not stand again (iarrGap).
#pragma once

namespace velm::agro {

constexpr int kCropCount = 16;   // evaluation crops, code = crop number - 1
constexpr int kSlotCount = 19;   // rotation slots
constexpr int kMaxFields = 20;   // fields of the longest rotation

// Crop codes with a meaning of their own.
constexpr int kPerennialGrassCode = 5;
constexpr int kHayfieldCode = 14;
constexpr int kPastureCode = 15;

// Slots whose return rule the land user's correction letters may change.
constexpr int kPotatoSlot = 5;
constexpr int kFlaxSlot = 14;
constexpr int kSugarBeetSlot = 15;
constexpr int kSunflowerSlot = 16;

struct RotationRules {
    // [slot in a field][slot in the field before it]: 0 forbids the pair.
    int iarrPredecessor[kSlotCount][kSlotCount];
    // For m = 2 .. value the slot may not stand again m fields later; 0 or 1 make no rule.
    int iarrReturn[kSlotCount];
    // The one distance at which the slot may not stand again; 1 and 100 make no rule.
    int iarrGap[kSlotCount];

    // The rules every calculation starts from.
    static const RotationRules& Standard();
};

}  // namespace velm::agro
