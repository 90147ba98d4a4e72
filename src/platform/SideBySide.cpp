#include "SideBySide.h"
#include <system_error>
#include <thread>
#include <vector>

namespace velm {

void RunSideBySide(int parts, const std::function<void(int)>& part) {
    std::vector<std::thread> others;
    int started = 1;
    try {
        for (; started < parts; ++started) others.emplace_back(part, started);
    } catch (const std::system_error&) {
        // No thread to be had: the parts not started run here.
    }
    for (int p = started; p < parts; ++p) part(p);
    if (parts > 0) part(0);
    for (std::thread& t : others) t.join();
}

}  // namespace velm
