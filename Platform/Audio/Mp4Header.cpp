/*
 * Works out the length of the single sound track of an MP4 file by reading its top-level box
 * headers and its movie box, and gives a result only when the file is plain enough that the
 * demuxer would report the same length. soundDuration walks the top-level boxes through a Window
 * of buffered reads and hands the one movie box to readMovie. That descends through track, media,
 * media information and sample table, with each reader counting boxes in Movie and Track and
 * refusing any that is repeated, out of order, or demuxed but not expected there. streamDuration
 * then checks that the counts and tables agree and takes the length from the media header, the
 * time table and the edit list. Any refusal gives no result.
 */
#include "Platform/Audio/Mp4Header.h"

#include "Platform/Audio/ReadOnlyFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <unistd.h>
#include <vector>

namespace Platform {

namespace {

using Byte = unsigned char;

// Packs four characters big-endian, as a box header stores its type, so types compare as integers
// and can serve as case labels.
constexpr std::uint32_t tag(const char (&name)[5])
{
    return static_cast<std::uint32_t>(static_cast<Byte>(name[0])) << 24 | static_cast<std::uint32_t>(static_cast<Byte>(name[1])) << 16
        | static_cast<std::uint32_t>(static_cast<Byte>(name[2])) << 8 | static_cast<Byte>(name[3]);
}

// Each reread takes this many bytes beyond the request, so the header reads that follow usually
// land in the buffer.
constexpr std::size_t windowSize = 4096;
// Limits the top-level walk, so a file of many tiny boxes ends with no result.
constexpr int maximumTopLevelBoxes = 1000;
constexpr std::int64_t int32Max = std::numeric_limits<std::int32_t>::max();
// Far beyond any recording, small enough that no sum or product below can overflow.
constexpr std::int64_t largestCount = std::int64_t{1} << 40;
constexpr std::uint32_t fixedOne = 0x00010000; // 1.0 in 16.16

// Every box type the demuxer gives a meaning to. Any other box it skips unread (outside user data),
// so this reader may skip it too; one of these where it is not expected makes the file not plain.
constexpr std::uint32_t demuxedTypes[] = {
    tag("ACLR"), tag("APRG"), tag("AALP"), tag("ARES"), tag("avss"), tag("av1C"), tag("chpl"), tag("co64"),
    tag("colr"), tag("ctts"), tag("dinf"), tag("DpxE"), tag("dref"), tag("edts"), tag("elst"), tag("enda"),
    tag("fiel"), tag("adrm"), tag("ftyp"), tag("glbl"), tag("hdlr"), tag("ilst"), tag("jp2h"), tag("mdat"),
    tag("mdhd"), tag("mdia"), tag("meta"), tag("minf"), tag("moof"), tag("moov"), tag("mvex"), tag("mvhd"),
    tag("SMI "), tag("alac"), tag("avcC"), tag("pasp"), tag("sidx"), tag("stbl"), tag("stco"), tag("stps"),
    tag("strf"), tag("stsc"), tag("stsd"), tag("stss"), tag("stsz"), tag("stts"), tag("stz2"), tag("sdtp"),
    tag("tkhd"), tag("tfdt"), tag("tfhd"), tag("trak"), tag("traf"), tag("tref"), tag("tmcd"), tag("chap"),
    tag("trex"), tag("trun"), tag("udta"), tag("wave"), tag("esds"), tag("dac3"), tag("dec3"), tag("ddts"),
    tag("wide"), tag("wfex"), tag("cmov"), tag("chan"), tag("dvc1"), tag("sgpd"), tag("sbgp"), tag("hvcC"),
    tag("uuid"), tag("free"), tag("----"), tag("sinf"), tag("frma"), tag("senc"), tag("saiz"), tag("saio"),
    tag("pssh"), tag("schm"), tag("schi"), tag("tenc"), tag("dfLa"), tag("st3d"), tag("sv3d"), tag("dOps"),
    tag("dmlp"), tag("SmDm"), tag("CoLL"), tag("vpcC"), tag("mdcv"), tag("clli"), tag("dvcC"), tag("dvvC"),
    tag("dvwC"), tag("kind"), tag("SA3D"), tag("SAND"), tag("iloc"), tag("pcmC"), tag("pitm"), tag("hoov"),
    tag("keys"), tag("Cin\x8e"),
};

// Linear search, done once for each box that is not handled by name.
bool demuxed(std::uint32_t type)
{
    return std::find(std::begin(demuxedTypes), std::end(demuxedTypes), type) != std::end(demuxedTypes);
}

// Boxes the demuxer passes over: unknown ones and padding.
bool skipped(std::uint32_t type) { return type == tag("free") || !demuxed(type); }

// Unowned view of bytes. The readers are big-endian and check no bounds, so each caller checks
// size first; from(at) needs at <= size.
struct Bytes {
    const Byte* data = nullptr;
    std::size_t size = 0;

