// The class library's root: TObject, the reference-counted interface base and the smart
// pointer that holds interfaces.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace vcl {

// The name of a class without namespaces and enclosing classes ("TStringList"), from its
// run-time type: the rule of every ClassName of the class library.
std::string ClassNameOf(const std::type_info& type);

// The command line's parameters (the raw arguments the program was started with): the
// count without the program name, and parameter Index (0 is the program's own file, an
// index out of range the empty text).
int32_t ParamCount();
std::string ParamStr(int32_t Index);

// The root of the class library's classes.
class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    // The class's own name without namespaces ("TStringList"), from the run-time type.
    std::string ClassName() const;
};

// Deletes the object and clears the pointer (the pointer first, so that code called from
// the destructor never sees a dangling value).
template <class T> void FreeAndNil(T*& object) {
    T* doomed = object;
    object = nullptr;
    delete doomed;
}

// A reference-counted interface. Interfaces derive from it virtually
// (`class IkxFoo : public virtual vcl::IInterface`), so that one object implementing
// several of them has one count. The counting calls are virtual: a class may pool its
// objects instead of freeing them when the count reaches 0.
class IInterface {
public:
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    IInterface() = default;
    IInterface(const IInterface&) = default;
    IInterface& operator=(const IInterface&) = default;
    // Objects behind interfaces are freed by Release, never through the interface.
    virtual ~IInterface() = default;
};

// The reference-counted object: the count starts at 0, AddRef and Release change it
// atomically and Release frees the object when the count reaches 0.
class TInterfacedObject : public TObject, public virtual IInterface {
public:
    int32_t AddRef() override;
    int32_t Release() override;
    int32_t RefCount() const { return FRefCount.load(); }

protected:
    // For subclasses that count in their own way (pools): the raw counter.
    std::atomic<int32_t> FRefCount{0};
};

// A smart pointer to a reference-counted object or interface: it holds one reference.
// Made from a raw pointer it takes a new reference (a new object's count goes from 0 to 1).
template <class T> class IPtr {
public:
    IPtr() = default;
    IPtr(std::nullptr_t) {}
    IPtr(T* p) : FPtr(p) { retain(); }
    IPtr(const IPtr& other) : FPtr(other.FPtr) { retain(); }
    IPtr(IPtr&& other) noexcept : FPtr(std::exchange(other.FPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    IPtr(const IPtr<U>& other) : FPtr(other.get()) {
        retain();
    }
    ~IPtr() { reset(); }

    IPtr& operator=(const IPtr& other) {
        IPtr(other).swap(*this);
        return *this;
    }
    IPtr& operator=(IPtr&& other) noexcept {
        IPtr(std::move(other)).swap(*this);
        return *this;
    }
    IPtr& operator=(std::nullptr_t) {
        reset();
        return *this;
    }

    // Drops the reference (the object may be freed or pooled here).
    void reset() {
        if (T* p = std::exchange(FPtr, nullptr))
            p->Release();
    }
    void swap(IPtr& other) noexcept { std::swap(FPtr, other.FPtr); }

    T* get() const { return FPtr; }
    T* operator->() const { return FPtr; }
    T& operator*() const { return *FPtr; }
    explicit operator bool() const { return FPtr != nullptr; }

    friend bool operator==(const IPtr& a, const IPtr& b) { return a.FPtr == b.FPtr; }
    friend bool operator==(const IPtr& a, std::nullptr_t) { return a.FPtr == nullptr; }

private:
    void retain() {
        if (FPtr)
            FPtr->AddRef();
    }

    T* FPtr = nullptr;
};

// The interface T of an object when it implements it, else an empty pointer (the
// QueryInterface of the class library, by the C++ type).
template <class T, class U> IPtr<T> Supports(const IPtr<U>& p) {
    return IPtr<T>(dynamic_cast<T*>(p.get()));
}

} // namespace vcl
