// Owns one Windows handle and closes it exactly once.
//   UniqueHandle<HANDLE, &CloseHandle>            (KernelHandle)
//   UniqueHandle<SOCKET, &closesocket, INVALID_SOCKET>
//   UniqueHandle<HFONT, &DeleteObject>            (GdiHandle<HFONT>)
#pragma once
#include <windows.h>
#include <type_traits>
#include <utility>

template <typename T, auto Close, T Invalid = T{}>
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(T handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }

    T get() const { return handle_; }
    explicit operator bool() const { return valid(handle_); }

    T release() {
        T handle = handle_;
        handle_ = Invalid;
        return handle;
    }

    void reset(T handle = Invalid) {
        T old = handle_;
        handle_ = handle;
        if (valid(old)) Close(old);
    }

    // For out-parameters of creating calls: closes what is held first.
    T* put() {
        reset();
        return &handle_;
    }

    static bool valid(T handle) {
        if constexpr (std::is_pointer_v<T>) {
            // Kernel calls report failure as either null or INVALID_HANDLE_VALUE.
            return handle != Invalid && handle != reinterpret_cast<T>(INVALID_HANDLE_VALUE);
        } else {
            return handle != Invalid;
        }
    }

private:
    T handle_ = Invalid;
};

using KernelHandle = UniqueHandle<HANDLE, &CloseHandle>;

template <typename G>
using GdiHandle = UniqueHandle<G, &DeleteObject>;
