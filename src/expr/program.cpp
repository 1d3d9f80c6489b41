#include "expr/program.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "expr/evaluator.h"

namespace rulepaint {
namespace {

static_assert(kMaxInstructions - 1 <= UINT8_MAX, "subtree_begin must hold any index");

constexpr OpCode kVariablePush[] = {OpCode::push_x, OpCode::push_y, OpCode::push_w,
                                    OpCode::push_h};

constexpr OpCode binary_instruction(int operator_code) {
  for (int i = 0; i < static_cast<int>(std::size(kInstructionOperators)); ++i) {
    if (kInstructionOperators[i] == operator_code) return static_cast<OpCode>(i);
  }
  return OpCode::push_const;  // never: the table reduces binary operators only
}

bool is_digit(int c) { return c >= '0' && c <= '9'; }

// An expression tree node; leaves are pushes, inner nodes binary instructions.
struct Node {
  OpCode op;
  bool depends_on_x;
  int32_t value;  // push_const
  int16_t left;
  int16_t right;
};

// The parse mirrors the reference method step for step, with a stack of tree
// nodes where the evaluator keeps values: brackets share that one stack, so
// an operator inside a bracket can take its left operand from outside it.
// Node 0 is the shared constant 0 that stands for every missing operand.
// Besides it, every node comes from one token of the text (an operand or a
// reduce of a shifted operator), so at most kMaxExpressionLength + 1 nodes.
class Compiler {
 public:
  Compiler() { nodes_[0] = Node{OpCode::push_const, false, 0, -1, -1}; }

  void push_leaf(OpCode op, int32_t value, std::string_view) {
    operands_[height_++] = add_node(Node{op, op == OpCode::push_x, value, -1, -1});
  }

  // The reduce step: the right operand is popped first, then the left.
  void reduce(int operator_code) {
    const int right = pop_operand();
    const int left = pop_operand();
    operands_[height_++] = combine(operator_code, left, right);
  }

  // The value on top at the end; operands beneath it are never read.
  int result() const { return height_ > 0 ? operands_[height_ - 1] : 0; }

  // Writes the tree under `node` into `code` from `length` on.
  void emit(int node, Instruction* code, int32_t& length, int32_t& max_depth, int depth) const {
    const Node& n = nodes_[node];
    const int begin = length;
    if (n.left >= 0) {
      emit(n.left, code, length, max_depth, depth);
      emit(n.right, code, length, max_depth, depth + 1);
    } else if (depth + 1 > max_depth) {
      max_depth = depth + 1;
    }
    code[length++] = Instruction{n.op, n.depends_on_x, static_cast<uint8_t>(begin), n.value};
  }

 private:
  int pop_operand() { return height_ > 0 ? operands_[--height_] : 0; }

  int add_node(const Node& node) {
    nodes_[count_] = node;
    return count_++;
  }

  int constant(int32_t value) {
    if (value == 0) return 0;
    return add_node(Node{OpCode::push_const, false, value, -1, -1});
  }

  bool is_constant(int node, int32_t value) const {
    return nodes_[node].op == OpCode::push_const && nodes_[node].value == value;
  }

