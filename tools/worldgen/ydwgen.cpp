// The world generator's driver: the site list, the content copied as it stands, the generated parts,
// and writing the program folder.
#include "tools/worldgen/ydwgen.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "runtime/yrand.h"
#include "tools/gen/ypackgen.h"
#include "tools/worldgen/ydwwork.h"

namespace fs = std::filesystem;

// ---- sites ----

static bool s_Word(const std::string &s)
{
    // The 24-character limit and narrow alphabet matter because these words become parts of file
    // names, such as "logos\<logo>.yif". The casts keep negative char values out of islower and
    // isdigit, where they are undefined.
    return !s.empty() && s.size() <= 24 &&
           std::all_of(s.begin(), s.end(), [](char c) { return islower((unsigned char)c) || isdigit((unsigned char)c) || c == '_'; });
}

// http or https to a host of the reserved example domains, nothing that could reach a real site.
static bool s_ExampleUrl(const std::string &url)
{
    size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return false;
    std::string s = url.substr(0, scheme);
    if (s != "http" && s != "https")
        return false;
    size_t end = url.find_first_of("/:?#", scheme + 3);
    std::string host = url.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
    for (char &c : host)
        c = (char)tolower((unsigned char)c);
    auto endsWith = [&](const std::string &tail) {
        // The size test comes first because the subtraction is unsigned and would wrap for a host
        // shorter than the tail.
        return host.size() >= tail.size() && host.compare(host.size() - tail.size(), tail.size(), tail) == 0;
    };
    if (host == "example.com" || host == "example.net" || host == "example.org")
        return true;
    bool dotted = endsWith(".example.com") || endsWith(".example.net") || endsWith(".example.org") ||
                  endsWith(".example");
    // A dotted host holds at least the 8 characters of ".example", so host[0] exists. The bare
    // ".example" is refused by its leading dot.
    return dotted && host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789.-") == std::string::npos &&
           host[0] != '.' && host.find("..") == std::string::npos;
}

