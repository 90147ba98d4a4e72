#pragma once
// Classifiers by which a list for rating codes a plot's kind and its land use.

#include <QString>

#include <vector>

namespace velm::xml::exchange {

struct ClassifierEntry {
    const char* code;      // 12 digits
    const char16_t* name;  // the published wording
};

// Kinds of land use (codes 141... to 147...), 189 entries in published order.
const std::vector<ClassifierEntry>& UtilizationClassifier();
// Permitted uses of land plots (codes 214...), 114 entries in published order.
const std::vector<ClassifierEntry>& LandUseClassifier();

// Kinds of plot ("01" .. "06") and the text stored for each.
const std::vector<ClassifierEntry>& ParcelKindClassifier();

}  // namespace velm::xml::exchange
