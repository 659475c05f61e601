// A shared object that loads but has no VST 2 entry point.
extern "C" __attribute__((visibility("default"))) int talvo_test_not_an_entry() {
    return 7;
}
