// The reciprocal divider and the double-precision path pinned to safe_div and
// safe_rem on the divisors and dividends where such tricks go wrong.
#include "expr/divider.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "expr/operators.h"
#include "support/lane_forms.h"
#include "support/random_rules.h"

namespace rulepaint {
namespace {

// Runs the divider forms over pairs of 32-bit values and compares each answer with safe_div or
// safe_rem for the same pair. Four of the five tests use the list from edge_values as divisors and
// dividends at once, so their work grows with the square of its length; the last builds dividends
// around multiples instead. A divider is made once per divisor and reused for the whole list of
// dividends. The varying forms take the divisor on each call.
std::vector<int32_t> edge_values() {
  std::vector<int32_t> values = {INT_MIN, INT_MIN + 1, INT_MAX, INT_MAX - 1, 0, 1, -1, 2, -2,
                                 3, -3, 5, 7, -7, 10, 255, 256, 641, 6700417, 46341, -46341};
  // k stops at 30 because 1 << 31 does not fit int32_t; at 30 the largest neighbour, 1073741825,
  // and its negative still do.
  for (int k = 1; k < 31; ++k) {
    const int32_t power = int32_t{1} << k;
    for (int32_t near : {power - 1, power, power + 1}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  testing::RandomRules random(5);
  for (int i = 0; i < 200; ++i) {
    values.push_back(static_cast<int32_t>(random.bits()));
    values.push_back(random.below(2000) - 1000);
  }
  return values;
}

TEST(Divider, FixedDivisorMatchesSafeDivision) {
  const std::vector<int32_t> values = edge_values();
  for (int32_t d : values) {
    if (d == 0 || d == -1) continue;  // never given a divider
    const Divider divider = make_divider(d);
    for (int32_t n : values) {
      ASSERT_EQ(divide(divider, n), safe_div(n, d)) << n << " / " << d;
      ASSERT_EQ(remainder(divider, n), safe_rem(n, d)) << n << " % " << d;
    }
  }
}

TEST(Divider, LanesMatchTheScalarDivider) {
  // Lengths that leave every possible tail after the vector steps.
  const std::vector<int32_t> values = edge_values();
  std::vector<int32_t> out(values.size());
  for (int32_t d : values) {
    if (d == 0 || d == -1) continue;
    const Divider divider = make_divider(d);
    for (bool remainder_wanted : {false, true}) {
      // The list has 21 + 180 + 400 = 601 values and d & 15 takes off 0 to 15 of them, also for a
      // negative d: 7 leaves 594, and -3, whose low bits are 13, leaves 588.
      const int n = static_cast<int>(values.size()) - (d & 15);
      // ASSERT_EQ returns from this lambda alone, so a mismatch ends the check of one form and the
      // loops go on.
      const auto check = [&](const char* form) {
        for (int j = 0; j < n; ++j) {
          const int32_t want = remainder_wanted ? safe_rem(values[j], d) : safe_div(values[j], d);
          ASSERT_EQ(out[j], want) << values[j] << (remainder_wanted ? " % " : " / ") << d << ", "
                                  << form;
        }
      };
      testing::for_each_lane_form([&](LaneForm form) {
        divide_lanes(divider, values.data(), out.data(), n, remainder_wanted);
        check(testing::lane_form_name(form));
      });
      divide_lanes_plain(divider, values.data(), out.data(), n, remainder_wanted);
      check("plain");
#if RULEPAINT_X86_64
      divide_lanes_sse2(divider, values.data(), out.data(), n, remainder_wanted);
      check("sse2");
#endif
    }
  }
}

TEST(Divider, LanesComparedAndJoinedInThePassThatDividesThem) {
  const std::vector<int32_t> values = edge_values();
  std::vector<int32_t> out(values.size());
  // What the comparison is joined to: zero and not, in no order the lanes share.
  std::vector<int32_t> other(values.size());
  // The | 1 binds tighter than the ?: and keeps the second branch from being zero: other[0] is 0,
  // other[1] is 2 | 1 = 3, other[2] is 10 | 1 = 11.
  for (size_t j = 0; j < other.size(); ++j) other[j] = j % 3 == 0 ? 0 : values[(j * 7) % values.size()] | 1;
  const LaneCompare compares[] = {LaneCompare::less, LaneCompare::less_equal, LaneCompare::greater,
                                  LaneCompare::greater_equal, LaneCompare::equal};
  // Braces make each bool an int32_t, as the deduced return type must be the same throughout. The
  // -1 matches neither answer of a comparison.
  const auto want_of = [](LaneCompare compare, int32_t a, int32_t value) {
    switch (compare) {
      case LaneCompare::less: return int32_t{a < value};
      case LaneCompare::less_equal: return int32_t{a <= value};
      case LaneCompare::greater: return int32_t{a > value};
      case LaneCompare::greater_equal: return int32_t{a >= value};
      case LaneCompare::equal: return int32_t{a == value};
    }
    return int32_t{-1};
  };
  for (int32_t d : values) {
    if (d == 0 || d == -1) continue;
    const Divider divider = make_divider(d);
    for (bool remainder_wanted : {false, true}) {
      const int n = static_cast<int>(values.size()) - (d & 15);
      for (const LaneCompare compare : compares) {
        // Against a result some lanes give, and values around it.
        const int32_t of_lane = remainder_wanted ? safe_rem(values[3], d) : safe_div(values[3], d);
        // Lane 3 is inside every length, so of_lane is a result that really occurs: for d = 7 it
        // is 2147483646 / 7 = 306783378, tried with its two neighbours. INT32_MIN is the limit
        // where less holds for no lane and greater_equal for all, so a form that rewrote a < value
        // as a <= value - 1 would wrap.
        for (const int32_t value : {of_lane, wrap_add(of_lane, 1), wrap_sub(of_lane, 1), INT32_MIN}) {
          for (const LaneCombine combine :
               {LaneCombine::none, LaneCombine::logical_and, LaneCombine::logical_or}) {
            testing::for_each_lane_form([&](LaneForm form) {
              // In place, as the steps run it.
              out.assign(values.begin(), values.end());
              // Source and destination are the same vector, so out has to be refilled before each
              // call and the expected results come from values, which stays untouched.
              divide_lanes_compare(divider, out.data(), out.data(), n, remainder_wanted, compare,
                                   value, combine, other.data());
              for (int j = 0; j < n; ++j) {
                const int32_t result =
                    remainder_wanted ? safe_rem(values[j], d) : safe_div(values[j], d);
                const int32_t compared = want_of(compare, result, value);
                // Joining works on truth, not bits, and yields 0 or 1: with other[j] = 0 the and
                // is 0 whatever was compared, while the or is the comparison itself.
                const int32_t want = combine == LaneCombine::none ? compared
                                     : combine == LaneCombine::logical_and
                                         ? int32_t{(other[j] != 0) & (compared != 0)}
                                         : int32_t{(other[j] != 0) | (compared != 0)};
                ASSERT_EQ(out[j], want)
                    << values[j] << (remainder_wanted ? " % " : " / ") << d << " compared ("
                    << static_cast<int>(compare) << ") with " << value << ", joined ("
                    << static_cast<int>(combine) << ") to " << other[j] << ", "
                    << testing::lane_form_name(form);
              }
            });
          }
        }
      }
    }
  }
}

TEST(Divider, VaryingDivisorMatchesSafeDivision) {
  const std::vector<int32_t> values = edge_values();
  // No divisor is skipped here: 0 and -1 go through too, including INT_MIN / -1, whose true
  // quotient does not fit 32 bits.
  for (int32_t d : values) {
    for (int32_t n : values) {
      ASSERT_EQ(divide_varying(n, d), safe_div(n, d)) << n << " / " << d;
      ASSERT_EQ(remainder_varying(n, d), safe_rem(n, d)) << n << " % " << d;
    }
  }
}

TEST(Divider, EveryDividendNearTheQuotientSteps) {
  // Rounding errors show just below a multiple of the divisor: sweep around
  // the multiples of awkward divisors far out in the range.
  for (int32_t d : {3, 7, 641, 65537, 1000003, 715827883, INT_MAX, -3, -641, -715827883}) {
    const Divider divider = make_divider(d);
    // The last q gives the largest multiple within INT_MAX. For d = 7 that is 2147483646, so n
    // runs from 2147483643 to 2147483649.
    for (int64_t q : {int64_t{1}, int64_t{2}, INT_MAX / static_cast<int64_t>(d < 0 ? -d : d)}) {
      const int64_t multiple = q * (d < 0 ? -d : d);
      for (int64_t n = multiple - 3; n <= multiple + 3; ++n) {
        for (int64_t signed_n : {n, -n}) {
          // The sweep is in 64 bits because it leaves the 32-bit range, and the bounds differ by
          // sign: 2147483648 is dropped but -2147483648 is kept.
          if (signed_n < INT_MIN || signed_n > INT_MAX) continue;
          const auto v = static_cast<int32_t>(signed_n);
          ASSERT_EQ(divide(divider, v), safe_div(v, d)) << v << " / " << d;
          ASSERT_EQ(remainder(divider, v), safe_rem(v, d)) << v << " % " << d;
          ASSERT_EQ(divide_varying(v, d), safe_div(v, d)) << v << " / " << d;
        }
      }
    }
  }
}

}  // namespace
}  // namespace rulepaint
