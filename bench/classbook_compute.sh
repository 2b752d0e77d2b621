#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# bench/classbook_compute.sh BENCH_BIN TALLYFEN OUT_DIR RUNS: the class book's compute against a
# spreadsheet program's recalculation (ssconvert --recalc, Debian gnumeric) on the same 10,000
# students, the two taking turns; compute alone on a class of 40; and the refusal of two zip
# bombs. Prints medians of wall time and peak RSS.
set -euo pipefail
bin=$1 tallyfen=$2 out=$3 runs=$4
data=$out/classbook
mkdir -p "$data"
"$bin/classbook_data" 10000 "$data/values-10000.xlsx" "$data/formulas-10000.xlsx"
"$bin/classbook_data" 40 "$data/values-40.xlsx" "$data/formulas-40.xlsx"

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

# The two commands, as argument lists for measure.
compute() { echo "$tallyfen compute $data/values-$1.xlsx -o $data/out-$1.xlsx --sheet weighted"; }
recalc() { echo "ssconvert --recalc $data/formulas-$1.xlsx $data/recalc-$1.csv"; }

# The results must agree before the times mean anything.
$(compute 10000)
$(recalc 10000) 2>/dev/null
"$tallyfen" compute "$data/values-10000.xlsx" -o "$data/out-10000.csv" --sheet weighted
paste -d, <(cut -d, -f12 "$data/recalc-10000.csv" | tail -n +2) \
    <(sed 's/^\xEF\xBB\xBF//' "$data/out-10000.csv" | cut -d, -f12 | tail -n +2) |
    awk -F, '{ if ($1 + 0 != $2 + 0) bad++ } END { if (bad) { print bad " totals differ"; exit 1 } }'

: >"$data/compute.txt"
: >"$data/recalc.txt"
: >"$data/compute-40.txt"
for _ in $(seq "$runs"); do
    measure compute 10000 >>"$data/compute.txt"
    measure recalc 10000 >>"$data/recalc.txt"
    measure compute 40 >>"$data/compute-40.txt"
done
column() { awk -v k="$1" '{ print $k }' "$2" | median; }
c_ms=$(column 1 "$data/compute.txt")
c_kib=$(column 2 "$data/compute.txt")
r_ms=$(column 1 "$data/recalc.txt")
r_kib=$(column 2 "$data/recalc.txt")
s_ms=$(column 1 "$data/compute-40.txt")
s_kib=$(column 2 "$data/compute-40.txt")

echo
echo "Class book: XLSX of 10,000 weighted students to results, process start to exit;"
echo "medians of $runs interleaved runs (goals: compute at most 0.5 x the recalculation's time and"
echo "no more memory; 40 students at most 50 ms)."
printf '%-34s %9s %8s %9s %8s\n' run ms x-recalc "RSS/MiB" x-recalc
awk -v n="tallyfen compute, 10,000 (xlsx)" -v m="$c_ms" -v k="$c_kib" -v rm="$r_ms" -v rk="$r_kib" \
    'BEGIN { printf "%-34s %9.1f %8.2f %9.1f %8.2f\n", n, m, m / rm, k / 1024, k / rk }'
awk -v n="ssconvert --recalc, 10,000 (csv)" -v m="$r_ms" -v k="$r_kib" \
    'BEGIN { printf "%-34s %9.1f %8.2f %9.1f %8.2f\n", n, m, 1, k / 1024, 1 }'
awk -v n="tallyfen compute, 40 (xlsx)" -v m="$s_ms" -v k="$s_kib" -v rm="$r_ms" -v rk="$r_kib" \
    'BEGIN { printf "%-34s %9.1f %8s %9.1f %8s\n", n, m, "", k / 1024, "" }'

# Zip bombs refused: each part deflated about 500 to 1,000 times, one of 250 MB (under the part's
# limit, so only the ratio refuses it before inflating) and one of 60 MB (which a sheet of that
# size would have read into memory to share among threads). Each must end in a refusal.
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
        -v m="$(column 1 "$data/bomb-$size.txt")" -v k="$(column 2 "$data/bomb-$size.txt")" \
        'BEGIN { printf "%-34s %9.1f %9.1f\n", n, m, k / 1024 }'
done
