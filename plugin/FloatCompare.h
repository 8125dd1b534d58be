#pragma once

#include <functional>

namespace FloatCompare
{
// True when a and b are the same value, bit for bit apart from the sign of zero: for the places
// that mean exact equality (a value unchanged since it was stored, a step that repeats exactly),
// where -Wfloat-equal would flag a bare ==.
template <typename Float>
constexpr bool exactlyEqual (Float a, Float b) noexcept
{
    return std::equal_to<Float>() (a, b);
}
} // namespace FloatCompare
