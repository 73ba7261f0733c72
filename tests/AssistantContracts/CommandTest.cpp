/*
 * Checks command values by comparing them whole: scaling by two factors, which kinds end a turn,
 * equality, and marks turned to text and back.
 */
#include "AssistantContracts/Command.h"

#include <gtest/gtest.h>

namespace tuvela {
namespace {

using C = Command;
using T = Target;

TEST(CommandScaled, ScalesPointsAndBoxesOnly) {
    struct Case {
        Command before;
        Command after;
    };
    // The factors are 2 for x and 3 for y, unequal so that swapped axes show: the box 10, 20, 30,
    // 40 becomes 20, 60, 60, 120. Draw holds x and y in turn in one flat list, so five ones become
    // 2, 3, 2, 3, 2. The 5 of Scroll, the 32 of Note and the 8.0 of Pen must stay as they are.
    const Case cases[] = {
        {C::Click{T::Point{10, 20}, "left"}, C::Click{T::Point{20, 60}, "left"}},
        {C::Click{T::Box{10, 20, 30, 40}, "double"}, C::Click{T::Box{20, 60, 60, 120}, "double"}},
        {C::Click{T::Element{5}, "left"}, C::Click{T::Element{5}, "left"}},
        {C::Click{T::Span{2, 4}, "right"}, C::Click{T::Span{2, 4}, "right"}},
        {C::Scroll{"down", 5, std::nullopt}, C::Scroll{"down", 5, std::nullopt}},
        {C::Scroll{"up", 3, T{T::Point{1, 1}}}, C::Scroll{"up", 3, T{T::Point{2, 3}}}},
        {C::MarkAt{Mark::circle, T::Point{1, 2}, "c"}, C::MarkAt{Mark::circle, T::Point{2, 6}, "c"}},
        {C::Draw{{1, 1, 1, 1, 1}, "x"}, C::Draw{{2, 3, 2, 3, 2}, "x"}},
        {C::Note{"n", 32}, C::Note{"n", 32}},
        {C::Pen{"red", 8.0}, C::Pen{"red", 8.0}},
        {C::Wait{500}, C::Wait{500}},
        {C::Type{"t", 7}, C::Type{"t", 7}},
        {C::Set{3, "s"}, C::Set{3, "s"}},
        {C::Clear{2}, C::Clear{2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.before.scaled(2, 3), c.after);
}

TEST(CommandEndsTurn, OnlyTheTurnEnders) {
    EXPECT_TRUE(Command(C::Done{""}).endsTurn());
    for (const Command& c : {Command(C::FindChat{"x"}), Command(C::Run{"ls"}), Command(C::Ask{"?"}),
                             Command(C::YourTurn{}), Command(C::Look{}), Command(C::More{})})
        EXPECT_TRUE(c.endsTurn());
    for (const Command& c : {Command(C::Rest{}), Command(C::Report{}), Command(C::Say{"hi"}), Command(C::Wait{50}),
                             Command(C::Click{T::Element{1}, "left"}), Command(C::OpenChat{"codex:1"})})
        EXPECT_FALSE(c.endsTurn());
}

TEST(CommandEquality, ComparesEveryPart) {
    EXPECT_NE(Command(C::Draw{{1, 2, 3, 4}, "a"}), Command(C::Draw{{1, 2, 3, 4}, "b"}));
    // An absent second part differs from zero, so treating nullopt as 0 would fail here.
    EXPECT_NE(Command(C::Type{"x", std::nullopt}), Command(C::Type{"x", 0}));
    EXPECT_EQ(Command(C::Type{"x", 0}), Command(C::Type{"x", 0}));
    // Equal text is not enough: the kind of command counts too.
    EXPECT_NE(Command(C::Say{"x"}), Command(C::Ask{"x"}));
}

TEST(MarkText, ExactMatchOnly) {
    EXPECT_EQ(markFrom("circle"), Mark::circle);
    EXPECT_EQ(markFrom("note"), Mark::note);
    EXPECT_EQ(markFrom("Circle"), std::nullopt);
    EXPECT_EQ(markFrom(" circle"), std::nullopt);
    // Going to text and back catches a word changed on one side alone.
    for (auto m : {Mark::frame, Mark::circle, Mark::arrow, Mark::underline, Mark::highlight, Mark::bracket, Mark::draw,
                   Mark::note})
        EXPECT_EQ(markFrom(text(m)), m);
}

} // namespace
} // namespace tuvela
