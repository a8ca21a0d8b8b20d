// The wav header reader: any bytes in a file named .wav.
#include "fuzz/FuzzSupport.h"

#include "Platform/Audio/WavHeader.h"

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("input.wav"), data, size);
    const auto seconds = Platform::WavHeader::plainDuration(path);
    if (seconds && (!std::isfinite(*seconds) || *seconds < 0))
        std::abort(); // a length is a real, non-negative number of seconds
    return 0;
}
