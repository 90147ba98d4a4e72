#pragma once
// A change of modelling data started from a page: only the administrator may make it (checked
// here too, whatever the buttons' state says); an error is shown with the error icon, its own
// message first, `fallback` for one without a message. Returns whether the change ran through.
#include <QString>
#include <functional>

namespace velm::model3 {

bool RunAdminChange(const QString& refusal, const QString& fallback, const std::function<void()>& change);

}  // namespace velm::model3
