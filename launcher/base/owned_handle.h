#pragma once
// Owner of a Win32 file, folder or search handle: closed on every way out of the scope
// that opened it, early `require` included.
#include <windows.h>

namespace launcher {

template <BOOL (*Close)(HANDLE)>
class BasicOwnedHandle {
public:
    explicit BasicOwnedHandle(HANDLE h) : h_(h) {}
    BasicOwnedHandle(const BasicOwnedHandle&) = delete;
    BasicOwnedHandle& operator=(const BasicOwnedHandle&) = delete;
    ~BasicOwnedHandle() {
        if (ok()) Close(h_);
    }
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Hands the handle to a caller that must see what closing it reports (a deferred
    // write error surfaces only there).
    HANDLE release() {
        HANDLE h = h_;
        h_ = nullptr;
        return h;
    }

private:
    HANDLE h_;
};

inline BOOL closeFileHandle(HANDLE h) { return CloseHandle(h); }
inline BOOL closeFindHandle(HANDLE h) { return FindClose(h); }

using OwnedHandle = BasicOwnedHandle<closeFileHandle>;      // CreateFileW
using OwnedFindHandle = BasicOwnedHandle<closeFindHandle>;  // FindFirstFileW

}  // namespace launcher
