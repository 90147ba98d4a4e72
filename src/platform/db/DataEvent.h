#pragma once
#include <functional>
#include <vector>

namespace velm::db {

// A list of handlers for one dataset event. Several parts of the program may listen to the
// same event (a validator and the change history both follow "after post"), so handlers are
// added with connect(); set() replaces whatever was connected. Handlers run in the order they
// were connected; a copy of the list is walked, so a handler may connect or clear others.
template <class... Args>
class DataEvent {
public:
    using Handler = std::function<void(Args...)>;

    void connect(Handler h) {
        if (h) handlers_.push_back(std::move(h));
    }
    void set(Handler h) {
        handlers_.clear();
        connect(std::move(h));
    }
    void clear() { handlers_.clear(); }
    bool empty() const { return handlers_.empty(); }

    void operator()(Args... args) const {
        if (handlers_.empty()) return;
        const auto copy = handlers_;
        for (const auto& h : copy) h(args...);
    }

private:
    std::vector<Handler> handlers_;
};

}  // namespace velm::db
