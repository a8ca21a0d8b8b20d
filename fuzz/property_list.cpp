// The property-list reader: any bytes, as if found in the preference file.
#include "Platform/Preferences/PropertyList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    // Where the streaming reader takes a file, libplist, when it takes it too, reads the same;
    // where it refuses one outright (nested too deep), libplist refuses it as well.
    if (const auto streamed = Platform::PropertyList::fromXmlStreaming(xml)) {
        const auto library = Platform::PropertyList::fromXmlThroughLibrary(xml);
        if (streamed->value ? library.value && *library.value != *streamed->value : library.value.has_value())
            std::abort();
    }
    const auto parsed = Platform::PropertyList::fromXml(xml);
    if (!parsed.value || !Platform::PropertyList::isRepresentable(*parsed.value))
        return 0;
    // What the store writes it must read back.
    const QByteArray written = Platform::PropertyList::toXml(*parsed.value);
    if (written.isEmpty() || !Platform::PropertyList::fromXml(written).value)
        std::abort();
    return 0;
}
