/*
 * Entry is a temporary proxy returned by Values::operator[]. It holds a reference to a Key and
 * maps conversion, assignment and compound operators onto the key's read, write and
 * read-modify-write.
 */
#pragma once

#include "Key.h"

namespace Prefs {

// One key seen through the subscript `Prefs::values[key]`: reads convert, assignments write, and
// compound assignments read once and write once.
template <class Value> class Entry {
public:
    explicit Entry(const Key<Value>& key) : key_(key) {}
    // Copying is deleted so an Entry is not kept beyond its expression, since it only refers to
    // the key.
    Entry(const Entry&) = delete;

    operator Value() const { return key_.read(); }
    Value get() const { return key_.read(); }

    const Entry& operator=(const std::type_identity_t<Value>& value) const
    {
        key_.write(value);
        return *this;
    }
    // Assigning one entry to another copies the other key's current value: values[a] = values[b]
    // writes b's read value into a.
    const Entry& operator=(const Entry& other) const { return *this = other.get(); }

    template <class Change> const Entry& modify(Change&& change) const
    {
        update(key_, std::forward<Change>(change));
        return *this;
    }

    // Each compound operator is a single update call. For example, values[count] += 2 on a stored
    // 3 reads 3 once and writes 5 once.
    template <class T> const Entry& operator+=(const T& delta) const { return modify([&](Value& v) { v += delta; }); }
    template <class T> const Entry& operator-=(const T& delta) const { return modify([&](Value& v) { v -= delta; }); }
    template <class T> const Entry& operator*=(const T& factor) const { return modify([&](Value& v) { v *= factor; }); }
    template <class T> const Entry& operator|=(const T& bits) const { return modify([&](Value& v) { v |= bits; }); }
    template <class T> const Entry& operator&=(const T& bits) const { return modify([&](Value& v) { v &= bits; }); }
    const Entry& operator++() const { return modify([](Value& v) { ++v; }); }
    const Entry& operator--() const { return modify([](Value& v) { --v; }); }

private:
    // Held by reference, so the Key must outlive the Entry.
    const Key<Value>& key_;
};

struct Values {
    template <class Value> Entry<Value> operator[](const Key<Value>& key) const { return Entry<Value>(key); }
};

// `Prefs::values[key]` reads and writes a key.
inline constexpr Values values{};

} // namespace Prefs
