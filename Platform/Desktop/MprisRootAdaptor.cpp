/*
 * Serves the root interface's Identity and DesktopEntry from the bus object. Raise and Quit calls
 * become its raiseRequested and quitRequested signals, with no track check.
 */
#include "Platform/Desktop/MprisRootAdaptor.h"

#include "Platform/Desktop/MprisBusObject.h"

namespace Platform {

MprisRootAdaptor::MprisRootAdaptor(MprisBusObject* object) : QDBusAbstractAdaptor(object), object_(object) {}

QString MprisRootAdaptor::identity() const { return object_->identity(); }
QString MprisRootAdaptor::desktopEntry() const { return object_->desktopEntry(); }
void MprisRootAdaptor::Raise() { emit object_->raiseRequested(); }
void MprisRootAdaptor::Quit() { emit object_->quitRequested(); }

} // namespace Platform
