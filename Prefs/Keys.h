#pragma once

#include "Key.h"

#include <QDateTime>

#include <optional>

// The namespace in which the app declares its keys. Each is created once (thread-safely) on first
// use, which registers its default.
namespace Prefs::Keys {

const Key<bool>& noti_status();
const Key<bool>& security_enabled();
const Key<bool>& use_face_id();
const Key<bool>& use_passcode();
const Key<qint64>& incorrect_attempt_count();
const Key<std::optional<QDateTime>>& locked_until();
// The speed every recording plays at (1 is the recording's own).
const Key<double>& playback_rate();

} // namespace Prefs::Keys
