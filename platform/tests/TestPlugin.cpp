// Loaded by the dynamic-library tests.
extern "C" int PluginAnswer() { return 42; }
