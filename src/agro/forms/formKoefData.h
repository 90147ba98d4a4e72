#pragma once
// "Данные, использовавшиеся для расчета урожайности культур": the yield-data text of the last
// yield calculation, to read and to save as a text file ("Расчетные данные"). It is the error
// protocol's window with its own caption and file name.
#include "core/shell/formMsgLog.h"

namespace velm {

class TfrmKoefData : public TfrmMsgLog {
    Q_OBJECT
public:
    explicit TfrmKoefData(QWidget* parent = nullptr);
    ~TfrmKoefData() override;
};

extern TfrmKoefData* frmKoefData;

}  // namespace velm
