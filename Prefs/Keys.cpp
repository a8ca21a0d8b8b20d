/*
 * Defines the app's keys as function-local statics. Each Key is built, and its default registered
 * in the standard store, on the first call of its accessor, and later calls share that same
 * instance.
 */
#include "Keys.h"

namespace Prefs::Keys {

const Key<bool>& noti_status()
{
    static const Key<bool> key("noti_status", false);
    return key;
}

const Key<bool>& security_enabled()
{
    static const Key<bool> key("security_enabled", false);
    return key;
}

const Key<bool>& use_face_id()
{
    static const Key<bool> key("use_face_id", true);
    return key;
}

const Key<bool>& use_passcode()
{
    static const Key<bool> key("use_passcode", false);
    return key;
}

const Key<qint64>& incorrect_attempt_count()
{
    static const Key<qint64> key("incorrect_attempt_count", 0);
    return key;
}

const Key<std::optional<QDateTime>>& locked_until()
{
    // An empty optional default registers nothing, so reads give none until the entry is written.
    static const Key<std::optional<QDateTime>> key("locked_until", std::optional<QDateTime>());
    return key;
}

const Key<double>& playback_rate()
{
    static const Key<double> key("playback_rate", 1.0);
    return key;
}

} // namespace Prefs::Keys