  // Folds what the operands already decide; every rule holds for all 32-bit
  // values under the wrap and division rules of apply_operator.
  int combine(int operator_code, int left, int right) {
    const Node& l = nodes_[left];
    const Node& r = nodes_[right];
    if (l.op == OpCode::push_const && r.op == OpCode::push_const) {
      return constant(apply_operator(l.value, operator_code, r.value));
    }
    switch (static_cast<OperatorCode>(operator_code)) {
      case kPlus:
        if (is_constant(right, 0)) return left;
        if (is_constant(left, 0)) return right;
        break;
      case kMinus:
        if (is_constant(right, 0)) return left;
        break;
      case kTimes:
        if (is_constant(right, 0) || is_constant(left, 0)) return 0;
        if (is_constant(right, 1)) return left;
        if (is_constant(left, 1)) return right;
        break;
      case kDivide:
        if (is_constant(right, 0) || is_constant(left, 0)) return 0;
        if (is_constant(right, 1)) return left;
        break;
      case kRemainder:
        if (is_constant(left, 0) || is_constant(right, 0) || is_constant(right, 1) ||
            is_constant(right, -1)) {
          return 0;
        }
        break;
      case kAnd:
        if (is_constant(right, 0) || is_constant(left, 0)) return 0;
        break;
      case kOr:
        if ((r.op == OpCode::push_const && r.value != 0) ||
            (l.op == OpCode::push_const && l.value != 0)) {
          return constant(1);
        }
        break;
      default:
        break;  // comparisons (and any operator without an identity) fold only as constants
    }
    return add_node(Node{binary_instruction(operator_code), l.depends_on_x || r.depends_on_x, 0,
                         static_cast<int16_t>(left), static_cast<int16_t>(right)});
  }

  Node nodes_[kMaxExpressionLength + 1];
  int count_ = 1;
  int operands_[kMaxExpressionLength];
  int height_ = 0;
};

// Replaces the two entries below `top` (left, then right) by op(left, right).
template <typename Op>
int32_t* reduce_top(int32_t* top, Op op) {
  top[-2] = static_cast<int32_t>(op(top[-2], top[-1]));
  return top - 1;
}

bool fail(Program& out, const char* message) {
  out.fault = message;
  out.length = 0;
  out.max_depth = 0;
  out.code.clear();
  return false;
}

// Prints the tree the parse builds, before anything is folded: every binary
// step in brackets, a missing operand as the 0 it stands for, numbers as
// written. The same reduce steps as Compiler, on strings.
class Printer {
 public:
  void push_leaf(OpCode op, int32_t, std::string_view written) {
    operands_.emplace_back(op == OpCode::push_const ? std::string(written)
                                                    : std::string(1, kVariableSet[static_cast<int>(op) - 1]));
  }
  void reduce(int operator_code) {
    std::string right = pop_operand();
    std::string left = pop_operand();
    const OperatorRow& row = kOperatorRows[operator_code];
    // A character no one types (@, $) in the spelling it stands for.
    const std::string spelled = row.fold[0] != '\0' && row.fold[0] != row.character
                                    ? std::string(row.fold)
                                    : std::string(1, row.character);
    operands_.push_back("(" + left + spelled + right + ")");
  }
  std::string result() const { return operands_.empty() ? "0" : operands_.back(); }

