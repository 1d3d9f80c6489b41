// What a painting shows about its rules: how many pixels each rule and branch
// served and, for each text, the values it gave over the pixels that
// evaluated it. Gathered on request by the painters (see gather_facts and
// PaintOptions::facts in pixel_generator.h), over the pixels before the
// first fault.
#pragma once

#include <algorithm>
#include <cstdint>

#include "rulepaint.h"

namespace rulepaint {

// The values one text gave. A condition is evaluated by the pixels no earlier
// rule served, a colour text by the pixels its branch served.
struct TextFacts {
  int64_t pixels = 0;     // that evaluated it
  int32_t smallest = 0;   // meaningful once pixels > 0
  int32_t largest = 0;

  // The same value at every pixel that evaluated it.
  bool constant() const { return pixels > 0 && smallest == largest; }

  void add(int32_t low, int32_t high, int64_t count) {
    if (count <= 0) return;
    if (pixels == 0) {
      smallest = low;
      largest = high;
    } else {
      smallest = std::min(smallest, low);
      largest = std::max(largest, high);
    }
    pixels += count;
  }
  void merge(const TextFacts& other) { add(other.smallest, other.largest, other.pixels); }
};

struct RuleFacts {
  int64_t then_pixels = 0;  // served by the then branch
  int64_t else_pixels = 0;  // served by the else branch
  TextFacts condition;
  TextFacts then_texts[3];  // in file order: blue, green, red
  TextFacts else_texts[3];

  void merge(const RuleFacts& other) {
    then_pixels += other.then_pixels;
    else_pixels += other.else_pixels;
    condition.merge(other.condition);
    for (int i = 0; i < 3; ++i) {
      then_texts[i].merge(other.then_texts[i]);
      else_texts[i].merge(other.else_texts[i]);
    }
  }
};

struct PaintFacts {
  RuleFacts rules[kMaxRules];
  int64_t unserved = 0;  // pixels no rule served: black
  int64_t pixels = 0;    // every pixel the facts cover

  void merge(const PaintFacts& other) {
    for (int k = 0; k < kMaxRules; ++k) rules[k].merge(other.rules[k]);
    unserved += other.unserved;
    pixels += other.pixels;
  }
};

}  // namespace rulepaint
