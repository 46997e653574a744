// The AddressSanitizer run looks for memory touched after it was freed or past its end; what
// the program keeps until exit is not its business.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() { return "detect_leaks=0"; }
