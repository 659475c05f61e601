#!/usr/bin/env bash
# Writes the fuzz targets' seed corpora again (fuzz/corpus/): MIDI files, intake, LV2 and CLAP
# scripts by fuzz_seed_writer, programs and banks saved by talvo-render itself. Run after a change
# of the file formats or of a script language (fuzz/*_script.h); needs the release and fuzz
# builds' tools.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target talvo-render talvo
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_seed_writer
for target in midi_file preset intake lv2 clap; do
    rm -rf "fuzz/corpus/$target"
    mkdir -p "fuzz/corpus/$target"
done
build/fuzz/fuzz/fuzz_seed_writer fuzz/corpus
render=build/release/tools/talvo-render/talvo-render
presets=fuzz/corpus/preset
"$render" --program 0 --save-fxp "$presets/program0.fxp"
"$render" --program "SawLead 1" --set Q=0.9 --set "Osc 1 Level=0.25" --save-fxp "$presets/lead.fxp"
"$render" --program 52 --save-fxb "$presets/bank.fxb"
ls -l fuzz/corpus/*
