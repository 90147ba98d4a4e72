#pragma once
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

namespace velm::grid {

// How the grid's tools report to the change history, which the grid itself does not know:
// start-up sets the hook; without it nothing is recorded.
struct GridHistoryHook {
    // An operation starts at that time.
    std::function<void(const QDateTime& start)> begin;
    // It ended having changed `count` records ("tbModify" for a group modification).
    std::function<void(const QString& operation, int count, const QDateTime& start, const QDateTime& end)> record;
    // Many records changed as one (a group modification) open a change for as long as the token
    // lives: a record's check asks the user at most once in it, and `declined` tells whether the
    // answer was "Нет" (the change is then undone whole).
    std::function<std::shared_ptr<void>()> openChange;
    std::function<bool()> declined;
};

// Returns the previous hook.
GridHistoryHook SetGridHistoryHook(GridHistoryHook hook);
const GridHistoryHook& GridHistory();

}  // namespace velm::grid
