// Linked into the shell's executables in sanitizer builds only. GTK, WebKitGTK, GLib and
// fontconfig keep process-lifetime caches (type registrations, font sets, the web context) that
// they never free; nothing else is excused.

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libwebkit2gtk-4.1.so\n"
           "leak:libjavascriptcoregtk-4.1.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libfontconfig.so\n";
}
