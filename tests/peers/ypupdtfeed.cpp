// Update Server answers built from scripted and published streams.
#include "tests/peers/ypupdtfeed.h"

#include "platform/kernel/plclock.h"
#include "runtime/ybyteorder.h"

// Answers an update request from one of two sources: the published stream is asked for first, and
// the scripted entries are searched only when it is empty. A stream found goes out as blob packets
// under a fresh blob number, then an end of update with its date, while menu requests leave early.
// m_lock covers the scripted list and the blob counter, so streams can be added while requests are
// answered.
#define YP_PACKET 4000

ypUpdtFeed::ypUpdtFeed(std::function<ypBytes()> published) : m_published(std::move(published)) {}

void ypUpdtFeed::add(uint32_t kind, uint32_t area, const ypBytes &stream, uint32_t date)
{
    std::lock_guard<std::mutex> g(m_lock);
    m_scripted.push_back(Scripted{kind, area, date ? date : 1, stream});
}

ypUpdtServer::Script ypUpdtFeed::script()
{
    return [this](const ypUpdtRequest &r, int) { return answer(r); };
}

void ypUpdtFeed::appendFile(ypBytes &stream, uint16_t code, const std::string &name, const ypBytes &data)
{
    uint8_t c[2];
    ybPutU16(c, code);
    stream.insert(stream.end(), c, c + 2);
    // The length counts the closing zero, so "abc" gives 4; a name must stay within 254 characters
    // to fit the byte.
    stream.push_back((uint8_t)(name.size() + 1));
    stream.insert(stream.end(), name.begin(), name.end());
    stream.push_back(0);
    ybAppendU32(stream, (uint32_t)data.size());
    stream.insert(stream.end(), data.begin(), data.end());
}

std::vector<ypUpdtFrame> ypUpdtFeed::answer(const ypUpdtRequest &r)
{
    std::vector<ypUpdtFrame> out;
    if (r.msgId == 154 || r.msgId == 156) {   // empty menus: FindCat keeps the asked version
        ypBytes menu;
        if (r.msgId == 154)
            ybAppendU32(menu, r.version);
        ybAppendU32(menu, 0);
        out = ypUpdtServer::menu(r.msgId + 1, menu, YP_PACKET);
        if (r.msgId == 154)
            out.push_back(ypUpdtServer::endUpdate(0));
        return out;
    }
    ypBytes stream = m_published ? m_published() : ypBytes();
    uint32_t date = stream.empty() ? 0 : (uint32_t)plClockWallSeconds();
    {
        std::lock_guard<std::mutex> g(m_lock);
        for (size_t i = 0; stream.empty() && i < m_scripted.size(); i++) {
            const Scripted &s = m_scripted[i];
            // Kinds 0 to 2 match whatever the area; from 3 on the area must match too. The entry
            // is erased on use, so it answers once.
            if (s.kind == r.kind && (s.kind < 3 || s.area == r.area)) {
                stream = s.stream;
                date = s.date;
                m_scripted.erase(m_scripted.begin() + (long)i);
            }
        }
        if (!stream.empty())
            out = ypUpdtServer::blob(m_nextBlob++, stream, YP_PACKET);
    }
    out.push_back(ypUpdtServer::endUpdate(date));
    return out;
}