    std::uint8_t u8(std::size_t at) const { return data[at]; }
    std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]); }
    std::uint32_t u32(std::size_t at) const
    {
        return static_cast<std::uint32_t>(data[at]) << 24 | static_cast<std::uint32_t>(data[at + 1]) << 16
            | static_cast<std::uint32_t>(data[at + 2]) << 8 | data[at + 3];
    }
    std::uint64_t u64(std::size_t at) const { return static_cast<std::uint64_t>(u32(at)) << 32 | u32(at + 4); }
    Bytes from(std::size_t at) const { return {data + at, size - at}; }
};

struct Box {
    std::uint32_t type = 0;
    Bytes body;
};

// Calls `visit` with each box of a container's body; false when they do not fill it exactly (or
// `visit` refuses one). Sizes of zero ("to the end") are the top level's alone.
template <typename Visit>
bool eachChild(Bytes body, Visit&& visit)
{
    std::size_t offset = 0;
    while (offset < body.size) {
        if (body.size - offset < 8)
            return false;
        // The 32-bit size includes the header itself.
        std::uint64_t size = body.u32(offset);
        std::size_t header = 8;
        // A size of 1 means a 64-bit size follows the type.
        if (size == 1) {
            if (body.size - offset < 16)
                return false;
            size = body.u64(offset + 8);
            header = 16;
        }
        // A size of 0 fails here because it is smaller than the header, and a size past the
        // remaining bytes also fails, so every child body lies inside its parent.
        if (size < header || size > body.size - offset)
            return false;
        const Box box{body.u32(offset + 4), {body.data + offset + header, static_cast<std::size_t>(size) - header}};
        if (!visit(box))
            return false;
        offset += static_cast<std::size_t>(size);
    }
    return true;
}

// Rounds a * b / c to nearest, halves away from zero, as the library's rescaling does.
std::int64_t rescale(std::int64_t a, std::int64_t b, std::int64_t c)
{
    // The 128-bit product cannot overflow for counts capped at largestCount. For example
    // rescale(7, 3, 2) gives (21 + 1) / 2 = 11, which is 10.5 rounded up.
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * static_cast<unsigned __int128>(b);
    return static_cast<std::int64_t>((product + static_cast<unsigned __int128>(c / 2)) / static_cast<unsigned __int128>(c));
}

// Counts each box kind that is seen, so a duplicate can be refused when it appears and
// streamDuration can demand exactly one of each. The chunk map is kept unread because it is
// checked against the chunk count, which may come later.
struct Track {
    int headers = 0; // tkhd
    bool sound = false;
    int handlers = 0;
    std::uint32_t timescale = 0;
    std::int64_t mediaDuration = 0;
    int mediaHeaders = 0;
    int mediaInformation = 0;
    int sampleTables = 0;
    int descriptions = 0;
    int editBoxes = 0;
    int editLists = 0;
    bool edited = false;
    std::int64_t editDuration = 0; // movie time scale
    int timeTables = 0;
    std::int64_t timedDuration = 0;
    std::int64_t timedSamples = 0;
    bool onlyUnitDeltas = false;
    int sizeTables = 0;
    std::int64_t samples = 0;
    int chunkTables = 0;
    std::int64_t chunks = 0;
    int chunkMaps = 0;
    Bytes chunkMap;
};

// Holds one Track, since a second trak is refused.
struct Movie {
    int headers = 0; // mvhd
    std::uint32_t timescale = 0;
    int tracks = 0;
    Track track;
};

