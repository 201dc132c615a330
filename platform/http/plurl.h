// Splitting URLs into their parts (libcurl's URL parser), and the scheme and host checks built on
// it that the client and the page viewer make before they open or compare a URL.
#pragma once
#include <string>

typedef struct {
    std::string scheme;   // lower case, as the parser gives it ("http", "file")
    std::string host;     // empty for a URL without one (a "file:" URL)
    std::string path;     // "/" at least for a URL with a host
    int port;             // the scheme's default when the URL names none; 0 when unknown
} plUrlParts_t;

// 1 with the parts in *out (when given); 0 when the text is not a URL with a scheme, or when the
// transfer library cannot be loaded.
int plUrlSplit(const char *url, plUrlParts_t *out);

// 1 when the URL splits and its scheme is http or https.
int plUrlIsWeb(const char *url);

// A "file:" URL that names an existing file inside the folder: 1 with its full, resolved name in
// *path (symbolic links and ".." followed). A relative name ("file:pages/a.html") is taken from
// the program folder. 0 for any other URL, a file that does not exist, or one that resolves
// outside the folder.
int plUrlFileInside(const char *url, const std::string &folder, std::string *path);

// The "file://" URL of an absolute file name, its bytes percent-encoded where a URL needs it.
std::string plUrlFromFile(const std::string &path);
