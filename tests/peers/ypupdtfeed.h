// What the loopback Update Server answers: nothing new (an end of update with date 0), a scripted
// update stream for a data kind and area, or the stream of the sites published through the App
// Server since the last update request. Streams go out as blob packets followed by the end of
// update; the two menu requests get empty menus.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/ypupdtserver.h"

class ypUpdtFeed {
public:
    // published: hands out the stream of newly published sites (empty when none); may be null.
    explicit ypUpdtFeed(std::function<ypBytes()> published = nullptr);
    // Answers the first update request of that data kind (and, for lots and logos, that area code)
    // with the stream, dated `date` (nonzero).
    void add(uint32_t kind, uint32_t area, const ypBytes &stream, uint32_t date);
    // The script for a ypUpdtServer; the feed must outlive it.
    ypUpdtServer::Script script();

    // One file of an update stream: the u16 control code, the name as a BYTE text with its zero,
    // the u32 data length and the data (codes 3, 4, 5 and 10).
    static void appendFile(ypBytes &stream, uint16_t code, const std::string &name, const ypBytes &data);

private:
    struct Scripted {
        uint32_t kind, area, date;
        ypBytes stream;
    };
    std::vector<ypUpdtFrame> answer(const ypUpdtRequest &r);
    std::function<ypBytes()> m_published;
    std::mutex m_lock;
    std::vector<Scripted> m_scripted;
    uint32_t m_nextBlob = 1;
};
