# Sourced by build.sh and test.sh: how many compile jobs fit this machine now.
#
# One compile job of the heaviest files takes up to 1.3 GB; a build never starts more jobs than
# there are cores, nor more than the memory available now holds at that size (at least one).
# KQ_JOBS overrides the choice.
kq_compile_jobs() {
  if [ -n "${KQ_JOBS:-}" ]; then
    echo "$KQ_JOBS"
    return
  fi
  local cores available_kb by_memory
  cores=$(nproc)
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null || true)
  if [ -z "$available_kb" ]; then
    echo "$cores"
    return
  fi
  by_memory=$((available_kb / 1300000))
  [ "$by_memory" -ge 1 ] || by_memory=1
  if [ "$by_memory" -lt "$cores" ]; then echo "$by_memory"; else echo "$cores"; fi
}
