// The MPEG-4 box reader: any bytes in a file named .m4a. Where it gives a length, libavformat must
// give the very same one.
#include "fuzz/FuzzSupport.h"

#include "Platform/Audio/AudioFileProbe.h"
#include "Platform/Audio/Mp4Header.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("input.m4a"), data, size);
    const auto seconds = Platform::Mp4Header::soundDuration(path);
    if (!seconds)
        return 0;
    if (!std::isfinite(*seconds) || *seconds <= 0)
        std::abort();
    QString error;
    const auto library = Platform::AudioFileProbe::duration(path, &error);
    if (!library || *library != *seconds) {
        std::fprintf(stderr, "reader %.17g, library %.17g %s\n", *seconds, library ? *library : -1.0, qPrintable(error));
        std::abort();
    }
    return 0;
}
