// rulepaint: paints a bitmap from the rules in ./config.txt. Takes no arguments.
#include "run_control.h"

int main() { return rulepaint::run_rulepaint(); }
