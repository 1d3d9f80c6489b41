// The run: the files named by config.txt, the order of the stages, how it ends.
#pragma once

namespace rulepaint {

// Runs the whole job in the current directory. Returns the exit status of a
// run that completes; every failure ends through end_run.
int run_rulepaint();

}  // namespace rulepaint
