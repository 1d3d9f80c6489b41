// Row evaluation pinned to the compiled program evaluated pixel by pixel:
// random texts over the whole alphabet, random rows and runs of any length.
#include "expr/row_program.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "expr/operators.h"
#include "expr/program.h"
#include "rulepaint.h"
#include "support/lane_forms.h"
#include "support/random_rules.h"

namespace rulepaint {
namespace {

using testing::RandomRules;

std::string describe(const Program& program) {
  char buffer[4096];
  disassemble(program, buffer, sizeof buffer);
  return buffer;
}

// One form of the lane loops against the programs run pixel by pixel.
void expect_program_values(LaneForm form) {
  RandomRules random(20240605);
  auto scratch = std::make_unique<RowScratch>();
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  auto values = std::make_unique<RowValues>();
  int sound = 0;
  for (int t = 0; t < 3000; ++t) {
    const std::string text = random.expression();
    if (!compile_expression(text.c_str(), *program)) continue;
    ++sound;
    compile_row_program(*program, *row);
    for (int trial = 0; trial < 4; ++trial) {
      const int32_t y = random.value();
      const int32_t w = random.value();
      const int32_t h = random.value();
      const int32_t x0 = random.below(3) == 0 ? random.value() : random.below(70000);
      const int n = random.below(8) == 0 ? kRowBlock : 1 + random.below(300);
      for (int j = 0; j < n; ++j) scratch->x[j] = wrap_add(x0, j);
      prepare_row(*row, y, w, h, *values);
      const int32_t* lanes = evaluate_row_block(*row, *values, *scratch, n);
      for (int j = 0; j < n; ++j) {
        const int32_t got = lanes != nullptr ? lanes[j] : values->uniform[0];
        const int32_t want = run_program(*program, ExpressionVariables{scratch->x[j], y, w, h}).value;
        ASSERT_EQ(got, want) << "text " << text << "\nprogram " << describe(*program)
                             << "\nx=" << scratch->x[j] << " y=" << y << " w=" << w
                             << " h=" << h << " lane " << j << " of " << n << ", "
                             << testing::lane_form_name(form) << " lanes";
      }
    }
  }
  EXPECT_GT(sound, 1500);  // the generator must mostly make sound texts
}

TEST(RowProgram, EveryLaneMatchesThePixelByPixelValue) {
  testing::for_each_lane_form(expect_program_values);
}

// An empty cache of at most `capacity` values in `storage`, for a width x
// height image.
void empty_cache(RowCache& cache, int32_t* storage, int32_t capacity, int32_t width,
                 int32_t height) {
  cache.storage = storage;
  cache.capacity = capacity;
  cache.used = 0;
  cache.entry_count = 0;
  cache.width = width;
  cache.height = height;
}

// The per-image cache of x-only parts: any capacity (none, some parts, all)
// gives the pixel-by-pixel values on runs anywhere in the row, and images
// wider than one block fill it in several passes.
TEST(RowProgram, CachedPartsMatchThePixelByPixelValue) {
  RandomRules random(20261222);
  auto scratch = std::make_unique<RowScratch>();
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  auto values = std::make_unique<RowValues>();
  auto cache = std::make_unique<RowCache>();
  std::vector<int32_t> storage(3 * 5000);
  for (int t = 0; t < 1500; ++t) {
    const std::string text = random.expression();
    if (!compile_expression(text.c_str(), *program)) continue;
    const int32_t w = 1 + random.below(5000);  // the cache holds x in [0, w)
    const int32_t width = w;
    const int32_t h = random.value();
    empty_cache(*cache, storage.data(), random.below(4) * width, width, h);
    compile_row_program(*program, *row, cache.get());
    ASSERT_LE(cache->used, cache->capacity) << text;
    for (int trial = 0; trial < 3; ++trial) {
      const int32_t y = random.value();
      const int32_t x0 = random.below(width);
      const int room = width - x0 < kRowBlock ? width - x0 : kRowBlock;
      const int n = 1 + random.below(room);
      for (int j = 0; j < n; ++j) scratch->x[j] = x0 + j;
      prepare_row(*row, y, w, h, *values);
      const int32_t* lanes = evaluate_row_block(*row, *values, *scratch, n);
      for (int j = 0; j < n; ++j) {
        const int32_t got = lanes != nullptr ? lanes[j] : values->uniform[0];
        const int32_t want = run_program(*program, ExpressionVariables{x0 + j, y, w, h}).value;
        ASSERT_EQ(got, want) << "text " << text << "\nprogram " << describe(*program)
                             << "\nx=" << x0 + j << " y=" << y << " w=" << w << " h=" << h
                             << " capacity " << cache->capacity;
      }
    }
  }
}

TEST(RowProgram, CacheKeepsOnlyXOnlyPartsAndSharesThem) {
  struct Case {
    const char* texts[2];
    int arrays;  // distinct arrays kept
    int steps;   // per-row steps left in the second text
  } cases[] = {
      {{"x%256", "x%256"}, 1, 0},
      {{"(x-w/2)*(x-w/2)+(y-h/2)*(y-h/2)", "(x/64+y/64)%2=0"}, 2, 3},
      {{"x*y", "x+y"}, 0, 1},  // names y: runs per row
      {{"x", "y*2"}, 0, 0},    // x itself and uniform parts need no array
  };
  auto scratch = std::make_unique<RowScratch>();
  auto programs = std::make_unique<Program[]>(2);
  auto row = std::make_unique<RowProgram>();
  auto cache = std::make_unique<RowCache>();
  std::vector<int32_t> storage(8 * 100);
  for (const Case& c : cases) {
    empty_cache(*cache, storage.data(), static_cast<int32_t>(storage.size()), 100, 50);
    for (int i = 0; i < 2; ++i) {
      ASSERT_TRUE(compile_expression(c.texts[i], programs[i])) << c.texts[i];
      compile_row_program(programs[i], *row, cache.get());
    }
    EXPECT_EQ(cache->entry_count, c.arrays) << c.texts[0];
    EXPECT_EQ(cache->used, 100 * c.arrays) << c.texts[0];
    EXPECT_EQ(row->step_count, c.steps) << c.texts[1];
  }
}

TEST(RowProgram, OnlyWhatNamesXRunsPerLane) {
  struct Case {
    const char* text;
    int steps;  // x-dependent instructions left for the lanes
  } cases[] = {
      {"y*y%7+h/2", 0},  // uniform: one value per row
      {"x", 0},
      {"x<w/2", 1},
      {"(x-w/2)*(x-w/2)+(y-h/2)*(y-h/2)", 3},  // the repeated factor once
      {"(x-w/2)*(w/2-x)", 3},
      {"x*255/w", 2},
      {"(x/64+y/64)%2=0", 4},
  };
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  for (const Case& c : cases) {
    ASSERT_TRUE(compile_expression(c.text, *program)) << c.text;
    compile_row_program(*program, *row);
    EXPECT_EQ(row->step_count, c.steps) << c.text << ": " << describe(*program);
    EXPECT_EQ(row->result.kind == RowOperand::uniform, c.steps == 0 && std::strcmp(c.text, "x") != 0)
        << c.text;
  }
}

std::string row_listing(const RowProgram& row) {
  const int length = disassemble_row(row, nullptr, 0);
  std::string text(static_cast<std::size_t>(length), '\0');
  disassemble_row(row, text.data(), text.size() + 1);
  return text;
}

TEST(RowProgram, ListingShowsWhatIsHoistedAndCached) {
  // With a cache, sub-expressions of x alone become one array per image;
  // without it they run per row. What does not name x is computed once per
  // row, and a divisor that is uniform gets a reciprocal.
  struct Case {
    const char* text;
    bool cache;
    const char* listing;
  } cases[] = {
      {"x*255/w", false,
       "u0 = push_const 255\nu1 = push_w (divisor)\ns0 = mul x u0\ns1 = div s0 u1\nresult s1"},
      {"x*255/w", true, "c0 = push_x push_const 255 mul push_w div\nresult c0"},
      {"(x-w/2)*(x-w/2)+(y-h/2)*(y-h/2)", false,
       "u0 = push_w push_const 2 div\n"
       "u1 = push_y push_h push_const 2 div sub push_y push_h push_const 2 div sub mul\n"
       "s0 = sub x u0\ns1 = mul s0 s0\ns0 = add s1 u1\nresult s0"},
      {"(x-w/2)*(x-w/2)+(y-h/2)*(y-h/2)", true,
       "u0 = push_y push_h push_const 2 div sub push_y push_h push_const 2 div sub mul\n"
       "c0 = push_x push_w push_const 2 div sub push_x push_w push_const 2 div sub mul\n"
       "s0 = add c0 u0\nresult s0"},
      // Names y as well as x: nothing to cache.
      {"x*y%(y+1)", true,
       "u0 = push_y\nu1 = push_y push_const 1 add (divisor)\ns0 = mul x u0\ns1 = rem s0 u1\n"
       "result s1"},
      {"y*y%7+h/2", true, "u0 = push_y push_y mul push_const 7 rem push_h push_const 2 div add\n"
                          "result u0"},
      {"x", true, "result x"},
  };
  auto scratch = std::make_unique<RowScratch>();
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  auto cache = std::make_unique<RowCache>();
  std::vector<int32_t> storage(8 * 100);
  for (const Case& c : cases) {
    empty_cache(*cache, storage.data(), static_cast<int32_t>(storage.size()), 100, 50);
    ASSERT_TRUE(compile_expression(c.text, *program)) << c.text;
    compile_row_program(*program, *row, c.cache ? cache.get() : nullptr);
    EXPECT_EQ(row_listing(*row), c.listing) << c.text << (c.cache ? " with" : " without")
                                            << " a cache";
  }
}

TEST(RowProgram, ListingIsCutLikeSnprintf) {
  auto program = std::make_unique<Program>();
  auto row = std::make_unique<RowProgram>();
  ASSERT_TRUE(compile_expression("x<w/2", *program));
  compile_row_program(*program, *row);
  char small[8];
  EXPECT_EQ(disassemble_row(*row, small, sizeof small), 53);
  EXPECT_STREQ(small, "u0 = pu");
}

}  // namespace
}  // namespace rulepaint