// Checks only the size; version and flags are in bytes 0 to 3.
bool validFullBox(Bytes body, std::size_t least) { return body.size >= least; }

// ES descriptor length: up to four bytes of seven bits.
bool descriptorLength(Bytes body, std::size_t& at, std::size_t& length)
{
    // Seven bits per byte, most significant first, with the high bit meaning more follows. For
    // example bytes 0x81 0x10 give 1 << 7 | 0x10 = 144. The loop stops after four bytes whatever
    // the last high bit was.
    length = 0;
    for (int count = 0; count < 4; ++count) {
        if (at >= body.size)
            return false;
        const Byte c = body.u8(at++);
        length = length << 7 | (c & 0x7f);
        if (!(c & 0x80))
            break;
    }
    return true;
}

// The elementary stream descriptor of AAC: an AudioSpecificConfig the library accepts, with a known
// channel count and sample rate, so the stream counts as audio.
bool plainAacDescriptor(Bytes body)
{
    // The version and flags word must be zero.
    if (body.size < 4 || body.u32(0) != 0)
        return false;
    std::size_t at = 4;
    std::size_t length = 0;
    // Only the position advances here; this length is overwritten by the next descriptor's.
    if (at >= body.size || body.u8(at++) != 0x03 || !descriptorLength(body, at, length))
        return false;
    if (body.size - at < 3)
        return false;
    // The flags byte follows a two-byte id. Each set flag adds an optional field: 0x80 adds two
    // bytes, 0x40 adds a string preceded by its length byte, and 0x20 adds two bytes.
    const Byte flags = body.u8(at + 2);
    at += 3;
    if (flags & 0x80)
        at += 2;
    if (flags & 0x40) {
        if (at >= body.size)
            return false;
        at += 1 + body.u8(at);
    }
    if (flags & 0x20)
        at += 2;
    if (at >= body.size || body.u8(at++) != 0x04 || !descriptorLength(body, at, length))
        return false;
    // The size check against at comes first because the optional fields above can move at past the
    // end. The next descriptor's 13 fixed bytes must begin with 0x40.
    if (body.size < at || body.size - at < 13 || body.u8(at) != 0x40)
        return false;
    at += 13;
    if (at >= body.size || body.u8(at++) != 0x05 || !descriptorLength(body, at, length))
        return false;
    if (length < 2 || length > body.size - at)
        return false;
    // Five bits of object type, four of frequency index, then four of channel configuration. For
    // example 0x1210 gives 2, 4 and 2, which is accepted.
    const std::uint16_t config = body.u16(at);
    const int objectType = config >> 11;
    const int frequencyIndex = config >> 7 & 0x0f;
    const int channelConfiguration = config >> 3 & 0x0f;
    return objectType >= 1 && objectType <= 4 && frequencyIndex <= 12 && channelConfiguration >= 1 && channelConfiguration <= 7;
}

// One 'mp4a' or 'alac' sample description with the fields the demuxer reads.
bool plainSoundDescription(Bytes stsd)
{
    // Version 0, and exactly one entry declared.
    if (!validFullBox(stsd, 8) || stsd.u8(0) != 0 || stsd.u32(4) != 1)
        return false;
    const Bytes entries = stsd.from(8);
    int count = 0;
    bool plain = false;
    const bool tiled = eachChild(entries, [&](const Box& entry) {
        if (++count > 1 || entry.body.size < 28)
            return false;
        // The channels and rate given here (the rate saturates above 65535 Hz) are replaced by
        // those of the codec configuration, which is checked instead.
        const Bytes body = entry.body;
        // Sound entry version at body offset 8. Version 1 has 16 more bytes of fields, so
        // extensions start at 44 rather than 28.
        const std::uint16_t version = body.u16(8);
        if (version > 1)
            return false;
        const std::size_t fields = version == 1 ? 44 : 28;
        if (body.size < fields)
            return false;
        int descriptors = 0;
        bool described = false;
        auto extension = [&](const Box& box) {
            if (entry.type == tag("mp4a") && box.type == tag("esds")) {
                described = plainAacDescriptor(box.body);
                return ++descriptors == 1 && described;
            }
            if (entry.type == tag("alac") && box.type == tag("alac")) {
                // The demuxer takes the channels and rate from this cookie when it has this size.
                if (++descriptors > 1 || box.body.size != 28)
                    return false;
                // The cookie's byte 13 must be nonzero and its word at 24 must be in 1..int32Max.
                described = box.body.u8(13) != 0 && box.body.u32(24) != 0 && box.body.u32(24) <= int32Max;
                return described;
            }
            if (entry.type == tag("mp4a") && box.type == tag("wave")) {
                return eachChild(box.body, [&](const Box& inner) {
                    if (inner.type == tag("esds")) {
                        described = plainAacDescriptor(inner.body);
                        return ++descriptors == 1 && described;
                    }
                    // Inside wave, only the one esds, frma, and boxes the demuxer skips are
                    // allowed.
                    return inner.type == tag("frma") || skipped(inner.type);
                });
            }
            // Any other extension must be chan or a skipped box.
            return box.type == tag("chan") || skipped(box.type);
        };
        if (!eachChild(body.from(fields), extension) || descriptors != 1 || !described)
            return false;
        // Set only after the extensions passed, so a refused entry never leaves plain true.
        plain = entry.type == tag("mp4a") || entry.type == tag("alac");
        return plain;
    });
    // tiled means the entries fill the table exactly.
    return tiled && count == 1 && plain;
}

