// The library's own load/unload entry. There is no C runtime to start and
// nothing to do per process or thread, so it only reports success.

extern "C" int __stdcall DllEntry(void*, unsigned long, void*) {
  return 1;
}
