#include "GridTools.h"

namespace velm::grid {

namespace {
// The global forgets a tool when its owner takes it away, so that a later start-up makes it anew.
template <class Tool>
void createOnce(Tool*& tool, QWidget* owner) {
    if (tool) return;
    tool = new Tool(owner);
    QObject::connect(tool, &QObject::destroyed, [&tool] { tool = nullptr; });
}
}  // namespace

void CreateGridTools(QWidget* owner) {
    createOnce(frmFilter, owner);
    createOnce(frmFind, owner);
    createOnce(frmUpdate, owner);
}

}  // namespace velm::grid
