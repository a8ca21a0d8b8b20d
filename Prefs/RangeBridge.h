#pragma once

#include "Range.h"
#include "SerializationTraits.h"

#include <QVariantList>

namespace Prefs {

template <class T> struct IsRange : std::false_type {};
template <class B> struct IsRange<Range<B>> : std::true_type {};
template <class B> struct IsRange<ClosedRange<B>> : std::true_type {};

// Ranges and closed ranges, stored as the array [lower bound, upper bound]. A range whose upper
// bound lies below its lower bound is neither stored nor read.
template <class RangeType>
    requires IsRange<RangeType>::value
struct RangeBridge : BridgeFor<RangeBridge<RangeType>, RangeType> {
    using Bound = typename RangeType::BoundType;

    static std::optional<QVariant> serializeValue(const RangeType& value)
    {
        if (!value.isValid())
            return std::nullopt;
        auto lower = toStored(value.lowerBound);
        auto upper = toStored(value.upperBound);
        if (!lower || !upper)
            return std::nullopt;
        return QVariant(QVariantList{*lower, *upper});
    }

    static std::optional<RangeType> deserializeValue(const QVariant& stored)
    {
        if (stored.typeId() != QMetaType::QVariantList || stored.toList().size() != 2)
            return std::nullopt;
        auto lower = fromStored<Bound>(stored.toList().at(0));
        auto upper = fromStored<Bound>(stored.toList().at(1));
        if (!lower || !upper)
            return std::nullopt;
        RangeType range{std::move(*lower), std::move(*upper)};
        if (!range.isValid())
            return std::nullopt;
        return range;
    }
};

} // namespace Prefs