bool readTimeTable(Bytes body, Track& track)
{
    if (++track.timeTables > 1 || !validFullBox(body, 8))
        return false;
    // Entries are (count, delta) pairs and the body must hold exactly them. For example {1000,
    // 1024} and {1, 512} give 1001 samples, a duration of 1024512, and onlyUnitDeltas false.
    const std::uint32_t entries = body.u32(4);
    if (body.size != 8 + std::uint64_t{entries} * 8)
        return false;
    track.onlyUnitDeltas = entries > 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t count = body.u32(8 + i * 8);
        const std::uint32_t delta = body.u32(12 + i * 8);
        if (delta > int32Max) // the demuxer treats huge deltas as corrections
            return false;
        track.timedSamples += count;
        track.timedDuration += std::int64_t{count} * delta;
        // The caps keep these sums, and the products made from them later, inside int64.
        if (track.timedSamples > largestCount || track.timedDuration > largestCount)
            return false;
        track.onlyUnitDeltas = track.onlyUnitDeltas && delta == 1;
    }
    return true;
}

bool readSizeTable(Bytes body, Track& track)
{
    if (++track.sizeTables > 1 || !validFullBox(body, 12))
        return false;
    const std::uint32_t common = body.u32(4);
    const std::uint32_t entries = body.u32(8);
    track.samples = entries;
    // With one common size there is no per-sample table, so the body is exactly 12 bytes and at
    // most 2^24 samples are allowed. samples is set before either path.
    if (common != 0)
        return common <= 0x3fffffff && body.size == 12 && entries <= (1u << 24);
    if (body.size != 12 + std::uint64_t{entries} * 4)
        return false;
    for (std::uint32_t i = 0; i < entries; ++i)
        if (body.u32(12 + i * 4) > 0x3fffffff)
            return false;
    return true;
}

bool readChunkOffsets(Bytes body, Track& track, bool wide)
{
    if (++track.chunkTables > 1 || !validFullBox(body, 8))
        return false;
    const std::uint32_t entries = body.u32(4);
    const std::size_t width = wide ? 8 : 4;
    if (body.size != 8 + std::uint64_t{entries} * width)
        return false;
    // 64-bit offsets above 2^62 are refused.
    if (wide)
        for (std::uint32_t i = 0; i < entries; ++i)
            if (body.u64(8 + i * 8) > (std::uint64_t{1} << 62))
                return false;
    track.chunks = entries;
    return true;
}

