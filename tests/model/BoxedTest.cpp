#include "model/Boxed.h"
#include "model/PadConfig.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace corvane;

namespace {

using Action = PadConfig::Action;

static_assert(sizeof(Boxed<Action>) == sizeof(void*));

Action typing(std::string text)
{
    Action a;
    a.kind = PadConfig::ActionKind::text;
    a.text = std::move(text);
    return a;
}

TEST(BoxedTest, CopiesAreIndependent)
{
    Boxed<Action> original = typing("おはよう");
    Boxed<Action> copy = original;
    copy->text = "changed";
    EXPECT_EQ(original->text, "おはよう");

    Boxed<Action> assigned;
    assigned = original;
    original->text = "later";
    EXPECT_EQ(assigned->text, "おはよう");

    Boxed<Action>& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned->text, "おはよう");

    // Through a control, as the editor copies one before changing it.
    PadConfig::Control control("C1");
    control.action = typing("a");
    PadConfig::Control edited = control;
    edited.action->text = "b";
    edited.offAction = typing("off");
    EXPECT_EQ(control.action->text, "a");
    EXPECT_FALSE(control.offAction);
    EXPECT_NE(control, edited);
}

TEST(BoxedTest, MoveKeepsTheValueInPlace)
{
    Boxed<Action> from = typing("x");
    const Action* where = &*from;
    Boxed<Action> to = std::move(from);
    EXPECT_EQ(&*to, where);
    EXPECT_FALSE(from.has_value());
    from = std::move(to);
    EXPECT_EQ(&*from, where);
    EXPECT_EQ(from->text, "x");
}

TEST(BoxedTest, EqualityComparesValues)
{
    const Boxed<Action> empty;
    const Boxed<Action> a = typing("a");
    struct Case {
        const char* what;
        Boxed<Action> left;
        Boxed<Action> right;
        bool equal;
    };
    const Case cases[] = {
        {"empty, empty", empty, Boxed<Action>(), true},
        {"empty, value", empty, a, false},
        {"value, empty", a, empty, false},
        {"equal values", a, typing("a"), true},
        {"different values", a, typing("b"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.what;
        EXPECT_EQ(c.left == c.right.toOptional(), c.equal) << c.what;
        EXPECT_EQ(c.right.toOptional() == c.left, c.equal) << c.what;
    }

    EXPECT_TRUE(empty == std::nullopt);
    EXPECT_TRUE(std::nullopt == empty);
    EXPECT_TRUE(a != std::nullopt);
    EXPECT_TRUE(a == typing("a"));
    EXPECT_TRUE(typing("b") != a);
    EXPECT_FALSE(empty == typing("a"));
}

TEST(BoxedTest, AssignsFromEveryOptionalForm)
{
    Boxed<Action> box = typing("start");
    box = std::nullopt;
    EXPECT_FALSE(box);

    const std::optional<Action> some = typing("kept");
    box = some;
    EXPECT_EQ(box->text, "kept");
    EXPECT_EQ(some->text, "kept");

    box = std::optional<Action>();
    EXPECT_FALSE(box.has_value());

    std::optional<Action> moved = typing("moved");
    box = std::move(moved);
    EXPECT_EQ(box->text, "moved");

    const Action value = typing("value");
    box = value;
    EXPECT_EQ(*box, value);
    box = typing("temporary");
    EXPECT_EQ(box->text, "temporary");

    box.reset();
    EXPECT_FALSE(box);
    box.emplace().kind = PadConfig::ActionKind::macro;
    EXPECT_EQ(box->kind, PadConfig::ActionKind::macro);
    EXPECT_FALSE(box->text);

    const Boxed<Action> fromOptional(std::optional<Action>{typing("built")});
    EXPECT_EQ(fromOptional->text, "built");
    EXPECT_FALSE(Boxed<Action>(std::nullopt));
    EXPECT_EQ(fromOptional.toOptional(), std::optional<Action>(typing("built")));
    EXPECT_EQ(Boxed<Action>().toOptional(), std::nullopt);
}

TEST(BoxedTest, ValueOnEmptyThrows)
{
    Boxed<Action> empty;
    const Boxed<Action>& constEmpty = empty;
    EXPECT_THROW(empty.value(), std::bad_optional_access);
    EXPECT_THROW(constEmpty.value(), std::bad_optional_access);
    EXPECT_THROW(std::move(empty).value(), std::bad_optional_access);
    EXPECT_EQ(empty.value_or(typing("fallback")).text, "fallback");

    Boxed<Action> full = typing("here");
    EXPECT_EQ(full.value().text, "here");
    EXPECT_EQ(full.value_or(typing("fallback")).text, "here");
}

} // namespace