 private:
  std::string pop_operand() {
    if (operands_.empty()) return "0";
    std::string top = std::move(operands_.back());
    operands_.pop_back();
    return top;
  }
  std::vector<std::string> operands_;
};

// The reference method's parse of `text`, step by step into `builder`
// (push_leaf and reduce); the fault that stops it, or nullptr.
template <typename Builder>
const char* parse_expression(const char* text, Builder& builder) {
  char buffer[kTextBufferBytes];
  copy_with_end_marker(text, buffer);
  int position = 0;
  IntStack operators;
  operators.clear();
  operators.push(kEndMarker);

  int token = next_token(buffer, position);
  for (;;) {
    if (token == '#' && operators.top() == kEndMarker) break;
    if (const int code = operator_code(token); code != 0) {
      switch (precedence(operators.top(), code)) {
        case kShift:
          operators.push(code);
          break;
        case kMatch:
          operators.pop();
          break;
        case kReduce:
          builder.reduce(operators.pop());
          continue;
        case kBracketError:
          return kBracketMessage;
        case kComparisonError:
          return kComparisonMessage;
      }
    } else if (const int variable = variable_index(token); variable != 0) {
      builder.push_leaf(kVariablePush[variable - 1], 0, std::string_view());
    } else if (!is_digit(token)) {
      return kUnknownVariableMessage;
    } else {
      const int start = position - 1;
      int32_t value = token - '0';
      while (is_digit(static_cast<unsigned char>(buffer[position]))) {
        value = wrap_add(wrap_mul(value, 10), buffer[position] - '0');
        ++position;
      }
      builder.push_leaf(OpCode::push_const, value,
                        std::string_view(buffer + start, static_cast<size_t>(position - start)));
    }
    token = next_token(buffer, position);
  }
  return nullptr;
}

}  // namespace

bool compile_expression(const char* text, Program& out) {
  out.fault = nullptr;
  out.length = 0;
  out.max_depth = 0;
  Compiler compiler;
  if (const char* fault = parse_expression(text, compiler)) return fail(out, fault);
  // Emitted where the longest text fits, then kept at its own size.
  Instruction code[kMaxInstructions];
  compiler.emit(compiler.result(), code, out.length, out.max_depth, 0);
  out.code.assign(code, code + out.length);
  return true;
}

std::string parsed_reading(const char* text) {
  Printer printer;
  if (parse_expression(text, printer) != nullptr) return "";
  return printer.result();
}

void swap_axes(Program& program) {
  for (int i = 0; i < program.length; ++i) {
    Instruction& in = program.code[i];
    switch (in.op) {
      case OpCode::push_x: in.op = OpCode::push_y; break;
      case OpCode::push_y: in.op = OpCode::push_x; break;
      case OpCode::push_w: in.op = OpCode::push_h; break;
      case OpCode::push_h: in.op = OpCode::push_w; break;
      default: break;
    }
    if (stack_effect(in.op) > 0) {
      in.depends_on_x = in.op == OpCode::push_x;
    } else {
      const Instruction& right = program.code[i - 1];
      in.depends_on_x = right.depends_on_x || program.code[right.subtree_begin - 1].depends_on_x;
    }
  }
}

ProgramValue run_program(const Program& program, const ExpressionVariables& variables) {
  if (program.fault != nullptr) return ProgramValue{0, program.fault};
  int32_t stack[kMaxProgramDepth];
  int32_t* top = stack;  // one past the top entry
  const Instruction* const end = program.code.data() + program.length;
  for (const Instruction* in = program.code.data(); in != end; ++in) {
    // One dispatch per instruction: the pushes and the binary operators share a switch.
    switch (in->op) {
      case OpCode::push_const: *top++ = in->value; break;
      case OpCode::push_x: *top++ = variables.x; break;
      case OpCode::push_y: *top++ = variables.y; break;
      case OpCode::push_w: *top++ = variables.w; break;
      case OpCode::push_h: *top++ = variables.h; break;
#define RULEPAINT_REDUCE(name, code, character, value) \
  case OpCode::name: top = reduce_top(top, meaning::name::apply); break;
      RULEPAINT_BINARY_OPERATORS(RULEPAINT_REDUCE)
#undef RULEPAINT_REDUCE
    }
  }
  return ProgramValue{stack[0], nullptr};
}

int disassemble(const Program& program, char* buffer, std::size_t size) {
  if (program.fault != nullptr) {
    const int message_length = static_cast<int>(std::strcspn(program.fault, "\n"));
    return std::snprintf(buffer, size, "fault: %.*s", message_length, program.fault);
  }
  int needed = 0;
  for (int i = 0; i < program.length; ++i) {
    const Instruction& in = program.code[i];
    const std::size_t used = static_cast<std::size_t>(needed) < size ? needed : size;
    const char* separator = i == 0 ? "" : " ";
    const int written =
        in.op == OpCode::push_const
            ? std::snprintf(buffer + used, size - used, "%s%s %d", separator,
                            instruction_name(in.op), static_cast<int>(in.value))
            : std::snprintf(buffer + used, size - used, "%s%s", separator,
                            instruction_name(in.op));
    needed += written;
  }
  if (program.length == 0 && size > 0) buffer[0] = '\0';
  return needed;
}

}  // namespace rulepaint