// Samples the chunk map assigns to the chunks, or -1 when the map is not one the demuxer keeps
// as it is.
std::int64_t mappedSamples(const Track& track)
{
    const Bytes body = track.chunkMap;
    if (!validFullBox(body, 8))
        return -1;
    const std::uint32_t entries = body.u32(4);
    if (entries == 0 || body.size != 8 + std::uint64_t{entries} * 12)
        return -1;
    std::int64_t samples = 0;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint32_t first = body.u32(8 + i * 12);
        const std::uint32_t perChunk = body.u32(12 + i * 12);
        const std::uint32_t description = body.u32(16 + i * 12);
        // Each run ends where the next entry's first chunk begins, and the last runs to chunk
        // count + 1. For example with 4 chunks, {1, 10} and {3, 5} give 2 * 10 + 2 * 5 = 30
        // samples.
        const std::int64_t next = i + 1 < entries ? body.u32(20 + i * 12) : track.chunks + 1;
        // The map must start at chunk 1 with strictly rising first chunks, use only description 1,
        // and stay within the chunks.
        if ((i == 0 && first != 1) || first > int32Max || perChunk < 1 || perChunk > int32Max || description != 1
            || next <= first || next > track.chunks + 1)
            return -1;
        samples += (next - first) * std::int64_t{perChunk};
        if (samples > largestCount)
            return -1;
    }
    return samples;
}

bool readSampleTable(Bytes body, Track& track)
{
    // One sample table per track.
    if (++track.sampleTables > 1)
        return false;
    return eachChild(body, [&](const Box& box) {
        switch (box.type) {
        case tag("stsd"):
            // Counted before the description is checked, so a second stsd fails even when its
            // contents are plain.
            return ++track.descriptions == 1 && plainSoundDescription(box.body);
        case tag("stts"):
            return readTimeTable(box.body, track);
        case tag("stsz"):
            return readSizeTable(box.body, track);
        case tag("stco"):
            return readChunkOffsets(box.body, track, false);
        case tag("co64"):
            return readChunkOffsets(box.body, track, true);
        case tag("stsc"):
            // Stored unread; mappedSamples checks it in streamDuration, after the chunk count is
            // known.
            track.chunkMap = box.body;
            return ++track.chunkMaps == 1;
        case tag("stss"):
            // The sync sample table is only checked for an exact size.
            return validFullBox(box.body, 8) && box.body.size == 8 + std::uint64_t{box.body.u32(4)} * 4;
        case tag("sgpd"):
        case tag("sbgp"):
            // Only sync and random access groups are read; others (AAC's roll groups) are skipped.
            return validFullBox(box.body, 8) && box.body.u32(4) != tag("sync") && box.body.u32(4) != tag("rap ");
        default:
            return skipped(box.type);
        }
    });
}

// A handler outside the media box still sets the kind of track it sits in.
bool harmlessHandler(Bytes body)
{
    // The handler subtype is at offset 8; the listed subtypes are refused and any other passes.
    if (!validFullBox(body, 24))
        return false;
    const std::uint32_t subtype = body.u32(8);
    return subtype != tag("vide") && subtype != tag("m1a ") && subtype != tag("subp") && subtype != tag("clcp")
        && subtype != tag("mdta");
}

bool plainDataReferences(Bytes body)
{
    return eachChild(body, [&](const Box& box) {
        if (box.type != tag("dref"))
            return skipped(box.type);
        if (!validFullBox(box.body, 8))
            return false;
        // The declared entry count must equal the entries found and be at least 1, and each entry
        // body must hold at least 4 bytes. body.size + 8 is the alias entry's full size including
        // its header.
        const std::uint32_t entries = box.body.u32(4);
        std::uint32_t count = 0;
        const bool tiled = eachChild(box.body.from(8), [&](const Box& entry) {
            // Long aliases name other files, which the demuxer reads in a way of its own.
            return ++count <= entries && !(entry.type == tag("alis") && entry.body.size + 8 > 150) && entry.body.size >= 4;
        });
        return tiled && count == entries && entries >= 1;
    });
}

bool readMediaInformation(Bytes body, Track& track)
{
    // One media information box per track.
    if (++track.mediaInformation > 1)
        return false;
    return eachChild(body, [&](const Box& box) {
        switch (box.type) {
        case tag("stbl"):
            return readSampleTable(box.body, track);
        case tag("dinf"):
            return plainDataReferences(box.body);
        case tag("hdlr"):
            return harmlessHandler(box.body);
        default:
            return skipped(box.type);
        }
    });
}

