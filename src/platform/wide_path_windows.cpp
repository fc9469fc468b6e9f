/*
 * Turns path bytes into UTF-16, where a failed strict UTF-8 pass selects the ANSI code page.
 */
#include "platform/wide_path.h"

#include <windows.h>

namespace {

std::wstring widen(const std::string& text, UINT codePage, DWORD flags, bool* valid) {
    *valid = true;
    // MultiByteToWideChar fails on a zero length, which would make an empty path look invalid.
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        *valid = false;
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

}  // namespace

std::wstring widePath(const std::string& path) {
    bool valid = false;
    // Without MB_ERR_INVALID_CHARS, bad bytes would be replaced instead of failing, and the
    // fallback would be missed.
    std::wstring wide = widen(path, CP_UTF8, MB_ERR_INVALID_CHARS, &valid);
    if (valid) return wide;
    return widen(path, CP_ACP, 0, &valid);
}
