// The audio probe (libavformat): any bytes, under an extension picked by the first byte.
#include "fuzz/FuzzSupport.h"

#include "Platform/Audio/AudioFileProbe.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Silences libav logging once per process, before the first probe.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    static const char* const extensions[] = {"wav", "m4a", "mp3", "flac", "ogg", "bin"};
    // The first byte picks one of six extensions, for example 200 % 6 = 2 gives "mp3"; only the
    // remaining bytes become the file.
    const char* extension = extensions[data[0] % (sizeof extensions / sizeof *extensions)];
    const QString path = FuzzSupport::writeScratchFile(QStringLiteral("input.") + extension, data + 1, size - 1);
    QString error;
    // Runs both probes on the same file; a NaN length aborts, which the fuzzer records as a crash.
    for (const auto& seconds : {Platform::AudioFileProbe::duration(path, &error), Platform::AudioFileProbe::quickDuration(path, &error)})
        if (seconds && std::isnan(*seconds))
            std::abort();
    return 0;
}
