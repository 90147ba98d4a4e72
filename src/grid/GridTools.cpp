#include "GridTools.h"

namespace velm::grid {

void CreateGridTools(QWidget* owner) {
    if (!frmFilter) frmFilter = new TfrmFilter(owner);
    if (!frmFind) frmFind = new TfrmFind(owner);
    if (!frmUpdate) frmUpdate = new TfrmUpdate(owner);
}

}  // namespace velm::grid