bool readMedia(Bytes body, Track& track)
{
    return eachChild(body, [&](const Box& box) {
        switch (box.type) {
        case tag("mdhd"): {
            // Once only, and before minf. Version 1 uses 64-bit times, so its timescale is at 20
            // and its duration at 24; version 0 has them at 12 and 16.
            if (++track.mediaHeaders > 1 || track.mediaInformation || !validFullBox(box.body, 4))
                return false;
            const Byte version = box.body.u8(0);
            if (version > 1 || box.body.size < (version == 1 ? 36u : 24u))
                return false;
            track.timescale = box.body.u32(version == 1 ? 20 : 12);
            const std::uint64_t duration = version == 1 ? box.body.u64(24) : box.body.u32(16);
            if (track.timescale == 0 || track.timescale > int32Max || duration > std::uint64_t{largestCount})
                return false;
            track.mediaDuration = static_cast<std::int64_t>(duration);
            return true;
        }
        case tag("hdlr"):
            // Once only and before minf, and it must be a sound handler; any other kind refuses
            // the whole file.
            if (++track.handlers > 1 || track.mediaInformation || !validFullBox(box.body, 24))
                return false;
            track.sound = box.body.u32(8) == tag("soun");
            return track.sound;
        case tag("minf"):
            // Requires the media header and handler to have come first.
            return track.mediaHeaders == 1 && track.handlers == 1 && readMediaInformation(box.body, track);
        default:
            return skipped(box.type);
        }
    });
}

bool readEdits(Bytes body, Track& track)
{
    // One edit box per track.
    if (++track.editBoxes > 1)
        return false;
    return eachChild(body, [&](const Box& box) {
        if (box.type != tag("elst"))
            return skipped(box.type);
        if (++track.editLists > 1 || !validFullBox(box.body, 8))
            return false;
        const Byte version = box.body.u8(0);
        const std::uint32_t entries = box.body.u32(4);
        const std::size_t entrySize = version == 1 ? 20 : 12;
        // At most one edit; an empty list passes and leaves the track unedited.
        if (version > 1 || box.body.size != 8 + std::uint64_t{entries} * entrySize || entries > 1)
            return false;
        if (entries == 0)
            return true;
        // One edit showing the media from a point on at normal rate: the usual way to hide the
        // encoder's priming samples.
        const std::uint64_t duration = version == 1 ? box.body.u64(8) : box.body.u32(8);
        // In version 0 the media time is a signed 32-bit value, so an all-ones field comes out as
        // -1 and is refused below.
        const std::int64_t mediaTime = version == 1 ? static_cast<std::int64_t>(box.body.u64(16))
                                                    : static_cast<std::int32_t>(box.body.u32(12));
        const std::uint32_t rate = box.body.u32(version == 1 ? 24 : 16);
        // Only a rate of exactly 1.0 is accepted.
        if (mediaTime < 0 || mediaTime > largestCount || duration > std::uint64_t{largestCount} || rate != fixedOne)
            return false;
        track.edited = true;
        // Kept in the movie time scale; streamDuration rescales it.
        track.editDuration = static_cast<std::int64_t>(duration);
        return true;
    });
}

// Metadata the demuxer reads as text (or cover art); the few entries it can reject are refused.
bool plainUserData(Bytes body)
{
    return eachChild(body, [&](const Box& box) {
        if (box.type == tag("meta")) {
            // A full box whose first child is its handler, as the demuxer looks for it word by word.
            if (box.body.size < 16 || box.body.u32(0) != 0 || box.body.u32(8) != tag("hdlr"))
                return false;
            return eachChild(box.body.from(4), [&](const Box& inner) {
                switch (inner.type) {
                case tag("hdlr"):
                    return harmlessHandler(inner.body);
                case tag("ilst"):
                    return eachChild(inner.body, [&](const Box& item) {
                        // An item passes when its type is not demuxed, or when it is ---- or free.
                        return !demuxed(item.type) || item.type == tag("----") || item.type == tag("free");
                    });
                case tag("free"):
                    return true;
                default:
                    return skipped(inner.type);
                }
            });
        }
        if (box.type == tag("free"))
            return true;
        // Any other demuxed type in user data is refused, as are loci and HMMT.
        if (demuxed(box.type) || box.type == tag("loci") || box.type == tag("HMMT"))
            return false;
        // A text entry whose length field would make the demuxer read past its box.
        if (box.body.size > 4) {
            // For example, with a 10-byte body a length of 8 (above 6 and at most 10) is refused,
            // while a length of 20 passes.
            const std::uint16_t length = box.body.u16(0);
            if (length > box.body.size - 4 && length <= box.body.size)
                return false;
        }
        return true;
    });
}

