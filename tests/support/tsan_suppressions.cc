// Linked into the program of a ThreadSanitizer build only (make test-tsan).
// glibc's time zone state, which mktime reaches from libzip and libarchive
// on the walks' threads, is guarded by a lock inside glibc that
// ThreadSanitizer does not see: what glibc allocates and frees for itself
// is not checked. Nothing of this program's is left out.
extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libc.so.6\n"; }
