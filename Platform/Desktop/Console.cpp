/*
 * Writes the line as UTF-8 plus a newline to standard error, flushing so it shows at once.
 */
#include "Platform/Desktop/Console.h"

#include <cstdio>

namespace Platform {

void consoleLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace Platform
