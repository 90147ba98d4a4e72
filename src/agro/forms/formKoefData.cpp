#include "formKoefData.h"

namespace velm {

TfrmKoefData* frmKoefData = nullptr;

TfrmKoefData::TfrmKoefData(QWidget* parent) : TfrmMsgLog(parent) {
    setObjectName(QStringLiteral("frmKoefData"));
    setWindowTitle(QStringLiteral("Данные, использовавшиеся для расчета урожайности культур"));
    SaveName = QStringLiteral("Расчетные данные");
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

TfrmKoefData::~TfrmKoefData() {
    if (frmKoefData == this) frmKoefData = nullptr;
}

}  // namespace velm
