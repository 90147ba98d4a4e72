#pragma once
// The small panel shown over the page while the yields are computed: a progress bar and
// "Отмена". The calculation runs on the interface thread and asks the panel before every soil
// row whether to go on.
#include <QFrame>

class QProgressBar;
class QPushButton;

namespace velm {

class TfrmProgressCalcYields : public QFrame {
    Q_OBJECT
public:
    explicit TfrmProgressCalcYields(QWidget* parent = nullptr);

    QProgressBar* pb;
    QPushButton* btCancel;

    // Shows the panel centred over `over` for `rows` soil rows, with "Отмена" enabled.
    void Start(QWidget* over, int rows);
    // Shows the row being computed and lets the interface answer; false once "Отмена" was pressed.
    bool Proceed(int row);
    void Finish();
    void btCancelClick();
};

}  // namespace velm
