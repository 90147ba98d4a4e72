/*
 * A modal dialog polled by a timer: each tick reads the worker's stage and row counters and sets
 * the soil-row bar and its text. Esc, the window's close button and done() are all ignored until
 * the worker's done event arrives. That event chooses the result from whether "Отмена" was
 * pressed, because pressing it disables the button.
 */
#include "ProgressCalcUPKS.h"

#include "CalcUPKSZWorker.h"

#include "core/DataMode.h"
#include "platform/AppEvents.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace velm::agro {

namespace {
// For example, Counter(3, 10) gives "3 (Всего 10)".
QString Counter(int n, int total) { return QStringLiteral("%1 (Всего %2)").arg(n).arg(total); }
}  // namespace

TfrmProgressCalcUPKS::TfrmProgressCalcUPKS(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("frmProgressCalcUPKS"));
    setWindowTitle(QStringLiteral("Расчет УПКСЗ"));
    setModal(true);
    auto* grid = new QGridLayout(this);
    // Each level takes two grid rows: the caption and value label on row*2, and the bar across
    // both columns on row*2+1. The three levels fill rows 0 to 5, and the cancel button goes on
    // row 6.
    auto addLevel = [&](int row, const QString& caption, QLabel*& value, QProgressBar*& bar, const char* name) {
        grid->addWidget(new QLabel(caption, this), row * 2, 0);
        value = new QLabel(this);
        grid->addWidget(value, row * 2, 1);
        bar = new QProgressBar(this);
        bar->setObjectName(QLatin1String(name));
        bar->setTextVisible(false);
        grid->addWidget(bar, row * 2 + 1, 0, 1, 2);
    };
    addLevel(0, QStringLiteral("Район/Город:"), lbDistrict, pbDistrict, "pbDistrict");
    addLevel(1, QStringLiteral("Землепользование:"), lbZor, pbZor, "pbZor");
    addLevel(2, QStringLiteral("Почвенная разность:"), lbPochva, pbPochva, "pbPochva");
    lbDistrict->setObjectName(QStringLiteral("lbDistrict"));
    lbZor->setObjectName(QStringLiteral("lbZor"));
    lbPochva->setObjectName(QStringLiteral("lbPochva"));
    btCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    grid->addWidget(btCancel, 6, 0, 1, 2, Qt::AlignHCenter);
    Timer1 = new QTimer(this);
    // A quarter second: the first figures are up well within half a second of the start.
    Timer1->setInterval(250);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(btCancel, &QPushButton::clicked, this, [this] { btCancelClick(); });
    // Centres the dialog over the parent's frame when there is a parent.
    if (parent) move(parent->frameGeometry().center() - rect().center());
}

void TfrmProgressCalcUPKS::showEvent(QShowEvent* e) {
    // These are reset on every showing, so the same dialog can be shown again after a finished
    // run.
    workerDone_ = false;
    btCancel->setEnabled(true);
    Timer1->start();
    QDialog::showEvent(e);
}

void TfrmProgressCalcUPKS::Timer1Timer() {
    if (!dm || !dm->Connected() || !worker_) return;
    const int stage = worker_->stage();
    if (stage == SpecificValueWork::Reading) {
        // A range of 0..0 turns the bar into a busy indicator.
        pbPochva->setRange(0, 0);  // running, the size not yet known
        lbPochva->setText(QStringLiteral("чтение исходных данных..."));
        return;
    }
    // Every stage other than reading and computing, including the end, shows the writing text.
    if (stage != SpecificValueWork::Computing) {
        pbPochva->setRange(0, 0);
        lbPochva->setText(QStringLiteral("запись результатов..."));
        return;
    }
    const SpecificValueRun& run = worker_->specificValueRun();
    // A district run values the rows of all its land users together.
    if (const int users = int(run.landUsers().size()); users > 1)
        lbZor->setText(Counter(users, users));
    const int rows = run.rowCount();
    // The two counters are read separately while the worker runs, so their sum is capped at the
    // row count. For example, 1024 rows before plus 5 in the current batch, with 1026 rows in all,
    // shows 1026.
    const int row = std::min(worker_->rowsBefore.load() + CalcUPKSZProgress.load(), rows);
    pbPochva->setRange(0, rows);
    pbPochva->setValue(row);
    lbPochva->setText(Counter(row, rows));
}

void TfrmProgressCalcUPKS::btCancelClick() {
    btCancel->setEnabled(false);
    if (worker_) worker_->requestCancel();
}

bool TfrmProgressCalcUPKS::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_WORKER_DONE)) {
        workerDone_ = true;
        // The cancel button is disabled only by a press of "Отмена". An enabled button therefore
        // means the run ended on its own (result 1), and a disabled one gives 2.
        done(btCancel->isEnabled() ? QDialog::Accepted : 2);
        return true;
    }
    return QDialog::event(e);
}

void TfrmProgressCalcUPKS::done(int result) {
    // Calls before the done event, including the default handling of Esc or Enter, are swallowed.
    if (!workerDone_) return;  // only the worker's end closes the dialog
    Timer1->stop();
    // The button is re-enabled so the next showing starts with it usable.
    btCancel->setEnabled(true);
    QDialog::done(result);
}

void TfrmProgressCalcUPKS::reject() {}

void TfrmProgressCalcUPKS::closeEvent(QCloseEvent* e) {
    // The window's close button is ignored while the worker runs.
    if (!workerDone_) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

}  // namespace velm::agro
