#!/usr/bin/env bash
# Builds the tsan preset (ThreadSanitizer) and runs the tests where threads meet: the torture
# suite's parameters area (a second thread sets parameters while blocks render), the editor
# under automation from another thread (in real windows on a private Xvfb when installed), the
# plug-in's lifecycle tests (with tunings taken while it plays), the hand-over of tuning tables
# on its own, talvo.lv2 reading tuning files on a host's worker thread while it plays and is
# saved, and talvo.vst3's view dragged while another thread processes. The first report
# stops the run and fails it; nothing of ours is suppressed.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$(nproc)" --target talvo talvo_torture editor_thread_tests \
    plugin_tests engine_tests vst3_gui_x11_tests lv2_bundle_tests
export TSAN_OPTIONS="halt_on_error=1 exitcode=66"
build/tsan/tests/torture/talvo_torture --area parameters --scale 4 --seed "${TALVO_SEED:-20261222}"
TALVO_EDITOR_ROUNDS=40 tests/torture/with_display.sh build/tsan/tests/plugin/editor_thread_tests
build/tsan/tests/plugin/plugin_tests
build/tsan/tests/engine/engine_tests --gtest_filter='TuningExchange.*'
build/tsan/tests/lv2/lv2_bundle_tests --gtest_filter='Lv2Tuning.*WorkerThread*'
tests/gui/run_x11_tests.sh build/tsan/tests/vst3/vst3_gui_x11_tests || [ $? -eq 77 ]