bool readTrack(Bytes body, Movie& movie)
{
    Track& track = movie.track;
    // The movie header must come before the track, and only one track is allowed.
    if (++movie.tracks > 1 || movie.headers != 1)
        return false;
    return eachChild(body, [&](const Box& box) {
        switch (box.type) {
        case tag("tkhd"): {
            if (++track.headers > 1 || !validFullBox(box.body, 4))
                return false;
            const Byte version = box.body.u8(0);
            // Only the header's version and size are checked.
            return version <= 1 && box.body.size >= (version == 1 ? 96u : 84u);
        }
        case tag("edts"):
            return readEdits(box.body, track);
        case tag("mdia"):
            return readMedia(box.body, track);
        case tag("udta"):
            return plainUserData(box.body);
        default:
            return skipped(box.type);
        }
    });
}

bool readMovie(Bytes body, Movie& movie)
{
    return eachChild(body, [&](const Box& box) {
        switch (box.type) {
        case tag("mvhd"): {
            // Once only. Version 1 has its timescale at 20 and version 0 at 12.
            if (++movie.headers > 1 || !validFullBox(box.body, 4))
                return false;
            const Byte version = box.body.u8(0);
            if (version > 1 || box.body.size < (version == 1 ? 112u : 100u))
                return false;
            movie.timescale = box.body.u32(version == 1 ? 20 : 12);
            return movie.timescale != 0 && movie.timescale <= int32Max;
        }
        case tag("trak"):
            return readTrack(box.body, movie);
        case tag("udta"):
            return plainUserData(box.body);
        default:
            return skipped(box.type);
        }
    });
}

// The stream length as the demuxer sets it, in media time scale units; none unless positive.
std::optional<std::int64_t> streamDuration(const Movie& movie)
{
    const Track& track = movie.track;
    // Each required box exactly once, on a sound track.
    if (movie.tracks != 1 || movie.headers != 1 || track.headers != 1 || !track.sound || track.mediaInformation != 1
        || track.sampleTables != 1 || track.descriptions != 1 || track.timeTables != 1 || track.sizeTables != 1
        || track.chunkTables != 1 || track.chunkMaps != 1)
        return std::nullopt;
    // Every sample indexed, each in exactly one chunk and with one time delta: otherwise the
    // demuxer stops building its index early, before the edit is applied.
    if (track.samples < 1 || track.chunks < 1 || track.timedSamples != track.samples || track.onlyUnitDeltas
        || mappedSamples(track) != track.samples)
        return std::nullopt;
    // For example a media duration of 441000 and a time table total of 441344 give 441000. An edit
    // of 9990 at movie scale 1000 rescales to 440559 at media scale 44100, so the result is
    // 440559.
    std::int64_t duration = track.mediaDuration;
    if (track.timedDuration > 0)
        duration = std::min(duration, track.timedDuration);
    if (track.edited)
        duration = std::min(duration, rescale(track.editDuration, track.timescale, movie.timescale));
    if (duration <= 0)
        return std::nullopt;
    return duration;
}

// A window over the file, moved by one read whenever the bytes asked for lie outside it.
class Window {
public:
    // Reads go straight to the descriptor with pread, so the file position is never used or moved.
    Window(int fd, std::int64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

    // The `length` bytes at `offset`, or none when the file does not hold them.
    std::optional<Bytes> at(std::int64_t offset, std::int64_t length)
    {
        // Rejects any range that is not wholly inside the file.
        if (offset < 0 || length < 0 || offset > fileSize_ || length > fileSize_ - offset)
            return std::nullopt;
        // Rereads unless the whole range is already buffered. For example a request for 16 bytes
        // at 100 in a 10000-byte file reads 4112 bytes from 100, and later requests inside [100,
        // 4212) are served from memory.
        if (offset < start_ || offset + length > start_ + static_cast<std::int64_t>(buffer_.size())) {
            const std::int64_t size = std::min<std::int64_t>(fileSize_ - offset, length + std::int64_t{windowSize});
            buffer_.resize(static_cast<std::size_t>(size));
            std::size_t done = 0;
            while (done < buffer_.size()) {
                // The loop continues after short reads. End of file or an error clears the buffer
                // and gives no result.
                const ssize_t got = ::pread(fd_, buffer_.data() + done, buffer_.size() - done, offset + static_cast<std::int64_t>(done));
                if (got <= 0) {
                    buffer_.clear();
                    start_ = 0;
                    return std::nullopt;
                }
                done += static_cast<std::size_t>(got);
            }
            start_ = offset;
        }
        // The view points into buffer_ and stays valid only until a later call that rereads.
        return Bytes{buffer_.data() + (offset - start_), static_cast<std::size_t>(length)};
    }

private:
    int fd_;
    std::int64_t fileSize_;
    std::int64_t start_ = 0;
    std::vector<Byte> buffer_;
};

} // namespace

