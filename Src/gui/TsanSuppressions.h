#pragma once
// ThreadSanitizer sees no ordering through Qt's own locks (the Qt libraries
// are not instrumented): an event a worker thread posts and the GUI thread's
// loop takes, or a job of Qt's painting thread pool, then looks like a race.
// Programs with a Qt event loop hand these lines to ThreadSanitizer.
#if defined(__SANITIZE_THREAD__)
#define ZOR_GUI_TSAN_SUPPRESSIONS                        \
  extern "C" const char* __tsan_default_suppressions() { \
    return "race:libQt6Core.so\n"                        \
           "race:libQt6Gui.so\n"                         \
           "race:libQt6Widgets.so\n"                     \
           "race:QtPrivate::QSlotObject\n"               \
           "race:QtPrivate::QFunctorSlotObject\n"        \
           "race:QMetaObject::invokeMethod\n";           \
  }
#else
#define ZOR_GUI_TSAN_SUPPRESSIONS
#endif
