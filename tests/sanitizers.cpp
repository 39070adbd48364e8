// Test binaries run under LeakSanitizer; the runtime's own tables are not ours to free.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libobjc.so\n";
}
extern "C" const char* __lsan_default_options() {
  return "print_suppressions=0";
}
