#include "formKoefData.h"
#include "core/DataMode.h"

namespace velm {

TfrmKoefData* frmKoefData = nullptr;

TfrmKoefData::TfrmKoefData(QWidget* parent) : TfrmMsgLog(parent) {
    setObjectName(QStringLiteral("frmKoefData"));
    setWindowTitle(QStringLiteral("Данные, использовавшиеся для расчета урожайности культур"));
    SaveName = QStringLiteral("Расчетные данные");
    if (parent) move(parent->frameGeometry().center() - rect().center());
    // The data are of the open project's rows: the window closes with the project.
    connect(&ProjectEvents(), &TProjectEvents::Closing, this, [this] { hide(); });
}

TfrmKoefData::~TfrmKoefData() {
    if (frmKoefData == this) frmKoefData = nullptr;
}

}  // namespace velm