// A page of the world's own "pages" folder as the viewer opens it: "file:pages/<word>.html".
static bool s_WorldPage(const std::string &page)
{
    const std::string head = "file:pages/", tail = ".html";
    // Head and tail take 11 and 5 characters, so a page needs at least 17: "file:pages/.html" has
    // 16 and fails for want of a name. The size test also keeps the two compares from overlapping
    // or running out of range.
    if (page.size() <= head.size() + tail.size() || page.compare(0, head.size(), head) != 0 ||
        page.compare(page.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    return s_Word(page.substr(head.size(), page.size() - head.size() - tail.size()));
}

// The loose file a world page names: "pages\<word>.html".
static std::string s_PageFile(const std::string &page)
{
    // Expects a page that s_WorldPage accepted. "file:pages/shop.html" gives "pages\shop.html",
    // the form s_Tree gives the names of loose files.
    return "pages\\" + page.substr(strlen("file:pages/"));
}

// Reads a whole cell as a number from lo to hi, both included; out is untouched on failure.
static bool s_Number(const std::string &s, double lo, double hi, double *out)
{
    char *end = nullptr;
    double v = strtod(s.c_str(), &end);
    // An empty cell leaves *end at the terminator just as a good number does, so it needs its own
    // test. "12x" stops at the x and fails. The range test is negated so that NaN, for which both
    // comparisons are false, is refused too.
    if (s.empty() || *end || !(v >= lo && v <= hi))
        return false;
    *out = v;
    return true;
}

// Appends one site per data line and stops at the first bad one, leaving the sites before it in
// the list. Callers must therefore drop the list when this returns false.
bool ydwParseSites(const std::string &text, std::vector<ydwSite_t> *sites, std::string *why)
{
    std::istringstream in(text);
    std::string line;
    std::set<std::string> names, logos;
    for (int number = 1; std::getline(in, line); number++) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f;
        std::stringstream ls(line);
        // Cells are split at each comma with no quoting, so a title cannot contain one. A comma at
        // the very end adds no cell: eight fields followed by "," still count as eight, a site
        // without a page.
        for (std::string cell; std::getline(ls, cell, ',');)
            f.push_back(cell);
        std::string at = "sites.csv line " + std::to_string(number) + ": ";
        if (f.size() != 8 && f.size() != 9)
            return ydwFail(why, at + "expected name,logo,kind,x,y,heading,title,url[,page]");
        ydwSite_t s;
        double x, y, heading;
        s.name = f[0], s.logo = f[1], s.kind = f[2], s.title = f[6], s.url = f[7];
        // The assignment inside the test fills s.page only for nine fields. Otherwise it stays
        // empty, which ydwBuild reads as a site with no page.
        if (f.size() == 9 && !s_WorldPage(s.page = f[8]))
            return ydwFail(why, at + "the page must be file:pages/<name>.html, the name in lower-case letters, "
                                     "digits and '_'");
        if (!s_Word(s.name) || !s_Word(s.logo))
            return ydwFail(why, at + "name and logo are lower-case letters, digits and '_'");
        if (s.kind != "ad" && s.kind != "bd")
            return ydwFail(why, at + "kind is \"ad\" or \"bd\"");
        if (!s_Number(f[3], 0, 1048576.0 * 2, &x) || !s_Number(f[4], 0, 1048576.0 * 2, &y) ||
            !s_Number(f[5], 0, 359, &heading))
            return ydwFail(why, at + "bad position or heading");
        if (s.title.empty() || s.title.size() > 24)
            return ydwFail(why, at + "the title takes 1 to 24 characters");
        if (!s_ExampleUrl(s.url))
            return ydwFail(why, at + "the URL must be http or https on a reserved example domain");
        if (!names.insert(s.name).second || !logos.insert(s.logo).second)
            return ydwFail(why, at + "name or logo used twice");
        // The heading loses its fraction here: 90.5 passes the range test and becomes 90.
        s.x = (float)x, s.y = (float)y, s.heading = (int)heading;
        sites->push_back(s);
    }
    if (sites->empty())
        return ydwFail(why, "sites.csv names no site");
    return true;
}

// ---- content as it stands ----

// Every file under root, sorted by name, with "\" between folders; lower case when asked.
static bool s_Tree(const fs::path &root, bool lower, std::vector<ydwFile_t> *out, std::string *why)
{
    std::error_code ec;
    if (!fs::is_directory(root, ec))
        return ydwFail(why, root.string() + ": no such folder");
    std::vector<ydwFile_t> files;
    // With the error_code forms a failure ends the loop just as the last file does, which is why
    // ec is looked at again below.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file())
            continue;
        std::string name = fs::relative(it->path(), root).generic_string();
        std::replace(name.begin(), name.end(), '/', '\\');
        if (lower)
            std::transform(name.begin(), name.end(), name.begin(), [](char c) { return (char)tolower((unsigned char)c); });
        files.push_back({name, ydwReadWhole(it->path().string())});
    }
    if (ec)
        return ydwFail(why, root.string() + ": " + ec.message());
    // Directory iteration has no fixed order; sorting gives the same list for the same content.
    // Only this folder's files are sorted, then added behind what out already holds.
    std::sort(files.begin(), files.end(), [](const ydwFile_t &a, const ydwFile_t &b) { return a.name < b.name; });
    out->insert(out->end(), files.begin(), files.end());
    return true;
}

