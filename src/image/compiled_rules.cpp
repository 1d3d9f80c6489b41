#include "image/compiled_rules.h"

namespace rulepaint {
namespace {

void compile_text(const Program& program, RowProgram& out, RowCache& cache, RowScratch* work) {
  if (program.fault == nullptr) compile_row_program(program, out, &cache, work);
}

void compile_branch(const Program (&programs)[3], RowBranch& out, RowCache& cache,
                    RowScratch* work) {
  out.fault = nullptr;
  out.uniform = true;
  for (int i = 0; i < 3; ++i) {
    if (out.fault == nullptr) out.fault = programs[i].fault;
    compile_text(programs[i], out.texts[i], cache, work);
    out.uniform = out.uniform && programs[i].fault == nullptr &&
                  out.texts[i].result.kind == RowOperand::uniform;
  }
}

}  // namespace

std::unique_ptr<const CompiledRules> compile_rules(const RuleTable& table, ImageSize size) {
  // Default-initialised: the cache's storage is not cleared, only what is used is written.
  std::unique_ptr<CompiledRules> out(new CompiledRules);
  out->size = size;
  out->count = table.last_rule + 1;
  out->reads_x = false;
  out->cache.storage = out->cache_values;
  // An image of one or two rows reads a cached part once or twice: filling
  // the cache costs as much as it saves, and touches pages besides (256 KiB a
  // part for a column 65535 tall, painted as one row).
  constexpr int32_t kRowsWorthACache = 3;
  out->cache.capacity = size.height < kRowsWorthACache ? 0 : kCacheValues;
  out->cache.used = 0;
  out->cache.entry_count = 0;
  out->cache.width = size.width;
  out->cache.height = size.height;
  // Work space of the cache fill only: megabytes of which a few pages are used.
  const std::unique_ptr<RowScratch> work(out->cache.capacity > 0 ? new RowScratch : nullptr);
  for (int k = 0; k < out->count; ++k) {
    const Rule& rule = table.rules[k];
    CompiledRule& compiled = out->rules.make(k);
    compiled.has_else = rule.has_else != 0;
    compile_expression(rule.condition, compiled.condition);
    for (int i = 0; i < 3; ++i) {
      compile_expression(rule.then_expr[i], compiled.then_expr[i]);
      compile_expression(rule.else_expr[i], compiled.else_expr[i]);
    }
    RowRule& row = out->rows.make(k);
    row.has_else = compiled.has_else;
    row.condition_fault = compiled.condition.fault;
    compile_text(compiled.condition, row.condition, out->cache, work.get());
    compile_branch(compiled.then_expr, row.then_branch, out->cache, work.get());
    compile_branch(compiled.else_expr, row.else_branch, out->cache, work.get());
    out->reads_x = out->reads_x || row.condition.reads_x;
    for (int i = 0; i < 3; ++i) {
      out->reads_x = out->reads_x || row.then_branch.texts[i].reads_x || row.else_branch.texts[i].reads_x;
    }
  }
  return out;
}

bool rules_read(const CompiledRules& rules, OpCode variable) {
  const auto reads = [variable](const Program& program) {
    for (int i = 0; i < program.length; ++i) {
      if (program.code[i].op == variable) return true;
    }
    return false;
  };
  for (int k = 0; k < rules.count; ++k) {
    const CompiledRule& rule = rules.rules[k];
    if (reads(rule.condition)) return true;
    for (int i = 0; i < 3; ++i) {
      if (reads(rule.then_expr[i]) || (rule.has_else && reads(rule.else_expr[i]))) return true;
    }
  }
  return false;
}

ServingRule serving_rule(const CompiledRules& rules, int32_t x, int32_t y) {
  const ExpressionVariables v{x, y, rules.size.width, rules.size.height};
  ServingRule serving;
  const Program* branch = nullptr;
  for (int k = 0; k < rules.count && branch == nullptr; ++k) {
    const CompiledRule& rule = rules.rules[k];
    if (rule.condition.fault != nullptr) {
      serving.rule = k;
      serving.fault = rule.condition.fault;
      return serving;
    }
    if (run_program(rule.condition, v).value != 0) {
      serving.branch = ServingRule::kThen;
      branch = rule.then_expr;
    } else if (rule.has_else) {
      serving.branch = ServingRule::kElse;
      branch = rule.else_expr;
    }
    if (branch != nullptr) serving.rule = k;
  }
  for (int i = 0; branch != nullptr && i < 3; ++i) {
    if (branch[i].fault != nullptr) {
      serving.faulty_colour = i;
      serving.fault = branch[i].fault;
      serving.colour[0] = serving.colour[1] = serving.colour[2] = 0;
      return serving;
    }
    serving.colour[i] = static_cast<uint8_t>(run_program(branch[i], v).value);
  }
  return serving;
}

}  // namespace rulepaint
