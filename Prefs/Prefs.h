#pragma once

// The typed preference library: keys, bridges, observation and the QML adapter.
#include "AnySerializable.h"
#include "Entry.h"
#include "Key.h"
#include "Keys.h"
#include "Observable.h"
#include "Observe.h"
#include "Pref.h"
#include "Range.h"
#include "Serializable.h"
#include "ThreadFlag.h"
