// A well-formed module that exports something, but not the windows entry point.
extern "C" __attribute__((visibility("default"))) int qv_something_else() { return 0; }
