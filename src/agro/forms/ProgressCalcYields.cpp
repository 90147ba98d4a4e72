/*
 * Builds a fixed-size sunken panel with a caption, a progress bar and a cancel button, hidden
 * until Start is called. Pressing cancel only disables the button, and Proceed reads that disabled
 * state as the stop signal. Because the calculation runs on the interface thread, Proceed pumps
 * events so that the click can arrive between rows.
 */
#include "ProgressCalcYields.h"
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace velm {

TfrmProgressCalcYields::TfrmProgressCalcYields(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("frmProgressCalcYields"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    setAutoFillBackground(true);
    setFixedSize(289, 97);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Расчет"), this));
    pb = new QProgressBar(this);
    pb->setObjectName(QStringLiteral("pb"));
    layout->addWidget(pb);
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(btCancel);
    row->addStretch();
    layout->addLayout(row);
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    hide();
}

void TfrmProgressCalcYields::Start(QWidget* over, int rows) {
    pb->setMinimum(0);
    pb->setMaximum(rows);
    pb->setValue(0);
    // Re-enabled on each start, so a cancel from an earlier run does not stop this one.
    btCancel->setEnabled(true);
    if (over && parentWidget()) {
        // Maps `over`'s origin into the parent's coordinates before centring. For example, with
        // `over` 600 wide, the panel's 289 gives an x offset of (600 - 289) / 2 = 155.
        const QPoint topLeft = parentWidget()->mapFromGlobal(over->mapToGlobal(QPoint(0, 0)));
        move(topLeft.x() + (over->width() - width()) / 2, topLeft.y() + (over->height() - height()) / 2);
    }
    show();
    raise();
}

bool TfrmProgressCalcYields::Proceed(int row) {
    pb->setValue(row);
    // Lets a pending click on the cancel button run btCancelClick before the button's state is
    // read.
    QCoreApplication::processEvents();
    return btCancel->isEnabled();
}

void TfrmProgressCalcYields::Finish() { hide(); }

void TfrmProgressCalcYields::btCancelClick() { btCancel->setEnabled(false); }

}  // namespace velm
