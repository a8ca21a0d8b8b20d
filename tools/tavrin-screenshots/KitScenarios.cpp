/*
 * Registers the kit gallery three ways: plain, with its sheet open, and with its alert open over a
 * search text. The maps become the gallery's initial properties, and the plain one has no builder.
 */
#include "ScreenshotRegistry.h"

namespace {

using Screenshots::Registration;

const QUrl gallery{QStringLiteral("qrc:/qt/qml/Tavrin/Kit/KitGallery.qml")};

Registration kit{{"kit", {}, gallery, {}}};
Registration kitSheet{{"kit", "sheet", gallery, [](Screenshots::ScenarioContext&) {
                           return QVariantMap{{"sheetOpen", true}};
                       }}};
Registration kitAlert{{"kit", "alert", gallery, [](Screenshots::ScenarioContext&) {
                           return QVariantMap{{"alertOpen", true}, {"searchText", QStringLiteral("회의")}};
                       }}};

} // namespace
