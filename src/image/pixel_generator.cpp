#include "image/pixel_generator.h"

#include "expr/program.h"

namespace rulepaint {
namespace {

// Every text of the table compiled once per run.
struct CompiledRule {
  bool has_else;
  Program condition;
  Program then_expr[3];
  Program else_expr[3];
};

struct CompiledTable {
  int count;
  CompiledRule rules[kMaxRules];
};

CompiledTable compiled;  // fixed storage: programs are large and live for the run

void compile_table(const RuleTable& table) {
  compiled.count = table.last_rule + 1;
  for (int k = 0; k < compiled.count; ++k) {
    const Rule& rule = table.rules[k];
    CompiledRule& out = compiled.rules[k];
    out.has_else = rule.has_else != 0;
    compile_expression(rule.condition, out.condition);
    for (int i = 0; i < 3; ++i) {
      compile_expression(rule.then_expr[i], out.then_expr[i]);
      compile_expression(rule.else_expr[i], out.else_expr[i]);
    }
  }
}

// The three colour programs that serve the pixel, or nullptr for none; sets
// `fault` instead when a condition tried would fault.
const Program* serving_branch(const ExpressionVariables& v, const char*& fault) {
  for (int k = 0; k < compiled.count; ++k) {
    const CompiledRule& rule = compiled.rules[k];
    if (rule.condition.fault != nullptr) {
      fault = rule.condition.fault;
      return nullptr;
    }
    if (run_program(rule.condition, v) != 0) return rule.then_expr;
    if (rule.has_else) return rule.else_expr;
  }
  return nullptr;
}

}  // namespace

PixelResult generate_pixels(const RuleTable& table, ImageSize size, OutputBuffer& buffer,
                            ByteSink& sink) {
  compile_table(table);
  ExpressionVariables v{0, 0, size.width, size.height};
  PixelResult result;
  for (int32_t y = 0; y < size.height; ++y) {
    v.y = y;
    for (int32_t x = 0; x < size.width; ++x) {
      v.x = x;
      uint8_t pixel[3] = {0, 0, 0};
      const char* fault = nullptr;
      const Program* branch = serving_branch(v, fault);
      for (int i = 0; branch != nullptr && i < 3 && fault == nullptr; ++i) {
        if (branch[i].fault != nullptr) {
          fault = branch[i].fault;
        } else {
          pixel[i] = static_cast<uint8_t>(run_program(branch[i], v));
        }
      }
      if (fault != nullptr) {
        // Keep every finished pixel; the fault's message is all that is reported.
        buffer.flush(sink);
        result.fault = fault;
        return result;
      }
      if (buffer.fill + 3 > kOutputBlockBytes && !buffer.flush(sink)) {
        result.write_failed = true;
        return result;
      }
      std::memcpy(buffer.bytes + buffer.fill, pixel, 3);
      buffer.fill += 3;
    }
  }
  result.write_failed = !buffer.flush(sink);
  return result;
}

}  // namespace rulepaint
