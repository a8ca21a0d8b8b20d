#pragma once

#include <QString>

namespace Platform {

// One line on standard error, UTF-8, written at once.
void consoleLine(const QString& line);

} // namespace Platform
