/*
 * Turns the texts of a rule table into programs with their row forms, and answers questions about
 * the result. compile_rules allocates one arena and fixed arrays of rules first, then passes the
 * texts in table order through compile_text, which gathers the totals painters need (reads_x,
 * slot_count) and fills the shared cache. A fault is carried as a pointer into a static table, so
 * its address alone tells which text failed. Along columns the programs are stored with their axes
 * swapped, and rules_read and serving_rule undo that for callers who think in picture coordinates.
 */
#include "image/compiled_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>

namespace rulepaint {
namespace {

// The messages a text can fault with, and the texts of a rule.
constexpr const char* kFaultMessages[] = {kBracketMessage, kComparisonMessage};
constexpr int kFaultKinds = 2;
constexpr int kTextsPerRule = 7;  // the condition, then's three, else's three
constexpr size_t kMessageRoom = 32;
static_assert(sizeof kBracketMessage <= kMessageRoom && sizeof kComparisonMessage <= kMessageRoom);

// The index order, kind then rule then text, and the fixed message room are what fault_site
// inverts by division, so a change here must be matched there.
struct SiteMessages {
  char text[kFaultKinds][kMaxRules][kTextsPerRule][kMessageRoom];
};

constexpr SiteMessages make_site_messages() {
  // Zeroing supplies the terminating NULs, since the copy loop stops before the source's own.
  SiteMessages m{};
  for (int kind = 0; kind < kFaultKinds; ++kind) {
    for (int k = 0; k < kMaxRules; ++k) {
      for (int t = 0; t < kTextsPerRule; ++t) {
        for (size_t i = 0; kFaultMessages[kind][i] != '\0'; ++i) {
          m.text[kind][k][t][i] = kFaultMessages[kind][i];
        }
      }
    }
  }
  return m;
}

constexpr SiteMessages kSiteMessages = make_site_messages();

// Condition is 0, then-texts are 1 to 3 and else-texts 4 to 6; fault_site maps these back.
int text_slot(FaultSite site) {
  return site.role == TextRole::condition   ? 0
         : site.role == TextRole::then_text ? 1 + site.text
                                            : 4 + site.text;
}

// The most room a text's program and row form take, with their alignment.
size_t room_for(const char* text) {
  // n characters give at most n binary instructions and n + 1 leaves: a text of 5 gets room for 11
  // instructions, 6 uniform parts, 5 steps and 3 cached parts. The slack is one maximum alignment
  // for each of the four vectors.
  const size_t n = strnlen(text, kMaxExpressionLength);
  const size_t slack = 4 * alignof(std::max_align_t);
  return (2 * n + 1) * sizeof(Instruction) + (n + 1) * sizeof(UniformPart) + n * sizeof(RowStep) +
         (n + 1) / 2 * sizeof(CachedPart) + slack;
}

// Else texts are counted even for a rule without an else, because compile_rules compiles them too.
size_t room_for(const RuleTable& table, int count) {
  size_t bytes = 0;
  for (int k = 0; k < count; ++k) {
    const Rule& rule = table.rules[k];
    bytes += room_for(rule.condition);
    for (int i = 0; i < 3; ++i) bytes += room_for(rule.then_expr[i]) + room_for(rule.else_expr[i]);
  }
  return bytes;
}

// On a fault the row form stays empty with its default uniform result, and the totals in `out` are
// left as they were.
void compile_text(const char* text, Axis axis, FaultSite site, Program& program,
                  RowProgram& row, CompiledRules& out) {
  // Empty vectors moved in hand their arena over.
  CodeArena* const arena = out.arena.get();
  program.code = CodeVector<Instruction>(CodeAllocator<Instruction>(arena));
  row.uniforms = CodeVector<UniformPart>(CodeAllocator<UniformPart>(arena));
  row.steps = CodeVector<RowStep>(CodeAllocator<RowStep>(arena));
  row.cached = CodeVector<CachedPart>(CodeAllocator<CachedPart>(arena));
  compile_expression(text, program);
  if (program.fault != nullptr) {
    program.fault = fault_message_at(program.fault, site);
    return;
  }
  // The swap must come before the row compile, which splits the program by what depends on x, the
  // direction of the run.
  if (axis == Axis::columns) swap_axes(program);
  compile_row_program(program, row, &out.cache);
  out.reads_x = out.reads_x || row.reads_x;
  out.slot_count = std::max(out.slot_count, row.slot_count);
}

void compile_branch(const char (&texts)[3][kExpressionBytes], Axis axis, int rule, TextRole role,
                    Program (&programs)[3], RowBranch& row, CompiledRules& out) {
  row.fault = nullptr;
  row.uniform = true;
  for (int i = 0; i < 3; ++i) {
    compile_text(texts[i], axis, FaultSite{rule, role, i}, programs[i], row.texts[i], out);
    if (row.fault == nullptr) row.fault = programs[i].fault;
    // The fault test is needed beside the kind test: an empty row form also has a uniform result.
    row.uniform = row.uniform && programs[i].fault == nullptr &&
                  row.texts[i].result.kind == RowOperand::uniform;
  }
}

}  // namespace

// Compares contents, not addresses. An unknown message or a rule out of range returns unchanged,
// and fault_site then finds no site for it.
const char* fault_message_at(const char* message, FaultSite site) {
  if (message == nullptr || site.rule < 0 || site.rule >= kMaxRules) return message;
  for (int kind = 0; kind < kFaultKinds; ++kind) {
    if (std::strcmp(message, kFaultMessages[kind]) == 0) {
      return kSiteMessages.text[kind][site.rule][text_slot(site)];
    }
  }
  return message;
}

FaultSite fault_site(const char* fault) {
  const char* const first = &kSiteMessages.text[0][0][0][0];
  const char* const end = first + sizeof kSiteMessages.text;
  // std::less orders any two addresses, also those of different objects.
  if (fault == nullptr || std::less<const char*>()(fault, first) ||
      !std::less<const char*>()(fault, end)) {
    return FaultSite{};
  }
  // For the first message kind, rule 2 and then-text 1, the offset is (2 * 7 + 2) * 32 = 512, so
  // slot is 16: 16 % 7 = 2 gives the second then-text and 16 / 7 = 2 the rule. The modulo by
  // kMaxRules drops the message kind.
  const size_t slot = static_cast<size_t>(fault - first) / kMessageRoom;
  const int t = static_cast<int>(slot % kTextsPerRule);
  const int rule = static_cast<int>(slot / kTextsPerRule % kMaxRules);
  if (t == 0) return FaultSite{rule, TextRole::condition, 0};
  return t <= 3 ? FaultSite{rule, TextRole::then_text, t - 1}
                : FaultSite{rule, TextRole::else_text, t - 4};
}

std::unique_ptr<const CompiledRules> compile_rules(const RuleTable& table, ImageSize size,
                                                   Axis axis) {
  std::unique_ptr<CompiledRules> out(new CompiledRules);
  out->size = size;
  out->axis = axis;
  out->row_size = axis == Axis::rows ? size : ImageSize{size.height, size.width};
  out->count = table.last_rule + 1;
  out->reads_x = false;
  // Starts at 1, so a scratch sized from it has a slot even when no program needs one.
  out->slot_count = 1;
  out->can_fault = false;
  out->arena.reset(new CodeArena(room_for(table, std::max(out->count, 0))));
  // Sized once and not grown later, because row programs keep pointers to the programs in these
  // elements.
  out->rules.reset(new CompiledRule[static_cast<size_t>(std::max(out->count, 0))]);
  out->rows.reset(new RowRule[static_cast<size_t>(std::max(out->count, 0))]);
  // A picture of one or two rows reads a cached part once or twice: filling
  // the cache would cost as much as it saves.
  constexpr int32_t kRowsWorthACache = 3;
  // Counted along the run's axis: a picture 1000 wide and 2 high goes without a cache by rows, but
  // has one by columns, where it makes 1000 runs.
  const bool cached = out->row_size.height >= kRowsWorthACache;
  // Left uninitialised: only the values a part uses are written, and touched.
  if (cached) out->cache_values.reset(new int32_t[kCacheValues]);
  out->cache.storage = out->cache_values.get();
  out->cache.capacity = cached ? kCacheValues : 0;
  out->cache.used = 0;
  out->cache.entry_count = 0;
  out->cache.width = out->row_size.width;
  out->cache.height = out->row_size.height;
  for (int k = 0; k < out->count; ++k) {
    const Rule& rule = table.rules[k];
    CompiledRule& compiled = out->rules[k];
    RowRule& row = out->rows[k];
    compiled.has_else = rule.has_else != 0;
    row.has_else = compiled.has_else;
    compile_text(rule.condition, axis, FaultSite{k, TextRole::condition, 0}, compiled.condition,
                 row.condition, *out);
    row.condition_fault = compiled.condition.fault;
    compile_branch(rule.then_expr, axis, k, TextRole::then_text, compiled.then_expr,
                   row.then_branch, *out);
    compile_branch(rule.else_expr, axis, k, TextRole::else_text, compiled.else_expr,
                   row.else_branch, *out);
    // A faulty else text counts only if the rule has an else, as no pixel reaches it otherwise.
    out->can_fault = out->can_fault || row.condition_fault != nullptr ||
                     row.then_branch.fault != nullptr ||
                     (row.has_else && row.else_branch.fault != nullptr);
  }
  return out;
}

bool rules_read(const CompiledRules& rules, OpCode variable) {
  // Column programs hold push_x where the text says y, so the question is flipped to match. This
  // expects push_x or push_y: any other opcode would become push_x.
  if (rules.axis == Axis::columns) {
    variable = variable == OpCode::push_x ? OpCode::push_y : OpCode::push_x;
  }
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
  // The variables are swapped as the programs were: by columns, pixel (3, 2) of a 10 x 4 picture
  // runs with x = 2, y = 3, w = 4, h = 10.
  const ExpressionVariables v = rules.axis == Axis::rows
                                    ? ExpressionVariables{x, y, rules.size.width, rules.size.height}
                                    : ExpressionVariables{y, x, rules.size.height, rules.size.width};
  ServingRule serving;
  const Program* branch = nullptr;
  // The first rule that yields a branch wins; a zero condition without an else passes the pixel to
  // the next rule.
  for (int k = 0; k < rules.count && branch == nullptr; ++k) {
    const CompiledRule& rule = rules.rules[k];
    const ProgramValue condition = run_program(rule.condition, v);
    if (condition.fault != nullptr) {
      serving.rule = k;
      serving.fault = condition.fault;
      return serving;
    }
    if (condition.value != 0) {
      serving.branch = ServingRule::kThen;
      branch = rule.then_expr;
    } else if (rule.has_else) {
      serving.branch = ServingRule::kElse;
      branch = rule.else_expr;
    }
    if (branch != nullptr) serving.rule = k;
  }
  for (int i = 0; branch != nullptr && i < 3; ++i) {
    const ProgramValue value = run_program(branch[i], v);
    if (value.fault != nullptr) {
      serving.faulty_colour = i;
      serving.fault = value.fault;
      // Clears the bytes that earlier texts of the branch have already written.
      serving.colour[0] = serving.colour[1] = serving.colour[2] = 0;
      return serving;
    }
    // Keeps the low 8 bits: 300 becomes 44 and -1 becomes 255.
    serving.colour[i] = static_cast<uint8_t>(value.value);
  }
  return serving;
}

}  // namespace rulepaint
