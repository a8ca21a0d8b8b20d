#pragma once

#include "Prefs/Key.h"

#include <QString>
#include <QVariantList>

// How long the app may stay unfocused before the lock comes back: the choices of the settings row
// beside "앱 잠금 사용" and the preference that keeps the choice.
namespace RelockDelay {

// Seconds; 0 ("즉시", the default) locks as soon as no window of the app has the focus.
const Prefs::Key<qint64>& key();
// {"label", "seconds"} maps: "즉시", "1분 후", "5분 후", "15분 후".
QVariantList options();
// The index of the stored choice in options(); a value that is not a choice reads as "즉시".
int chosenIndex();
// Stores the choice at `index`; an index out of range changes nothing.
void choose(int index);
// The stored delay in seconds, always one of the choices.
qint64 seconds();

} // namespace RelockDelay
