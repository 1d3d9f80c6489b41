/*
 * Defines the one shared set of current variable values for expressions.
 */
#include "rulepaint.h"

namespace rulepaint {

ExpressionVariables expression_variables;

}  // namespace rulepaint
