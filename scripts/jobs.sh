# Sourced by build.sh and test.sh: how many compile jobs fit this machine now.
#
# One compile job of the heaviest files takes up to 1.3 GB; a build never starts more jobs than
# there are cores, nor more than the memory available now holds at that size (at least one).
# KQ_JOBS overrides the choice.

# The memory this process may still take, in kB: the memory available on the machine, or less
# where the control group it runs in (a container, a CI runner) is held to a limit: what that
# limit leaves above the group's use, at the process's own group or any group above it.
# Prints nothing when the machine's memory cannot be read.
#   kq_available_kb [MEMINFO [PROC_CGROUP [CGROUP_MOUNT]]]
# (default /proc/meminfo, /proc/self/cgroup and /sys/fs/cgroup; the arguments serve the tests).
kq_available_kb() {
  local meminfo=${1:-/proc/meminfo} self=${2:-/proc/self/cgroup} mount=${3:-/sys/fs/cgroup}
  local available_kb line hierarchy controllers path base limit_file usage_file limit usage left_kb
  available_kb=$(awk '/^MemAvailable:/ { print $2 }' "$meminfo" 2>/dev/null || true)
  [ -n "$available_kb" ] || return 0
  [ -r "$self" ] || { echo "$available_kb"; return 0; }
  while IFS= read -r line; do
    hierarchy=${line%%:*}
    line=${line#*:}
    controllers=${line%%:*}
    path=${line#*:}
    if [ "$hierarchy" = 0 ] && [ -z "$controllers" ]; then
      # The unified hierarchy: memory.max ("max" when there is none) and memory.current.
      base=$mount limit_file=memory.max usage_file=memory.current
    else
      case ",$controllers," in
        *,memory,*) ;;
        *) continue ;;
      esac
      base=$mount/memory limit_file=memory.limit_in_bytes usage_file=memory.usage_in_bytes
    fi
    # From the group up to the mount: inside a container the mount often holds only the
    # container's own group, which the file names by a longer path.
    while :; do
      limit=$(cat "$base$path/$limit_file" 2>/dev/null || true)
      usage=$(cat "$base$path/$usage_file" 2>/dev/null || true)
      case "$limit" in
        '' | max | *[!0-9]*) ;;
        *)
          case "$usage" in '' | *[!0-9]*) usage=0 ;; esac
          if [ "$usage" -ge "$limit" ]; then left_kb=0; else left_kb=$(((limit - usage) / 1024)); fi
          [ "$left_kb" -ge "$available_kb" ] || available_kb=$left_kb
          ;;
      esac
      if [ -z "$path" ] || [ "$path" = / ]; then break; fi
      path=${path%/*}
    done
  done <"$self"
  echo "$available_kb"
}

kq_compile_jobs() {
  if [ -n "${KQ_JOBS:-}" ]; then
    echo "$KQ_JOBS"
    return
  fi
  local cores available_kb by_memory
  cores=$(nproc)
  available_kb=$(kq_available_kb /proc/meminfo /proc/self/cgroup /sys/fs/cgroup)
  if [ -z "$available_kb" ]; then
    echo "$cores"
    return
  fi
  by_memory=$((available_kb / 1300000))
  [ "$by_memory" -ge 1 ] || by_memory=1
  if [ "$by_memory" -lt "$cores" ]; then echo "$by_memory"; else echo "$cores"; fi
}
