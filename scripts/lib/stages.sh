# The test command's stages: each is timed, and when the run ends, however
# it ends, a table says where its time went. Sourced by scripts/test.sh.

stage_times=()
stage_run_start=$SECONDS

# stage NAME COMMAND...: runs the command as a stage of its own.
stage() {
  local name=$1 start=$SECONDS
  shift
  echo "=== $name"
  "$@"
  stage_times+=("$(printf '%6d s  %s' $((SECONDS - start)) "$name")")
  echo "=== $name: $((SECONDS - start)) s"
}

# What the run started in the background, each in a session of its own
# (setsid), ended with it however it ends.
background_pids=()

stage_report() {
  local status=$? pid
  for pid in "${background_pids[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
  done
  echo
  echo "Where the time went ($(nproc) processors):"
  local line
  for line in "${stage_times[@]}"; do echo "$line"; done
  printf '%6d s  in all%s\n' $((SECONDS - stage_run_start)) \
    "$([ "$status" -eq 0 ] || echo ", stopped by a failure")"
}
trap stage_report EXIT

# build DIR CMAKE_OPTIONS...: configures and builds a tree with every processor.
build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j"$(nproc)"
}

# side_by_side COMMAND...: runs each command (a string, as bash reads it,
# the caller's functions included) at once, then prints each one's output
# in turn; fails where any failed.
side_by_side() {
  local scratch pids=() i=0 status=0 command
  scratch=$(mktemp -d)
  for command in "$@"; do
    (eval "$command") >"$scratch/$i.log" 2>&1 &
    pids+=($!)
    i=$((i + 1))
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
    cat "$scratch/$i.log"
  done
  rm -rf "$scratch"
  return "$status"
}

# slowest_cases JUNIT_FILE COUNT: CTest's slowest cases in a run, from its
# JUnit report.
slowest_cases() {
  [ -f "$1" ] || return 0
  /usr/bin/python3 - "$1" "$2" <<'EOF'
import sys
import xml.etree.ElementTree as ET

cases = [(float(c.get("time", 0)), c.get("name"), "failed" if c.find("failure") is not None else "")
         for c in ET.parse(sys.argv[1]).getroot().iter("testcase")]
cases.sort(reverse=True)
print(f"The {sys.argv[2]} slowest of {len(cases)} CTest cases:")
for seconds, name, failed in cases[:int(sys.argv[2])]:
    print(f"{seconds:8.1f} s  {name}" + (f" ({failed})" if failed else ""))
EOF
}

# merge_compile_commands DIR TREE...: DIR/compile_commands.json with each
# source file once, from the first tree that compiles it.
merge_compile_commands() {
  mkdir -p "$1"
  /usr/bin/python3 - "$@" <<'EOF'
import json
import sys
from pathlib import Path

merged = {}
for tree in sys.argv[2:]:
    for entry in json.loads(Path(tree, "compile_commands.json").read_text()):
        merged.setdefault(entry["file"], entry)
Path(sys.argv[1], "compile_commands.json").write_text(json.dumps(list(merged.values()), indent=1))
print(f"{len(merged)} files for clang-tidy, from {', '.join(sys.argv[2:])}")
EOF
}
