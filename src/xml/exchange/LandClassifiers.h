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

// The name of the first entry whose code equals the text exactly; null when none does.
QString ClassifierName(const std::vector<ClassifierEntry>& table, const QString& code);

// Kinds of plot ("01" .. "06") and the text stored for each; the code itself when unknown.
QString ParcelKindName(const QString& code);

}  // namespace velm::xml::exchange
