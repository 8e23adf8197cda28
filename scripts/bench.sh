#!/usr/bin/env bash
# Builds the bench preset and runs every benchmark once, one program after
# the other, the way docs/performance.md records them: each program's output
# with the load average before and after it, in one folder (argument, else
# bench-results/<date-time>). Best run on a quiet machine; the figures say
# what load they had.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-bench-results/$(date +%Y%m%d-%H%M)}"
bash scripts/build.sh bench
mkdir -p "$out"
reps() { echo "--benchmark_repetitions=$1" --benchmark_report_aggregates_only=true; }
run() {
    local file=$1 name=$2
    shift 2
    {
        echo "# start $(date -Is) load $(cut -d' ' -f1-3 /proc/loadavg)"
        echo "# ./build-bench/bin/$name $*"
        "./build-bench/bin/$name" "$@"
        echo "# end $(date -Is) load $(cut -d' ' -f1-3 /proc/loadavg)"
    } >"$out/$file.txt" 2>&1
    echo "$file: done"
}
# shellcheck disable=SC2046
{
    run demosaic bench_demosaic $(reps 5)
    run demosaic_kinds bench_demosaic_kinds $(reps 3)
    run pipeline bench_pipeline $(reps 5)
    run sharpen bench_sharpen $(reps 5)
    run statistics bench_statistics $(reps 5)
    run autoexpo bench_autoexpo $(reps 3)
    run scene bench_scene $(reps 3)
    run imagepro bench_imagepro $(reps 3)
    run stream bench_stream $(reps 3)
    run export bench_export --benchmark_filter='Rgb24Road|StreamStart' $(reps 3)
    run first_frame bench_export --benchmark_filter=FirstFrame
    run gige bench_gige $(reps 3)
    run cpu_policy bench_cpu_policy --benchmark_repetitions=3
}
echo "results in $out"
