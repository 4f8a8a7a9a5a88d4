#!/usr/bin/env bash
# Runs every fuzz target for the given number of seconds, starting from its checked-in corpus.
# New interesting inputs go to a working corpus under the build folder, crash inputs to
# artifacts/<target>/; the checked-in corpus only changes by hand (a fault found is mended, and
# its small input copied into tests/fuzz/corpus/<target>/ as a regression case).
# A target may be named with a sub-folder of its corpus, TARGET/FOLDER (e.g. whole_run/snp_data):
# it then starts from that folder's seeds only, so that the time goes to one family of runs.
# Usage: tests/fuzz/run_fuzzers.sh FUZZ_BIN_DIR [SECONDS] [TARGET[/FOLDER] ...]
set -euo pipefail
bin_dir=$(cd "$1" && pwd)
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
corpus_root=$(cd "$(dirname "$0")/corpus" && pwd)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in "$bin_dir"/fuzz_*; do targets+=("$(basename "$exe" | sed 's/^fuzz_//')"); done
fi
status=0
for t in "${targets[@]}"; do
  work="$bin_dir/work/$t"
  artifacts="$bin_dir/artifacts/$t"
  log="$bin_dir/${t//\//_}.log"
  # A whole run of an analysis may take many seconds in the instrumented build (a scan with every
  # SNP focal: 11 s against 0.05 s in the Release build) without hanging.
  unit_timeout=10
  [ "${t%%/*}" = whole_run ] && unit_timeout=120
  mkdir -p "$work" "$artifacts"
  echo "== $t: ${seconds} s"
  if ! "$bin_dir/fuzz_${t%%/*}" -max_total_time="$seconds" -timeout="$unit_timeout" -rss_limit_mb=2048 -max_len=65536 \
      -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$corpus_root/$t" \
      2> "$log"; then
    echo "   FAILED: see $log and $artifacts"
    status=1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov: ' "$log" | tail -3 || true
done
exit $status
