// One include, chosen by the build (TALVO_PROBE_HEADER): whether it compiles on a target's
// include path is what a test of this folder asks.
#include TALVO_PROBE_HEADER
