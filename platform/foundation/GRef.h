#pragma once

#include <glib-object.h>

#include <utility>

namespace kit {

// Holds one reference to a GObject. adopt() takes over a reference the caller already owns (a
// function's "transfer full" result, a new object); retain() adds one (a "transfer none" result, an
// argument kept); sink() claims a floating reference, as a new widget has. The reference is dropped
// when the holder goes; a copy holds a reference of its own. The thread is the objects' own.
template <typename T>
class GRef {
public:
    GRef() = default;
    ~GRef() { reset(); }
    GRef(const GRef& other) : object_(other.object_) { ref(); }
    GRef(GRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GRef& operator=(GRef other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }

    static GRef adopt(T* object)
    {
        GRef held;
        held.object_ = object;
        return held;
    }
    static GRef retain(T* object)
    {
        GRef held;
        held.object_ = object;
        held.ref();
        return held;
    }
    static GRef sink(T* object)
    {
        if (object)
            g_object_ref_sink(G_OBJECT(object));
        return adopt(object);
    }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    void reset()
    {
        if (auto* object = std::exchange(object_, nullptr))
            g_object_unref(G_OBJECT(object));
    }
    // Gives up the reference without dropping it: the caller owns it now.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

private:
    void ref()
    {
        if (object_)
            g_object_ref(G_OBJECT(object_));
    }

    T* object_ = nullptr;
};

}  // namespace kit
