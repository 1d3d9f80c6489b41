#!/bin/sh
# The checker reads the run's record and nothing else: no code under src/check
# compiles a text, paints, or starts a look (running the record's programs at
# chosen pixels is reading). Usage: reads_only.sh SOURCE_DIR
found=$(grep -nE '\b(compile_expression|compile_rules|generate_pixels|gather_facts|paint_rows|paint_in_order|look_at_run|run_job|evaluate_expression|LookFiles|RealFiles)\b' \
  "$1"/src/check/*.h "$1"/src/check/*.cpp)
if [ -n "$found" ]; then
  echo "src/check must only read the record; move this beside run control:"
  echo "$found"
  exit 1
fi
