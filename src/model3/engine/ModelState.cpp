/*
 * Names the three models on construction, maps a model kind to its coefficient list, and empties
 * the per-run data and statistics. The const Koef reuses the non-const overload, which only
 * selects a reference.
 */
#include "ModelState.h"

namespace velm::model3 {

ModelState::ModelState() {
    for (ModelKind kind : kModelKinds) Model(kind).Name = ModelName(kind);
}

std::vector<KOEF_MODEL_DATA>& ModelState::Koef(ModelKind kind) {
    switch (kind) {
    case ModelKind::Linear: return KoefLin;
    case ModelKind::Multiplicative: return KoefMul;
    case ModelKind::Exponential: break;
    }
    // Any other kind value also falls through to the exponential list.
    return KoefExp;
}

const std::vector<KOEF_MODEL_DATA>& ModelState::Koef(ModelKind kind) const {
    return const_cast<ModelState*>(this)->Koef(kind);
}

void ModelState::ClearModelState() {
    Sample.clear();
    SampleCols = SampleRows = 0;
    Predicted.clear();
    PairKorel.clear();
    KoefLin.clear();
    KoefMul.clear();
    KoefExp.clear();
    ModelIdx.clear();
}

void ModelState::ResetModels() {
    for (MODEL_DATA& m : Models) m.Reset();
}

}  // namespace velm::model3
