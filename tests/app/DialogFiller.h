// Plays a user at every modal dialog that opens while a test drives the pages: the dialog is
// filled as a user fills it (its grids typed into, its edits typed into, its boxes ticked, each of
// its buttons pressed, then accepted), or, in the administrator's walk, only its check buttons
// (the pencils) pressed before it is closed. A dialog still open a few seconds after it was met
// is rejected and named in `overdue`, so that a test never waits for ever on one.
#pragma once
#include "grid/TavDBGrid.h"
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <vector>

class DialogFiller : public QObject {
public:
    enum class Mode { Fill, PressPencils };
    using GridProbe = std::function<void(velm::grid::TTavDBGrid*)>;

    static constexpr qint64 kDeadlineMs = 8000;
    static constexpr size_t kMaxDepth = 3;

    DialogFiller(Mode mode, GridProbe probeGrid) : mode_(mode), probeGrid_(std::move(probeGrid)) {
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(10);
    }
    ~DialogFiller() override {
        timer_.stop();
        for (const Open& o : open_)
            if (o.dialog) o.dialog->removeEventFilter(this);
    }

    // Object names of the dialogs met, in order.
    QStringList met;
    // Dialogs that were still open at their deadline.
    QStringList overdue;
    // When set, each dialog met is saved there as a picture, as the user got it (or, in the
    // administrator's walk, with its pencils pressed).
    QString shots;

    // The buttons that end a dialog: the filling ends with accepting it instead.
    static bool closes(QAbstractButton* b) {
        if (auto* box = qobject_cast<QDialogButtonBox*>(b->parentWidget())) {
            const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
            if (role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::RejectRole) return true;
        }
        static const QStringList texts = {QStringLiteral("Закрыть"), QStringLiteral("Отмена"), QStringLiteral("OK"),
                                          QStringLiteral("ОК"), QStringLiteral("Ok"), QStringLiteral("Выход"),
                                          QStringLiteral("Cancel"), QStringLiteral("Close")};
        const QString text = b->text().remove(QLatin1Char('&')).trimmed();
        return texts.contains(text, Qt::CaseInsensitive);
    }

private:
    struct Open {
        QPointer<QDialog> dialog;
        QElapsedTimer since;
    };

    void poll() {
        // The dialog on top that has outstayed its deadline is closed and named.
        if (!open_.empty()) {
            Open& top = open_.back();
            if (top.dialog && top.dialog->isVisible() && top.since.elapsed() > kDeadlineMs &&
                QApplication::activeModalWidget() == top.dialog) {
                overdue << top.dialog->objectName() + QLatin1Char(' ') + QLatin1String(top.dialog->metaObject()->className()) +
                               QLatin1Char(' ') + top.dialog->windowTitle();
                top.dialog->reject();
                return;
            }
        }
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d || std::any_of(open_.begin(), open_.end(), [d](const Open& o) { return o.dialog == d; })) return;
        Open o{d, {}};
        o.since.start();
        open_.push_back(o);
        d->installEventFilter(this);
        met << d->objectName();
        if (open_.size() > kMaxDepth) {
            d->reject();
            return;
        }
        // Filled from a call of its own, so that a dialog opened by the filling is met by the
        // next poll.
        QPointer<QDialog> dialog(d);
        QTimer::singleShot(0, this, [this, dialog] { fill(dialog); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide) {
            open_.erase(std::remove_if(open_.begin(), open_.end(),
                                       [watched](const Open& o) { return !o.dialog || o.dialog == watched; }),
                        open_.end());
            watched->removeEventFilter(this);
        }
        return false;
    }

    static bool usable(QWidget* w, QDialog* d) { return w->isVisibleTo(d) && w->isEnabled(); }
    static bool insideGrid(QWidget* w) {
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
            if (qobject_cast<velm::grid::TTavDBGrid*>(p)) return true;
        return false;
    }

    void save(QDialog* d, const char* suffix) {
        if (!shots.isEmpty()) d->grab().save(shots + QLatin1Char('/') + d->objectName() + QLatin1String(suffix));
    }

    void fill(QPointer<QDialog> d) {
        if (!d || !d->isVisible()) return;
        if (mode_ == Mode::PressPencils) {
            for (QToolButton* b : d->findChildren<QToolButton*>())
                if (d && usable(b, d) && b->isCheckable() && !b->isChecked()) b->click();
            if (!d) return;
            save(d, "-admin.png");
            d->reject();
            return;
        }
        save(d, "-user.png");
        for (velm::grid::TTavDBGrid* g : d->findChildren<velm::grid::TTavDBGrid*>())
            if (d && d->isVisible() && g->isVisible()) probeGrid_(g);
        if (!d || !d->isVisible()) return;
        for (QLineEdit* e : d->findChildren<QLineEdit*>())
            if (usable(e, d) && !e->isReadOnly() && !insideGrid(e) && !qobject_cast<QComboBox*>(e->parentWidget()))
                QTest::keyClicks(e, QStringLiteral("7"));
        for (QAbstractSpinBox* s : d->findChildren<QAbstractSpinBox*>())
            if (usable(s, d)) QTest::keyClick(s, Qt::Key_Up);
        for (QComboBox* c : d->findChildren<QComboBox*>())
            if (usable(c, d) && c->count() > 1) QTest::keyClick(c, Qt::Key_Down);
        // Every button that could store, also one the enabling left disabled: its handler checks
        // the role. Boxes are ticked the same way.
        for (QPointer<QAbstractButton> b : d->findChildren<QAbstractButton*>()) {
            if (!d || !d->isVisible()) return;
            if (!b || !b->isVisibleTo(d) || closes(b) || insideGrid(b)) continue;
            b->setEnabled(true);
            b->click();
        }
        if (!d || !d->isVisible()) return;
        d->accept();
        // A dialog that refuses what was typed into it stays open: the user then cancels it.
        if (d && d->isVisible()) d->reject();
    }

    Mode mode_;
    GridProbe probeGrid_;
    QTimer timer_;
    std::vector<Open> open_;
};
