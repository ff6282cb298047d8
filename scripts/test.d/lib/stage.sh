# What the stages that run programs do the same way, sourced by each of them
# (this folder holds no stage: scripts/test runs only the executable files of
# scripts/test.d). A stage sets `stage_name` first: every line it ends on
# begins with it, as "NAME: N passed, M failed".

# Says why the stage cannot run, and ends it as one failure.
stage_fail() {
  echo "$stage_name: $1" >&2
  echo "$stage_name: 0 passed, 1 failed"
  exit 1
}

# A scratch folder in `scratch`, removed when the stage ends, holding the home
# and XDG folders, so that no test reads or writes the user's own; GSettings
# and the accessibility bus stay out of the programs.
stage_scratch() {
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home"
  export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache" XDG_CONFIG_HOME="$scratch/config"
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
}

# Prints "PASSED FAILED" from the TAP log of `node --test`; a run that ended
# with STATUS other than 0 and no failing test counts as one failure.
stage_tap_counts() {
  local log=$1 status=$2 passed failed
  passed=$(grep -Eo '^# pass [0-9]+' "$log" | grep -Eo '[0-9]+' | tail -1)
  failed=$(grep -Eo '^# fail [0-9]+' "$log" | grep -Eo '[0-9]+' | tail -1)
  passed=${passed:-0}
  failed=${failed:-0}
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
  echo "$passed $failed"
}
