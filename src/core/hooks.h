#pragma once
// Workflows reach the windows through optional hooks (std::function); an
// unset hook is simply not called.
#include <utility>

namespace xet {

template<typename F, typename... A>
void call(const F &hook, A &&...args)
{
    if (hook)
        hook(std::forward<A>(args)...);
}

} // namespace xet
