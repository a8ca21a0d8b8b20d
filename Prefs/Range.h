#pragma once

namespace Prefs {

// A half-open range lowerBound ..< upperBound of a comparable Bound.
template <class Bound> struct Range {
    using BoundType = Bound;
    Bound lowerBound;
    Bound upperBound;

    bool isValid() const { return !(upperBound < lowerBound); }
    bool contains(const Bound& value) const { return !(value < lowerBound) && value < upperBound; }
    friend bool operator==(const Range&, const Range&) = default;
};

// A closed range lowerBound ... upperBound of a comparable Bound.
template <class Bound> struct ClosedRange {
    using BoundType = Bound;
    Bound lowerBound;
    Bound upperBound;

    bool isValid() const { return !(upperBound < lowerBound); }
    bool contains(const Bound& value) const { return !(value < lowerBound) && !(upperBound < value); }
    friend bool operator==(const ClosedRange&, const ClosedRange&) = default;
};

} // namespace Prefs