std::optional<double> Mp4Header::soundDuration(const QString& path)
{
    const ReadOnlyFile file(path);
    const auto identity = file.identity();
    // A file without an identity gives no result.
    return identity ? soundDuration(file.fd(), identity->size) : std::nullopt;
}

std::optional<double> Mp4Header::soundDuration(int fd, std::int64_t fileSize)
{
    Window window(fd, fileSize);
    // A leading ID3 tag is skipped by the library before the demuxer starts.
    const auto lead = window.at(0, std::min<std::int64_t>(fileSize, 8));
    // Files shorter than 8 bytes, and those beginning with an ID3 tag, get no result here.
    if (!lead || lead->size < 8 || !std::memcmp(lead->data, "ID3", 3))
        return std::nullopt;

    Movie movie;
    int movies = 0;
    int fileTypes = 0;
    std::int64_t offset = 0;
    for (int boxes = 0; offset < fileSize; ++boxes) {
        if (boxes == maximumTopLevelBoxes)
            return std::nullopt;
        // Up to 16 bytes, enough for a 64-bit size.
        const auto header = window.at(offset, std::min<std::int64_t>(fileSize - offset, 16));
        if (!header || header->size < 8)
            return std::nullopt;
        const std::uint32_t type = header->u32(4);
        std::int64_t size = header->u32(0);
        std::int64_t headerSize = 8;
        if (size == 1) {
            // A 64-bit size above the int64 maximum is refused, so the sums below stay signed.
            if (header->size < 16 || header->u64(8) > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                return std::nullopt;
            size = static_cast<std::int64_t>(header->u64(8));
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - offset; // the last box runs to the end of the file
        }
        if (size < headerSize || size > fileSize - offset)
            return std::nullopt;
        switch (type) {
        case tag("moov"): {
            // One movie box within the size limit, read whole into the window and parsed from
            // memory.
            if (++movies > 1 || size > maximumMovieSize)
                return std::nullopt;
            const auto box = window.at(offset + headerSize, size - headerSize);
            if (!box || !readMovie(*box, movie))
                return std::nullopt;
            break;
        }
        case tag("ftyp"): {
            // Once only, before the movie box, with a body of at least 8 bytes and no larger than
            // the window. The brand checked is the body's first word.
            if (++fileTypes > 1 || movies || size - headerSize < 8 || size > std::int64_t{windowSize})
                return std::nullopt;
            const auto box = window.at(offset + headerSize, 4);
            if (!box || box->u32(0) == tag("avif") || box->u32(0) == tag("aaxc"))
                return std::nullopt;
            break;
        }
        case tag("mdat"):
        case tag("free"):
        case tag("wide"):
            break;
        default:
            // Boxes the demuxer does not know are skipped unread.
            if (demuxed(type))
                return std::nullopt; // fragments, indexes, compressed movies, stray tracks
            break;
        }
        offset += size;
    }
    // Exactly one movie box is required.
    if (movies != 1)
        return std::nullopt;
    // For example 440559 at a timescale of 44100 gives about 9.99 seconds.
    const auto duration = streamDuration(movie);
    if (!duration)
        return std::nullopt;
    // As the library reports it: the duration times the time base 1/timescale.
    return static_cast<double>(*duration) * (1.0 / static_cast<double>(movie.track.timescale));
}

} // namespace Platform
