/* The synthetic plug-in's entry point: it is never loaded to run, but a DLL needs one. No C runtime. */
int __stdcall BenchPluginEntry(void* module, unsigned long reason, void* reserved) {
  (void)module;
  (void)reason;
  (void)reserved;
  return 1;
}
