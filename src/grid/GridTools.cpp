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

std::vector<std::function<void(QWidget*)>> GridToolSteps() {
    return {
        [](QWidget* owner) { createOnce(frmFilter, owner); },
        [](QWidget* owner) { createOnce(frmFind, owner); },
        [](QWidget* owner) { createOnce(frmUpdate, owner); },
    };
}

void CreateGridTools(QWidget* owner) {
    for (const auto& step : GridToolSteps()) step(owner);
}

}  // namespace velm::grid
