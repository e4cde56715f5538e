// Linked into every executable of the sanitizer build.
//
// glibc keeps the LOCPATH search list that loading a generated locale builds
// (argz) for the life of the process; that is the C library's, not a leak of
// ours.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__argz_add_sep\nleak:__argz_create_sep\n";
}
