#include "ProcessResources.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace Testing {

int openDescriptors()
{
    // The listing's own descriptor is gone again by the time entryList() returns.
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

int threads()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    static const QRegularExpression line(QStringLiteral(R"(^Threads:\s*(\d+))"), QRegularExpression::MultilineOption);
    const auto match = line.match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace Testing
