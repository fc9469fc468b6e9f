#pragma once
// Windows only: a path from an option value as the wide-character calls take it. GUIs send file
// names either in UTF-8 or, the older ones, in the ANSI code page; a name that is valid UTF-8 is
// read as UTF-8 (a name in the ANSI code page with letters beyond ASCII almost never is), anything
// else in the ANSI code page.
#ifdef _WIN32
#include <string>

std::wstring widePath(const std::string& path);
#endif
