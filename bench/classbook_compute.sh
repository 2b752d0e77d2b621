#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/classbook_compute.sh BENCH_BIN TALLYFEN OUT_DIR RUNS: the class book's compute against a
# spreadsheet program's recalculation (ssconvert --recalc, Debian gnumeric) on the same 10,000
# and 100,000 students, made here, the two taking turns; compute alone on a class of 40;
# compute's parts at 100,000 (the results on one thread and on several, by wall time and by each
# thread's processor time, which the machine's other work does not lengthen; the writing's
# processor time beside its wall time); and the refusal of two zip bombs. Prints medians of
# wall time and peak RSS. With BENCH_SUMMARY set, adds each goal's row to that file (see scripts/bench);
# BENCH_PROFILE=1 also profiles compute of 100,000 students with perf, where the machine has it.
set -euo pipefail
bin=$1 tallyfen=$2 out=$3 runs=$4
summary=${BENCH_SUMMARY:-/dev/null}
data=$out/classbook
mkdir -p "$data"
for n in 40 10000 100000; do
    [ -s "$data/formulas-$n.xlsx" ] || "$bin/classbook_data" "$n" "$data/values-$n.xlsx" "$data/formulas-$n.xlsx"
done

# One run: "ms kib" of the command, from process start to its exit.
measure() {
    local start end kib
    start=$(date +%s%N)
    # shellcheck disable=SC2046 # the paths hold no blanks: they are ours
    kib=$(/usr/bin/time -f '%M' $($1 "$2") 2>&1 >/dev/null | tail -1)
    end=$(date +%s%N)
    echo "$(((end - start) / 1000)) $kib" | awk '{ printf "%.2f %d\n", $1 / 1000, $2 }'
}
median() {
    sort -g | awk '{ v[NR] = $1 } END {
        print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# goal WHAT FIGURE-TEXT VALUE OP LIMIT GOAL-TEXT, as in scripts/bench.
goal() {
    local verdict
    verdict=$(awk -v v="$3" -v op="$4" -v l="$5" 'BEGIN {
        if (v == "" || v == "nan") { print "not measured"; exit }
        ok = (op == "<=") ? (v + 0 <= l + 0) : (v + 0 >= l + 0)
        print ok ? "met" : "not met" }')
    printf '%s\t%s\t%s\t%s\n' "$1" "$2" "$6" "$verdict" >>"$summary"
}

# The two commands, as argument lists for measure.
compute() { echo "$tallyfen compute $data/values-$1.xlsx -o $data/out-$1.xlsx --sheet weighted"; }
recalc() { echo "ssconvert --recalc $data/formulas-$1.xlsx $data/recalc-$1.csv"; }

# 100,000 students take the recalculation seconds a run: at most three runs of them.
big_runs=$((runs < 3 ? runs : 3))
for f in compute-10000 recalc-10000 compute-40 compute-100000 recalc-100000; do : >"$data/$f.txt"; done
for i in $(seq "$runs"); do
    measure compute 10000 >>"$data/compute-10000.txt"
    measure recalc 10000 >>"$data/recalc-10000.txt"
    measure compute 40 >>"$data/compute-40.txt"
    if [ "$i" -le "$big_runs" ]; then
        measure compute 100000 >>"$data/compute-100000.txt"
        measure recalc 100000 >>"$data/recalc-100000.txt"
    fi
done
column() { awk -v k="$1" '{ print $k }' "$data/$2.txt" | median; }
declare -A ms kib
for f in compute-10000 recalc-10000 compute-40 compute-100000 recalc-100000; do
    ms[$f]=$(column 1 "$f")
    kib[$f]=$(column 2 "$f")
done
# The results must agree for the times to mean anything: the last runs' recalculations beside
# compute's own, as CSV.
for n in 10000 100000; do
    "$tallyfen" compute "$data/values-$n.xlsx" -o "$data/out-$n.csv" --sheet weighted
    paste -d, <(cut -d, -f12 "$data/recalc-$n.csv" | tail -n +2) \
        <(sed 's/^\xEF\xBB\xBF//' "$data/out-$n.csv" | cut -d, -f12 | tail -n +2) |
        awk -F, '{ if ($1 + 0 != $2 + 0) bad++ } END { if (bad) { print bad " totals differ"; exit 1 } }'
done
bytes10=$(stat -c %s "$data/out-10000.xlsx")
bytes100=$(stat -c %s "$data/out-100000.xlsx")

echo
echo "Class book: XLSX of weighted students to results, process start to exit; medians of"
echo "$runs interleaved runs ($big_runs at 100,000)."
printf '%-34s %9s %8s %9s %8s\n' run ms x-recalc "RSS/MiB" x-recalc
row() {
    awk -v n="$1" -v m="${ms[$2]}" -v k="${kib[$2]}" -v rm="${ms[$3]}" -v rk="${kib[$3]}" \
        'BEGIN { printf "%-34s %9.1f %8.2f %9.1f %8.2f\n", n, m, m / rm, k / 1024, k / rk }'
}
row "tallyfen compute, 10,000 (xlsx)" compute-10000 recalc-10000
row "ssconvert --recalc, 10,000 (csv)" recalc-10000 recalc-10000
row "tallyfen compute, 100,000 (xlsx)" compute-100000 recalc-100000
row "ssconvert --recalc, 100,000 (csv)" recalc-100000 recalc-100000
awk -v n="tallyfen compute, 40 (xlsx)" -v m="${ms[compute-40]}" -v k="${kib[compute-40]}" \
    'BEGIN { printf "%-34s %9.1f %8s %9.1f %8s\n", n, m, "", k / 1024, "" }'

ratio() { awk -v a="${ms[$1]}" -v b="${ms[$2]}" 'BEGIN { print a / b }'; }
r10=$(ratio compute-10000 recalc-10000)
r100=$(ratio compute-100000 recalc-100000)
goal "compute XLSX → XLSX, 10,000 students, vs ssconvert --recalc" \
    "$(awk -v r="$r10" -v a="${ms[compute-10000]}" -v b="${ms[recalc-10000]}" 'BEGIN { printf "%.2f x (%.0f / %.0f ms)", r, a, b }')" \
    "$r10" "<=" 0.3 "<= 0.3 x"
goal "the same, 100,000 students" \
    "$(awk -v r="$r100" -v a="${ms[compute-100000]}" -v b="${ms[recalc-100000]}" 'BEGIN { printf "%.2f x (%.0f / %.0f ms)", r, a, b }')" \
    "$r100" "<=" 0.3 "<= 0.3 x"
mib100=$(awk -v k="${kib[compute-100000]}" 'BEGIN { print k / 1024 }')
goal "  its peak memory" "$(printf '%.1f MiB' "$mib100")" "$mib100" "<=" 150 "<= 150 MiB"
# Memory growing no faster than the output: from 10,000 to 100,000 students the peak grows by no
# larger a factor than the output file does.
growth=$(awk -v a="${kib[compute-100000]}" -v b="${kib[compute-10000]}" 'BEGIN { print a / b }')
out_growth=$(awk -v a="$bytes100" -v b="$bytes10" 'BEGIN { print a / b }')
goal "  its memory from 10,000 to 100,000 students" \
    "$(awk -v g="$growth" -v o="$out_growth" 'BEGIN { printf "%.2f x (the output %.2f x)", g, o }')" \
    "$(awk -v g="$growth" -v o="$out_growth" 'BEGIN { print g / o }')" "<=" 1 "<= the output's growth"

# Where compute's time goes, in one process at 100,000.
"$bin/compute_parts" 100000 "$data/parts-100000.xlsx" >"$data/parts.txt"
part() { awk -F= -v k="$1" '$1 == k { print $2 }' "$data/parts.txt"; }
echo
echo "compute's parts at 100,000 students:"
sed 's/^/  /' "$data/parts.txt"
goal "compute at 100,000: results on $(part threads) threads at once, each thread's speed" \
    "$(awk -v s="$(part results_scaling)" -v a="$(part results_ns_one_thread)" -v b="$(part results_ns_threads)" -v c="$(part results_cpu_scaling)" 'BEGIN { printf "%.2f of one thread alone (%.2f / %.2f us a student; by each thread'"'"'s processor time %.2f)", s, a / 1000, b / 1000, c }')" \
    "$(part results_scaling)" ">=" 0.7 ">= 0.7 (no shared reference count per cell)"
goal "  its XLSX writing: processor time over wall time" \
    "$(awk -v c="$(part write_cores)" -v w="$(part write_ms)" 'BEGIN { printf "%.2f cores (%.0f ms)", c, w }')" \
    "$(part write_cores)" ">=" 2 ">= 2 cores (writing uses the cores)"

if [ "${BENCH_PROFILE:-0}" = 1 ] && command -v perf >/dev/null 2>&1; then
    prof=$out/../profile
    mkdir -p "$prof"
    # shellcheck disable=SC2046
    perf record -q -g -o "$prof/compute-100000.perf" $(compute 100000) >/dev/null 2>&1 || true
    perf report -q -i "$prof/compute-100000.perf" --no-children --sort dso,sym 2>/dev/null |
        grep -E '^ +[0-9.]+%' | head -25 >"$prof/compute-100000.txt" || true
    echo
    echo "perf, compute of 100,000 students, the largest self times:"
    cat "$prof/compute-100000.txt"
fi

# Zip bombs refused: each part deflated about 500 to 1,000 times, one of 250 MB (under the part's
# limit, so only the ratio refuses it before inflating) and one of 60 MB (a sheet of that size
# is read by several threads as it inflates). Each must end in a refusal.
python3 - "$data" <<'PY'
import sys, zipfile
folder = sys.argv[1]
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
package = "http://schemas.openxmlformats.org/package/2006/relationships"
def bomb(path, block, count):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        z.writestr("_rels/.rels", f'<Relationships xmlns="{package}"><Relationship Id="r1" '
                   f'Type="{rels}/officeDocument" Target="xl/workbook.xml"/></Relationships>')
        z.writestr("xl/workbook.xml", f'<workbook xmlns="{main}" xmlns:r="{rels}"><sheets>'
                   '<sheet name="Sheet1" sheetId="1" r:id="r1"/></sheets></workbook>')
        z.writestr("xl/_rels/workbook.xml.rels", f'<Relationships xmlns="{package}">'
                   f'<Relationship Id="r1" Type="{rels}/worksheet" '
                   'Target="worksheets/sheet1.xml"/></Relationships>')
        with z.open("xl/worksheets/sheet1.xml", "w", force_zip64=True) as f:
            f.write(f'<worksheet xmlns="{main}"><sheetData>'.encode())
            for _ in range(count):
                f.write(block)
            f.write(b"</sheetData></worksheet>")
bomb(f"{folder}/bomb-250mb.xlsx", b"<!-- -->" * 125000, 250)
bomb(f"{folder}/bomb-60mb.xlsx", b"<row><c><v>1</v></c></row>" * 40000, 60)
PY
refuse() { echo "$tallyfen compute $data/bomb-$1.xlsx -o $data/bomb-out.csv --sheet weighted"; }
for size in 250mb 60mb; do
    if $(refuse $size) 2>/dev/null; then
        echo "the zip bomb of $size was not refused"
        exit 1
    fi
    : >"$data/bomb-$size.txt"
    for _ in $(seq "$runs"); do
        measure refuse $size >>"$data/bomb-$size.txt" || true
    done
done
echo
echo "Class book: zip bombs refused, process start to exit; medians of $runs runs."
printf '%-34s %9s %9s\n' run ms "RSS/MiB"
for size in 250mb 60mb; do
    awk -v n="refused, $size inflated ($(du -k "$data/bomb-$size.xlsx" | cut -f1) KiB)" \
        -v m="$(column 1 "bomb-$size")" -v k="$(column 2 "bomb-$size")" \
        'BEGIN { printf "%-34s %9.1f %9.1f\n", n, m, k / 1024 }'
done
