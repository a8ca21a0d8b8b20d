#pragma once

#include "Key.h"

#include <QDateTime>

#include <optional>

// The app's typed keys, each created once (thread-safely) on first use.
namespace Prefs::Keys {

const Key<bool>& noti_status();
const Key<bool>& security_enabled();
const Key<bool>& use_face_id();
const Key<bool>& use_passcode();
const Key<qint64>& incorrect_attempt_count();
const Key<std::optional<QDateTime>>& locked_until();

} // namespace Prefs::Keys
