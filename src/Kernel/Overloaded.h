#pragma once

namespace tuvela {

// One visitor made of several lambdas, for std::visit over a variant's alternatives.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out: not every compiler deduces an aggregate's arguments by itself yet.
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace tuvela
