// URL splitting over curl_url, and the checks that decide whether a URL may be opened.
#include "platform/http/plurl.h"

#include "platform/http/plcurl.h"

#include <cstring>
#include <filesystem>
#include <strings.h>
#include <system_error>

#include "platform/kernel/plpath.h"

static std::string s_Part(const plCurl_t *cu, CURLU *h, CURLUPart part, unsigned flags)
{
    char *text = nullptr;
    std::string out;
    if (cu->curl_url_get(h, part, &text, flags) == CURLUE_OK && text)
        out = text;
    cu->curl_free(text);
    return out;
}

int plUrlSplit(const char *url, plUrlParts_t *out)
{
    const plCurl_t *cu = url && *url ? plCurl() : nullptr;
    if (!cu)
        return 0;
    CURLU *h = cu->curl_url();
    if (!h)
        return 0;
    // No scheme guessing: a bare "example.com" is not a URL here.
    int ok = cu->curl_url_set(h, CURLUPART_URL, url, CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    if (ok && out) {
        out->scheme = s_Part(cu, h, CURLUPART_SCHEME, 0);
        out->host = s_Part(cu, h, CURLUPART_HOST, 0);
        out->path = s_Part(cu, h, CURLUPART_PATH, 0);
        std::string port = s_Part(cu, h, CURLUPART_PORT, CURLU_DEFAULT_PORT);
        out->port = port.empty() ? 0 : atoi(port.c_str());
    }
    cu->curl_url_cleanup(h);
    return ok;
}

int plUrlIsWeb(const char *url)
{
    plUrlParts_t parts;
    if (!plUrlSplit(url, &parts))
        return 0;
    return parts.scheme == "http" || parts.scheme == "https";
}

// The file name of a "file:" URL, percent-decoded; false when it is not one or decodes to a NUL.
static bool s_FileName(const char *url, std::string *name)
{
    if (!url || strncasecmp(url, "file:", 5) != 0)
        return false;
    const char *p = url + 5;
    if (p[0] == '/' && p[1] == '/') {
        p += 2;
        // Only the local machine: "file:///x" or "file://localhost/x".
        if (strncasecmp(p, "localhost/", 10) == 0)
            p += 9;
        else if (*p != '/')
            return false;
    }
    size_t len = strcspn(p, "?#");
    const plCurl_t *cu = plCurl();
    if (!cu)
        return false;
    int outLen = 0;
    char *decoded = cu->curl_easy_unescape(nullptr, p, (int)len, &outLen);
    if (!decoded)
        return false;
    std::string out(decoded, (size_t)outLen);
    cu->curl_free(decoded);
    if (out.find('\0') != std::string::npos)
        return false;   // "%00" would cut the name short
    if (out.empty())
        return false;
    *name = out;
    return true;
}

int plUrlFileInside(const char *url, const std::string &folder, std::string *path)
{
    std::string name;
    if (!s_FileName(url, &name) || folder.empty())
        return 0;
    namespace fs = std::filesystem;
    fs::path p(name);
    if (p.is_relative())
        p = fs::path(plProgramDir()) / p;
    std::error_code ec1, ec2;
    fs::path file = fs::canonical(p, ec1);
    fs::path root = fs::canonical(fs::path(folder), ec2);
    if (ec1 || ec2 || !fs::is_regular_file(file, ec1))
        return 0;
    // Inside means below the folder part by part, not merely sharing a prefix ("pages2").
    auto f = file.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++f) {
        if (f == file.end() || *f != *r)
            return 0;
    }
    if (path)
        *path = file.string();
    return 1;
}

std::string plUrlFromFile(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "file://";
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-._~", c)) {
            out += (char)c;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}
