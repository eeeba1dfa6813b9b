#!/usr/bin/env bash
# Measures d88cut on generated images: wall time beside cat, system calls, instructions
# and peak memory. It prints what it saw and asserts nothing: shared machines are noisy.
set -euo pipefail

build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
rounds=${ROUNDS:-15}
scratch=$(mktemp -d)
# The XFS measurement's mount, if it is still there, goes before the files.
trap 'umount "$scratch/xfs" 2>/dev/null || true; rm -rf "$scratch"' EXIT

"$build/d88sample" "$scratch/one.d88" 1
"$build/d88sample" "$scratch/sixtyfour.d88" 64
# 64 equal disk A's of 80 tracks (22.3 MB), all four files of each changed by the puts.
"$build/d88sample" --tracks 80 "$scratch/equal.d88" 64
# 64 disk A's whose four files all differ from disk to disk: cut in a fresh folder, each later
# file replaces the one before, as a user's cut of a collection does.
"$build/d88sample" --tracks 80 --differ=all "$scratch/differ.d88" 64
# Every track of its 64 disks leads into one chain of 62,900 records: the work a hostile
# layout can make, beside the normal 64-disk image.
python3 "$here/../tests/hostile_image.py" "$scratch/hostile.d88"
# And one whose tracks all lead to 64 records of 65,535 bytes each: a budget of records alone
# does not see it.
python3 "$here/../tests/hostile_image.py" --wide "$scratch/wide.d88"
mkdir "$scratch/out"
cd "$scratch/out"
# The files d88put puts back: those of the sample disk A.
"$build/d88cut" "$scratch/one.d88" >/dev/null

# Appends the wall time of one run, in microseconds, to the named sample file. The clock is
# bash's own, so no extra process is timed with the command.
sample() {
  local file=$1 start end
  shift
  start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1 || true  # a refusal is timed like a success
  end=${EPOCHREALTIME/./}
  echo $((end - start)) >>"$scratch/$file"
}

# Interleaved, so that a slow moment of the machine hits every command alike. The disks that
# differ are cut into a folder made afresh, untimed, before each run.
for ((round = 0; round < rounds; round++)); do
  for image in one sixtyfour; do
    sample "$image.d88cut" "$build/d88cut" "$scratch/$image.d88"
    sample "$image.cat" cat "$scratch/$image.d88"
  done
  rm -rf "$scratch/fresh" && mkdir "$scratch/fresh"
  sample "differ.d88cut" "$build/d88cut" -C "$scratch/fresh" "$scratch/differ.d88"
  sample "differ.cat" cat "$scratch/differ.d88"
done
# The floor of a copy that survives a crash: cp, then the copy flushed to the disk.
copy_and_sync() { cp "$1" "$2" && sync "$2"; }
# d88put and cp write 44 MB each; their own rounds keep that I/O away from the reads above.
# The 64-disk outputs exist after the first round; the 32-disk ones are removed (untimed)
# before each, so that every run makes a new file.
# All four files changed, each by a byte: every disk A of the image gets 244 sectors new.
change_files() {
  local name
  for name in OP MAIN SUB ED; do printf '\x4e' | dd of="$1/$name" bs=1 seek=16 conv=notrunc status=none; done
}
change_files .
for ((round = 0; round < rounds; round++)); do
  sample "put.d88put" "$build/d88put" -o "$scratch/put.d88" "$scratch/equal.d88"
  # Untimed: the image a put replaces, on the disk before the put starts, so that the put is
  # not charged with the writing back of this copy.
  cp "$scratch/equal.d88" "$scratch/inplace.d88" && sync "$scratch/inplace.d88"
  sample "inplace.d88put" "$build/d88put" "$scratch/inplace.d88"
  sample "put.cp" cp "$scratch/equal.d88" "$scratch/copy.d88"
  sample "put.cpsync" copy_and_sync "$scratch/equal.d88" "$scratch/synced.d88"
  rm -f "$scratch/new-put.d88" "$scratch/new-synced.d88"
  sample "new.d88put" "$build/d88put" -o "$scratch/new-put.d88" "$scratch/equal.d88"
  sample "new.cpsync" copy_and_sync "$scratch/equal.d88" "$scratch/new-synced.d88"
done

# Each program on the hostile image and on the normal 64-disk image, in the same rounds.
hostile_commands=("d88cut" "d88info" "d88info --json --map" "d88info --json --tracks" "d88info --hash"
  "d88info --json --map --hash --tracks" "d88put -n")
