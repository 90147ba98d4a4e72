/*
 * Builds a floating progress panel: a sunken frame holding a caption and a bar, filling the window
 * with no margin. Each show resets the bar to zero and, while Area still exists, centres the panel
 * over it. A WM_WORKER_DONE event delivered to the panel moves the bar to the event's position and
 * goes no further.
 */
#include "formUpdateData.h"
#include "platform/AppEvents.h"
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace velm {

TfrmUpdateData* frmUpdateData = nullptr;

TfrmUpdateData::TfrmUpdateData(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("frmUpdateData"));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    Label1 = new QLabel(QStringLiteral("Обновление данных"), frame);
    Label1->setObjectName(QStringLiteral("Label1"));
    pb = new QProgressBar(frame);
    pb->setObjectName(QStringLiteral("pb"));
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(Label1);
    inner->addWidget(pb);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(frame);
    resize(360, 70);
}

void TfrmUpdateData::showEvent(QShowEvent* e) {
    pb->setMinimum(0);
    pb->setValue(0);
    if (Area) {
        const QPoint origin = Area->mapToGlobal(QPoint(0, 0));
        // Placed in global coordinates because the panel is a tool window: an area 800 wide at
        // x=100 and a panel 360 wide give x = 100 + (800-360)/2 = 320.
        move(origin.x() + (Area->width() - width()) / 2, origin.y() + (Area->height() - height()) / 2);
    }
    QWidget::showEvent(e);
}

bool TfrmUpdateData::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        pb->setValue(static_cast<WorkerDoneEvent*>(e)->position);
        return true;
    }
    return QWidget::event(e);
}

}  // namespace velm
