// Page server handler.
#include "tests/peers/yppageserver.h"

#include "platform/kernel/plfile.h"

// Turns an HTTP request into a file read below one folder and a complete reply. The handler made
// by ypPageHandler passes a GET target through s_Name, opens the resulting name, reads the file
// whole and labels it through s_Type; a refused name or a failed open ends in the same 404. No
// state outlives a request except the captured copy of the folder. The type comes from the text
// after the last dot, case-sensitively, so "PAGE.HTML" gets the octet-stream fallback.
static std::string s_Type(const std::string &name)
{
    size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (ext == "html" || ext == "htm")
        return "text/html";
    if (ext == "gif")
        return "image/gif";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "png")
        return "image/png";
    if (ext == "css")
        return "text/css";
    if (ext == "txt")
        return "text/plain";
    return "application/octet-stream";
}

// The path of a request target as a name below the folder, or "" when it is not a plain one.
static std::string s_Name(std::string target)
{
    // Cutting the query first lets "/?x=1" become "/" and so index.html.
    size_t q = target.find_first_of("?#");
    if (q != std::string::npos)
        target.resize(q);
    if (target.empty() || target[0] != '/')
        return "";
    if (target == "/")
        return "index.html";
    std::string name = target.substr(1);
    size_t from = 0;
    // The bound is inclusive so that a trailing slash yields one last empty part: "img/" has size
    // 4, from reaches 4, and the name is refused.
    while (from <= name.size()) {
        size_t end = name.find('/', from);
        std::string part = name.substr(from, end == std::string::npos ? std::string::npos : end - from);
        // The leading-dot test covers ".." as well as hidden files. Percent escapes are refused,
        // not decoded, so the name checked is the name opened.
        if (part.empty() || part[0] == '.' || part.find_first_of("\\%:") != std::string::npos)
            return "";
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return name;
}

ypHttpServer::Handler ypPageHandler(const std::string &folder)
{
    return [folder](const ypHttpRequest &req) {
        ypHttpResponse r;
        std::string name = req.method == "GET" ? s_Name(req.target) : "";
        plFile_t f = name.empty() ? PL_FILE_NONE : plFileOpen((folder + "/" + name).c_str(), PL_OPEN_READ);
        if (f == PL_FILE_NONE) {
            r.bytes = ypHttpReply(404, "<html><body>Not found</body></html>", "Content-Type: text/html\r\n");
            return r;
        }
        std::string body;
        int64_t size = plFileSize(f);
        // The limit is inclusive: 64 << 20 is 67108864 bytes.
        if (size >= 0 && size <= (64 << 20)) {
            body.resize((size_t)size);
            if (plFileRead(f, body.data(), body.size()) != (long)body.size())
                body.clear();
        }
        plFileClose(f);
        r.bytes = ypHttpReply(200, body, "Content-Type: " + s_Type(name) + "\r\n");
        return r;
    };
}