hostile_images=(hostile wide)
for ((round = 0; round < rounds; round++)); do
  for index in "${!hostile_commands[@]}"; do
    read -r -a command <<<"${hostile_commands[$index]}"
    command[0]="$build/${command[0]}"
    for image in sixtyfour "${hostile_images[@]}"; do
      if [[ "${hostile_commands[$index]}" == d88put* ]]; then
        sample "hostile$index.$image" "${command[@]}" "$scratch/$image.d88" MAIN
      else
        sample "hostile$index.$image" "${command[@]}" "$scratch/$image.d88"
      fi
    done
  done
done

median() { sort -n "$1" | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
minimum() { sort -n "$1" | head -n 1; }
ms() { awk -v us="$1" 'BEGIN {printf "%.2f", us / 1e3}'; }

echo "Wall time over $rounds interleaved rounds (ms):"
printf '%-22s %14s %10s %14s %10s %16s\n' image "d88cut median" min "cat median" min "median ratio"
for image in one sixtyfour differ; do
  cut_median=$(median "$scratch/$image.d88cut")
  cat_median=$(median "$scratch/$image.cat")
  ratio=$(awk -v a="$cut_median" -v b="$cat_median" 'BEGIN {printf "%.1f", a / b}')
  printf '%-22s %14s %10s %14s %10s %16s\n' "$image.d88 ($(stat -c %s "$scratch/$image.d88") B)" \
    "$(ms "$cut_median")" "$(ms "$(minimum "$scratch/$image.d88cut")")" \
    "$(ms "$cat_median")" "$(ms "$(minimum "$scratch/$image.cat")")" "$ratio"
done
# A collection: 1,000 one-disk images (hard links of one file, so the disk is spared 700 MB),
# all given to one d88info, beside one cat of the same files.
mkdir "$scratch/collection"
for ((i = 0; i < 1000; i++)); do ln "$scratch/one.d88" "$scratch/collection/disk$i.d88"; done
for ((round = 0; round < rounds; round++)); do
  sample "collection.d88info" "$build/d88info" "$scratch"/collection/*.d88
  sample "collection.cat" cat "$scratch"/collection/*.d88
done
info_median=$(median "$scratch/collection.d88info")
cat_median=$(median "$scratch/collection.cat")
printf '%-22s %14s %10s %14s %10s %16s\n' "d88info, 1000 images" "$(ms "$info_median")" "$(ms "$(minimum "$scratch/collection.d88info")")" \
  "$(ms "$cat_median")" "$(ms "$(minimum "$scratch/collection.cat")")" "$(awk -v a="$info_median" -v b="$cat_median" 'BEGIN {printf "%.2f", a / b}')"

put_median=$(median "$scratch/put.d88put")
cp_median=$(median "$scratch/put.cp")
printf '%-22s %14s %10s %14s %10s %16s\n' "d88put -o, equal" "$(ms "$put_median")" "$(ms "$(minimum "$scratch/put.d88put")")" \
  "$(ms "$cp_median")" "$(ms "$(minimum "$scratch/put.cp")")" "$(awk -v a="$put_median" -v b="$cp_median" 'BEGIN {printf "%.1f", a / b}')"
sync_median=$(median "$scratch/put.cpsync")
printf '%-22s %14s %10s %14s %10s %16s\n' "d88put -o, equal" "$(ms "$put_median")" "$(ms "$(minimum "$scratch/put.d88put")")" \
  "$(ms "$sync_median")" "$(ms "$(minimum "$scratch/put.cpsync")")" "$(awk -v a="$put_median" -v b="$sync_median" 'BEGIN {printf "%.2f", a / b}')"
inplace_median=$(median "$scratch/inplace.d88put")
printf '%-22s %14s %10s %14s %10s %16s\n' "d88put in place, equal" "$(ms "$inplace_median")" "$(ms "$(minimum "$scratch/inplace.d88put")")" \
  "$(ms "$sync_median")" "$(ms "$(minimum "$scratch/put.cpsync")")" "$(awk -v a="$inplace_median" -v b="$sync_median" 'BEGIN {printf "%.2f", a / b}')"
new_put_median=$(median "$scratch/new.d88put")
new_sync_median=$(median "$scratch/new.cpsync")
printf '%-22s %14s %10s %14s %10s %16s\n' "d88put -o NEW, equal" "$(ms "$new_put_median")" "$(ms "$(minimum "$scratch/new.d88put")")" \
  "$(ms "$new_sync_median")" "$(ms "$(minimum "$scratch/new.cpsync")")" \
  "$(awk -v a="$new_put_median" -v b="$new_sync_median" 'BEGIN {printf "%.2f", a / b}')"
echo "(the d88put rows compare with cp IMAGE COPY, then with cp IMAGE COPY && sync COPY, the floor of a"
echo " crash-safe copy (target: at most 1.15 times it); d88put copies, puts 256 files, all four of each"
echo " disk changed, reads them back, fsyncs the file and its directory, into 64 equal disks of 80"
echo " tracks ($(stat -c %s "$scratch/equal.d88") B); the last row's output and COPY are new each run)"
echo
echo "Hostile layouts beside the normal 64-disk image, medians (ms): hostile.d88 ($(stat -c %s "$scratch/hostile.d88") B),"
echo "a chain of 62,900 records; wide.d88 ($(stat -c %s "$scratch/wide.d88") B), 64 records of 65,535 bytes (target: ratio <= 5)"
printf '%-38s %14s %12s %8s %12s %8s\n' command "sixtyfour.d88" "hostile.d88" ratio "wide.d88" ratio
for index in "${!hostile_commands[@]}"; do
  normal=$(median "$scratch/hostile$index.sixtyfour")
  row=$(printf '%-38s %14s' "${hostile_commands[$index]}" "$(ms "$normal")")
  for image in "${hostile_images[@]}"; do
    hostile=$(median "$scratch/hostile$index.$image")
    row+=$(printf ' %12s %8s' "$(ms "$hostile")" "$(awk -v a="$hostile" -v b="$normal" 'BEGIN {printf "%.2f", a / b}')")
  done
  echo "$row"
done
echo

# On a file system that shares blocks (XFS, loop-mounted when this runs as root with
# mkfs.xfs): d88put -o, whose output starts as a clone of the image, beside a real copy.
xfs_bench() {
  local mount=$scratch/xfs round
  mkdir "$mount"
  truncate -s 1G "$scratch/xfs.img"
  PATH=/usr/sbin:/sbin:$PATH mkfs.xfs -q "$scratch/xfs.img" || { echo "XFS: mkfs.xfs failed"; return; }
  mount -o loop "$scratch/xfs.img" "$mount" || { echo "XFS: the loop mount was refused"; return; }
  cp "$scratch/equal.d88" "$mount/image.d88"
  (cd "$mount" && "$build/d88cut" -d 0 image.d88 >/dev/null)
  change_files "$mount"
  # Each command over its own output of the round before, as a repeated put goes; then each
  # into a new file, the old one removed untimed before it and the file system frozen and
  # thawed, which writes back its log and metadata: no command is charged with the freeing of
  # the blocks another one left, which XFS otherwise goes on with in the background.
  afresh() {
    rm -f "$mount/$1"
    PATH=/usr/sbin:/sbin:$PATH fsfreeze --freeze "$mount" || { sync -f "$mount"; return; }
    PATH=/usr/sbin:/sbin:$PATH fsfreeze --unfreeze "$mount"
  }
  for ((round = 0; round < rounds; round++)); do
    sample "xfs.d88put" "$build/d88put" -C "$mount" -o "$mount/out.d88" "$mount/image.d88"
    sample "xfs.main.d88put" "$build/d88put" -o "$mount/main.d88" "$mount/image.d88" "$mount/MAIN"
    sample "xfs.cp" sh -c "cp --reflink=never '$mount/image.d88' '$mount/copy.d88' && sync '$mount/copy.d88'"
    afresh new-out.d88
    sample "xfs.new.d88put" "$build/d88put" -C "$mount" -o "$mount/new-out.d88" "$mount/image.d88"
    afresh new-main.d88
    sample "xfs.new.main.d88put" "$build/d88put" -o "$mount/new-main.d88" "$mount/image.d88" "$mount/MAIN"
    afresh new-copy.d88
    sample "xfs.new.cp" sh -c "cp --reflink=never '$mount/image.d88' '$mount/new-copy.d88' && sync '$mount/new-copy.d88'"
  done
  local kind put main copy
  for kind in "" new.; do
    put=$(median "$scratch/xfs.${kind}d88put")
    main=$(median "$scratch/xfs.${kind}main.d88put")
    copy=$(median "$scratch/xfs.${kind}cp")
    if [ -z "$kind" ]; then
      echo "XFS (loop-mounted), equal.d88, each over its output of the round before:"
    else
      echo "XFS, the same, each into a new file:"
    fi
    echo "  cp --reflink=never + sync $(ms "$copy") ms beside d88put -o of"
    echo "  all four files changed $(ms "$put") ms: ratio $(awk -v a="$put" -v b="$copy" 'BEGIN {printf "%.2f", a / b}') (target <= 0.75)"
    echo "  MAIN alone $(ms "$main") ms: ratio $(awk -v a="$main" -v b="$copy" 'BEGIN {printf "%.2f", a / b}') (target <= 0.25)"
  done
  umount "$mount"
}
if [ "$(id -u)" = 0 ] && PATH=/usr/sbin:/sbin:$PATH command -v mkfs.xfs >/dev/null 2>&1; then
  xfs_bench
else
  echo "XFS: not measured (it needs root, to loop-mount, and mkfs.xfs from Debian's xfsprogs)"
fi
echo

# The Python module, when it is built: the same image opened and cut from one interpreter.
if [ -d "$build/python/d88cut" ]; then
  PYTHONPATH="$build/python" ROUNDS=$rounds /usr/bin/python3 "$here/python_cut.py" "$build" "$scratch/sixtyfour.d88"
  PYTHONPATH="$build/python" ROUNDS=$rounds /usr/bin/python3 "$here/python_cut.py" --facts "$build" \
    "$scratch/sixtyfour.d88" "$scratch/wide.d88"
else
  echo "Python: the module is not built (apt-get install python3-pybind11 python3-dev)"
fi
echo

# d88cut in a folder of its own, made afresh, as a user starts it.
cut_afresh() {
  rm -rf "$scratch/fresh" && mkdir "$scratch/fresh"
  (cd "$scratch/fresh" && "$@")
}
per_disk() { awk -v n="$1" 'BEGIN {printf "%.1f", n / 64}'; }
if command -v strace >/dev/null 2>&1; then
  strace -c -f -o "$scratch/strace.txt" "$build/d88cut" "$scratch/sixtyfour.d88" >/dev/null
  calls=$(awk '$NF == "total" {print $4}' "$scratch/strace.txt")
  echo "System calls, sixtyfour.d88: $calls in all, $((calls / 64)) per disk"
  cut_afresh strace -c -f -o "$scratch/strace.txt" "$build/d88cut" "$scratch/differ.d88" >/dev/null 2>&1
  calls=$(awk '$NF == "total" {print $4}' "$scratch/strace.txt")
  echo "System calls, differ.d88 in a fresh folder: $calls in all, $(per_disk "$calls") per disk (target <= 44)"
  # What a put reads: of the image (each byte once while it plans) and of its new output.
  (cd "$scratch/out" && strace -e trace=pread64 -e signal=none -o "$scratch/reads.txt" \
    "$build/d88put" -o "$scratch/put.d88" "$scratch/sixtyfour.d88" >/dev/null)
  awk -v size="$(stat -c %s "$scratch/sixtyfour.d88")" '/^pread64/ && match($0, / = [0-9]+$/) { reads++; bytes += substr($0, RSTART + 3) }
    END { printf "d88put -o, sixtyfour.d88: %d preads, %d bytes (%.2f times the image; at most %d preads allowed)\n",
          reads, bytes, bytes / size, size / 65536 + 64 * 16 }' "$scratch/reads.txt"
else
  echo "System calls: strace is not installed"
fi

if command -v valgrind >/dev/null 2>&1; then
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/d88cut" "$scratch/sixtyfour.d88" 2>&1 >/dev/null |
    awk '/Collected :/ {print $NF}')
  echo "Instructions, sixtyfour.d88 (callgrind): $instructions in all, $((instructions / 64)) per disk"
  instructions=$(cut_afresh valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/d88cut" "$scratch/differ.d88" 2>&1 >/dev/null |
    awk '/Collected :/ {print $NF}')
  echo "Instructions, differ.d88 in a fresh folder (callgrind): $instructions in all, $((instructions / 64)) per disk (target <= 230,000)"
else
  echo "Instructions: valgrind is not installed"
fi

# Peak RSS counts the shared library pages a run happens to map, which varies from run to run:
# measure the program and the empty program in 9 pairs and keep the pair of median difference.
median_rss_pair() {
  local i program empty
  for ((i = 0; i < 9; i++)); do
    program=$("$build/peak_rss" "$@")
    empty=$("$build/peak_rss" "$build/empty_program")
    echo "$((program - empty)) $program $empty"
  done | sort -n | sed -n 5p
}
read -r cut_diff cut_rss empty_rss < <(median_rss_pair "$build/d88cut" "$scratch/sixtyfour.d88")
echo "Peak resident memory, sixtyfour.d88 (median of 9 pairs): d88cut $cut_rss KiB, an empty C++ program $empty_rss KiB, difference $cut_diff KiB"
read -r put_diff put_rss empty_rss < <(median_rss_pair "$build/d88put" -o "$scratch/put.d88" "$scratch/sixtyfour.d88")
echo "Peak resident memory, sixtyfour.d88 (median of 9 pairs): d88put $put_rss KiB, an empty C++ program $empty_rss KiB, difference $put_diff KiB"
echo "Shared libraries of d88cut: $(ldd "$build/d88cut" | awk '$1 !~ /vdso/ {print $1}' | xargs)"
echo "Machine: $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"
