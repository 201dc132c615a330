// Wave files for the sound mixer: the RIFF chunks are walked with every size checked against the
// bytes at hand, and names are found under the program folder without regard to case.
#include "platform/sound/plwave.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/kernel/plpath.h"

// Turns a RIFF wave file into PCM samples. plWaveReadFile resolves a content name to a path, reads
// the whole file and hands the bytes to plWaveParse, which locates the format and data chunks;
// plWaveFromFormat then checks the format and copies the samples, and also serves callers that
// hold a bare format. On failure the result is false with a reason, and *out is untouched because
// it is filled only after the last check.
static uint32_t s_Le32(const uint8_t *p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint16_t s_Le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | p[1] << 8);
}

// Stores the reason if the caller asked for one; the constant false lets a failed check report and
// return in one statement.
static bool s_Why(std::string *why, const std::string &text)
{
    if (why)
        *why = text;
    return false;
}

bool plWaveFromFormat(const uint8_t *format, const uint8_t *samples, size_t length, plWavePcm_t *out,
                      std::string *why)
{
    if (!format || !out)
        return s_Why(why, "no wave format");
    uint16_t tag = s_Le16(format);
    uint16_t channels = s_Le16(format + 2);
    uint32_t rate = s_Le32(format + 4);
    uint16_t bits = s_Le16(format + 14);
    if (tag != 1)
        return s_Why(why, "wave format " + std::to_string(tag) + " is not PCM");
    if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate < 1 || rate > 384000)
        return s_Why(why, "PCM wave of " + std::to_string(channels) + " channels, " + std::to_string(bits) +
                              " bits, " + std::to_string(rate) + " Hz is not playable");
    // The checks above keep the frame size from being zero in the division. 16-bit stereo gives 2
    // * 16 / 8 = 4 bytes, so a length of 10 is cut to 8.
    size_t frame = (size_t)channels * bits / 8;
    length -= length % frame;
    if (length == 0 || !samples)
        return s_Why(why, "wave has no samples");
    out->channels = channels;
    out->bits = bits;
    out->rate = rate;
    out->samples.assign(samples, samples + length);
    return true;
}

bool plWaveParse(const uint8_t *bytes, size_t size, plWavePcm_t *out, std::string *why)
{
    if (size < 12 || memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0)
        return s_Why(why, "not a RIFF wave file");
    const uint8_t *format = nullptr;
    const uint8_t *data = nullptr;
    size_t dataLen = 0;
    size_t pos = 12;
    // Room for the 8-byte chunk header keeps size - body from wrapping. The walk ends once both
    // chunks are seen, in either order.
    while (pos + 8 <= size && !(format && data)) {
        uint32_t len = s_Le32(bytes + pos + 4);
        size_t body = pos + 8;
        size_t avail = size - body;
        if (memcmp(bytes + pos, "fmt ", 4) == 0) {
            // plWaveFromFormat reads 16 bytes without knowing the length, so both the declared
            // size and the bytes at hand must cover them. Extra bytes of a longer chunk are
            // ignored.
            if (len < 16 || avail < 16)
                return s_Why(why, "wave format chunk is short");
            format = bytes + body;
        } else if (memcmp(bytes + pos, "data", 4) == 0) {
            data = bytes + body;
            dataLen = len < avail ? len : avail;   // a cut-off data chunk plays what it holds
        }
        if (len > avail)
            break;
        // Chunks are padded to an even length: a 5-byte body moves pos on by 6.
        pos = body + len + (len & 1);
    }
    if (!format)
        return s_Why(why, "wave file has no format chunk");
    if (!data)
        return s_Why(why, "wave file has no data chunk");
    return plWaveFromFormat(format, data, dataLen, out, why);
}

// Turns a content name into a path under the program folder, matching each part without regard
// to case when the exact name is not there. Empty when the name may not be used.
static std::string s_FindUnderProgramDir(const char *name, std::string *why)
{
    std::string n(name ? name : "");
    for (char &c : n)
        if (c == '\\')
            c = '/';
    if (n.empty() || n[0] == '/' || (n.size() >= 2 && n[1] == ':')) {
        s_Why(why, "wave name \"" + n + "\" is not relative to the program folder");
        return std::string();
    }
    std::string path = plProgramDir();
    size_t start = 0;
    while (start <= n.size()) {
        size_t end = n.find('/', start);
        if (end == std::string::npos)
            end = n.size();
        std::string part = n.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            s_Why(why, "wave name \"" + n + "\" leaves the program folder");
            return std::string();
        }
        struct stat st;
        std::string exact = path + "/" + part;
        if (stat(exact.c_str(), &st) == 0) {
            path = exact;
            continue;
        }
        // Path takes the spelling found on disk, so the next part is looked up in a folder that
        // exists. Among names differing only in case, the first that readdir returns wins.
        DIR *d = opendir(path.c_str());
        std::string found;
        if (d) {
            while (struct dirent *e = readdir(d))
                if (strcasecmp(e->d_name, part.c_str()) == 0) {
                    found = e->d_name;
                    break;
                }
            closedir(d);
        }
        if (found.empty()) {
            s_Why(why, "no wave file \"" + n + "\"");
            return std::string();
        }
        path += "/" + found;
    }
    return path;
}

bool plWaveReadFile(const char *name, plWavePcm_t *out, std::string *why)
{
    std::string path = s_FindUnderProgramDir(name, why);
    if (path.empty())
        return false;
    FILE *fp = fopen(path.c_str(), "rb");
    if (!fp)
        return s_Why(why, "cannot open wave file \"" + std::string(name) + "\"");
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.insert(bytes.end(), buf, buf + got);
    // Must be asked before fclose, which ends the life of fp. On Linux a folder can be opened for
    // reading but fails in fread, and is refused here.
    bool readError = ferror(fp) != 0;
    fclose(fp);
    if (readError)
        return s_Why(why, "cannot read wave file \"" + std::string(name) + "\"");
    return plWaveParse(bytes.data(), bytes.size(), out, why);
}
