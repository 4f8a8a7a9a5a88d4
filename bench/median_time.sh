# Sourced by the scripts that time parlix against its peers.
# median_time COMMAND...: runs the command once as a warm-up, then three times, and prints the
# median wall time in seconds.
median_time() {
  "$@" >/dev/null 2>&1
  local times=()
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v s="$start" -v e="$end" 'BEGIN { print e - s }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 2p
}
