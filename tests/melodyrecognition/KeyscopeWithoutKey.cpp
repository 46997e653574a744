// A melody analysis library without MA_KeyAnalysis.
#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

STANDIN_EXPORT int MA_Release() { return 0; }
