#!/bin/bash
# scripts/fuzz-coverage.sh [NAME...]: the line coverage of what each fuzzer aims at. Builds the fuzzers with
# coverage counters (and without sanitizers) into build/fuzz-coverage, runs each once over its seeds and over the
# corpus that ./check --fuzz left in build/fuzz/corpus/NAME, and prints per fuzzer the inputs it ran and the lines
# of its aimed files that they reached. Without names, every fuzzer.
set -euo pipefail
source "$(dirname "$0")/setup.sh"
install_missing_packages

dir="$root/build/fuzz-coverage"
llvm_bin=/usr/lib/llvm-16/bin

# The files that each fuzzer aims at, as patterns of paths below the root.
declare -A aims=(
  [run_length_fuzzer]='src/display/codecs/run_length.*\.cc|src/display/codecs/two_dimensional_decoder\.cc'
  [lz_fuzzer]='src/display/codecs/lz_.*\.cc'
  [capability_fuzzer]='src/protocol/capabilities/capability_.*\.cc'
  [surface_message_fuzzer]='src/shared_surfaces/messages/.*\.cc'
  [session_fuzzer]='src/protocol/.*\.cc'
  [lossy_fuzzer]='src/protocol/loss_tolerant/loss_tolerant_.*\.cc'
  [video_fuzzer]='src/display/video/(display_video|decode_contexts|core_avc_decoder)\.cc|src/protocol/commands/(video_blit_worker|loss_tolerant_commands)\.cc|src/protocol/images/uncached_bitmap\.cc|src/protocol/loss_tolerant/video_context_commands\.cc'
  [set_information_fuzzer]='src/drivers/vd/vdqx/vdqx30n/(driver_set_information|driver_info)\.cc'
)

# Counters without sanitizers: the shared libraries would otherwise need the sanitizers' runtime to link.
if [[ ! -f "$dir/build.ninja" ]]; then
  flags="-O1 -g -fprofile-instr-generate -fcoverage-mapping"
  cmake --preset fuzz -S "$root" -B "$dir" -DVDQX_SANITIZE= -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate -DCMAKE_SHARED_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
fi
cmake --build "$dir" --target vdqx_fuzzers

names=("$@")
((${#names[@]})) || mapfile -t names <"$dir/fuzzers.txt"
objects=()
for library in "$dir"/*.so "$dir"/lib/*.so; do [[ -f "$library" ]] && objects+=(-object "$library"); done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
printf '%-24s %8s %8s %8s\n' fuzzer inputs lines covered
for name in "${names[@]}"; do
  [[ -z "$name" ]] && continue
  inputs=()
  for folder in "$root/build/fuzz/corpus/$name" "$root/build/fuzz/seeds/$name" "$dir/seeds/$name"; do
    [[ -d "$folder" ]] && inputs+=("$folder")
  done
  ((${#inputs[@]})) || { echo "$name: no inputs" >&2; continue; }
  count=$(find "${inputs[@]}" -type f | wc -l)
  LLVM_PROFILE_FILE="$scratch/$name-%p.profraw" "$dir/bin/$name" -runs=0 "${inputs[@]}" >"$scratch/$name.log" 2>&1 ||
    { tail -n 20 "$scratch/$name.log" >&2; exit 1; }
  "$llvm_bin/llvm-profdata" merge -sparse "$scratch/$name"-*.profraw -o "$scratch/$name.profdata"
  "$llvm_bin/llvm-cov" export -summary-only "$dir/bin/$name" "${objects[@]}" \
    -instr-profile="$scratch/$name.profdata" >"$scratch/$name.json"
  python3 - "$scratch/$name.json" "$root/" "${aims[$name]}" "$name" "$count" <<'SUMMARY'
import json, re, sys
export, root, aims, name, count = sys.argv[1:]
files = {}
for entry in json.load(open(export))["data"][0]["files"]:
    path = entry["filename"].removeprefix(root)
    if re.fullmatch(aims, path):
        files[path] = entry["summary"]["lines"]
lines = sum(f["count"] for f in files.values())
covered = sum(f["covered"] for f in files.values())
print(f"{name:<24} {count:>8} {lines:>8} {100 * covered / max(lines, 1):>7.1f}%")
for path, f in sorted(files.items()):
    print(f"    {path:<64} {f['count']:>6} {f['percent']:>6.1f}%")
SUMMARY
done