// Fills w, which should come in empty, in a fixed order: sites first, because the page check, the
// site models and the logos walk that list, then copied content, then generated parts, and last
// the name checks over everything. On failure w stays partly filled and must not be written.
bool ydwBuild(const std::string &contentDir, ydwWorld_t *w, std::string *why)
{
    fs::path content(contentDir);
    std::error_code ec;
    if (!fs::is_regular_file(content / "sites.csv", ec))
        return ydwFail(why, (content / "sites.csv").string() + ": missing");
    if (!ydwParseSites(ydwReadWhole((content / "sites.csv").string()), &w->sites, why) ||
        !s_Tree(content / "loose", false, &w->loose, why) || !s_Tree(content / "packed", true, &w->packed, why))
        return false;
    // Every sign's page ships with the world: a click on it never leads nowhere.
    for (const ydwSite_t &s : w->sites) {
        if (s.page.empty())
            continue;
        std::string file = s_PageFile(s.page);
        // The match is exact in case. Loose names keep theirs while page names are lower case, so
        // a file "Shop.html" does not serve "file:pages/shop.html".
        if (std::none_of(w->loose.begin(), w->loose.end(), [&](const ydwFile_t &f) { return f.name == file; }))
            return ydwFail(why, "sites.csv: the page of site " + s.name + " is not in loose\\pages: " + s.page);
    }
    // The generated parts share the process's random sequence through the terrain hash: start it
    // where the client starts it.
    yrSrand(1);
    if (!ydwTerrain(w, why))
        return false;
    ydwModels(w);
    if (!ydwPictures(w, why) || !ydwInterface(w, why))
        return false;
    ydwHudImages(w);
    ydwSiteActors(w);
    ydwAvatars(w);
    ydwGalleries(w);

    // Packed names in lower case: the file manager's wildcard searches expect them so.
    std::set<std::string> seen;
    // Copied and generated files share this list, so a content file cannot silently replace a
    // generated one: "packed\Cardinal.y3c" becomes "cardinal.y3c" and collides with the compass
    // model.
    for (ydwFile_t &f : w->packed) {
        std::transform(f.name.begin(), f.name.end(), f.name.begin(), [](char c) { return (char)tolower((unsigned char)c); });
        if (!seen.insert(f.name).second)
            return ydwFail(why, "\"" + f.name + "\" is made twice");
    }
    for (const ydwFile_t &f : w->loose) {
        // Only the key is lowered; the loose file is written under its own spelling.
        std::string key = f.name;
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return (char)tolower((unsigned char)c); });
        if (seen.count(key))
            return ydwFail(why, "\"" + f.name + "\" would be both packed and loose");
    }
    return true;
}

// ---- writing ----

static bool s_Put(const fs::path &path, const std::string &bytes, std::string *why)
{
    std::error_code ec;
    // The result is not tested here: if the folder is missing, the stream below fails to open and
    // flush reports it.
    fs::create_directories(path.parent_path(), ec);
    fs::path temp = path;
    temp += ".new";
    {
        // The bytes go to a ".new" file beside the target and are renamed over it once complete,
        // so a failed write leaves an earlier file as it was. The inner block closes the stream
        // first, since Windows does not normally rename an open file.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), (std::streamsize)bytes.size());
        if (!out.flush())
            return ydwFail(why, temp.string() + ": cannot write");
    }
    fs::rename(temp, path, ec);
    if (ec)
        return ydwFail(why, path.string() + ": " + ec.message());
    return true;
}

// Packs all packed files as one pack named "world", then writes the pack files, the loose files
// and the index. It deletes nothing, so files from an earlier run that are no longer made stay in
// the program folder.
bool ydwWrite(const ydwWorld_t &w, const std::string &programDir, std::string *why)
{
    ypgPack_t pack;
    pack.name = "world";
    for (const ydwFile_t &f : w.packed)
        pack.files.push_back({f.name, f.bytes});
    ypgImage_t image = ypgBuild({pack});
    fs::path root(programDir);
    for (size_t i = 0; i < image.packs.size(); i++)
        if (!s_Put(root / "Packages" / image.packFileNames[i], image.packs[i], why))
            return false;
    for (const ydwFile_t &f : w.loose) {
        std::string rel = f.name;
        // Names use "\" inside the world; "/" is taken as a separator by std::filesystem on every
        // platform.
        std::replace(rel.begin(), rel.end(), '\\', '/');
        if (!s_Put(root / rel, f.bytes, why))
            return false;
    }
    // Site updates and the tests put their files here; the generator leaves it as it finds it.
    std::error_code ec;
    fs::create_directories(root / "updates", ec);
    // The index last: the build takes it as the mark of a whole world.
    return s_Put(root / "Packages" / "yfPackFileIndex.dat", image.index, why);
}
