/*
 * Unpacks the wanted entries of a zip archive below a target folder, using libzip, in two passes.
 * The first judges each entry's name, type and declared size without writing and collects the
 * accepted ones as steps. The second runs only when the declared total is acceptable; it makes the
 * folders and streams each file. An entry that fails there is recorded as skipped and the rest go
 * on. Listing applies the same name and type checks but writes nothing, and a separate class owns
 * a temporary folder for as long as the object lives.
 */
#include "tools/common/zip_extract.h"

// Before GDAL (through handles.h), whose TRUE and FALSE macros would hide the BOOL constants.
#include "tools/common/tool_files.h"

#include "platform/system/handles.h"
#include "platform/system/text_codec.h"

#include <zip.h>

#include <cerrno>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace toolcommon {

namespace {

constexpr zip_uint64_t kBlockSize = 65536;
// Deflate stops near 1:1000; the agency's GML and DEM archives expand about
// ten times, a nearly all-sea DEM archive under two hundred.
constexpr std::uint64_t kMaxExpansion = 200;
// A floor of 64 MB, so that a small archive is not refused by the ratio alone: 10 KB times 200
// would allow only about 2 MB.
constexpr std::uint64_t kMinExpansionCap = std::uint64_t(64) << 20;

// Judges by structure: the lead byte gives the length of the sequence, and each byte after it must
// have the form 10xxxxxx. The CP932 bytes 95 5C fail at once, because 95 is no lead byte and gives
// length 0.
bool IsValidUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // A sequence cut off by the end of the text fails here, so the loop below cannot read past
        // the end.
        if (length == 0 || i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> DecodedName(const char* raw)
{
    if (!raw)
        return std::nullopt;
    const std::string name(raw);
    if (IsValidUtf8(name))
        return name;
    // The name is decoded before any path handling. The second byte of a CP932 character can be
    // 5C, the code of a backslash, and splitting the raw bytes would tear such a character apart.
    std::string utf8;
    if (platform::Cp932ToUtf8(name, utf8))
        return utf8;
    return std::nullopt;
}


bool Wanted(const std::string& path, const std::vector<std::string>& endings)
{
    if (endings.empty())
        return true;
    for (const std::string& ending : endings) {
        if (EndsWithNoCase(path, ending))
            return true;
    }
    return false;
}

// Links, devices and pipes stored by Unix archivers.
bool IsSpecialEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0)
        return false;
    // The upper 16 bits are read as a Unix file mode only for entries marked as made on Unix.
    if (opsys != ZIP_OPSYS_UNIX)
        return false;
    const mode_t type = (attributes >> 16) & S_IFMT;
    // Type 0 means that no file type was stored, and the entry counts as an ordinary one. A mode
    // of octal 120777 has the link type and is special.
    return type != 0 && type != S_IFREG && type != S_IFDIR;
}

// Creates the folders of `relative` below `root` one by one, refusing to go
// through anything that is not a real folder.
bool MakeFolders(const std::string& root, const std::string& relative)
{
    std::string path = root;
    std::size_t start = 0;
    while (true) {
        // Only parts followed by a slash become folders: "a/b/c.shp" makes "a" and "a/b" and
        // leaves the file name alone.
        const std::size_t slash = relative.find('/', start);
        if (slash == std::string::npos)
            return true;
        path += "/" + relative.substr(start, slash - start);
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        // EEXIST does not tell what is there. lstat does not follow links, so a symbolic link
        // standing in the folder's place is refused even when it points to a folder.
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        start = slash + 1;
    }
}

constexpr const char* kLargerThanDeclared = "宣言された大きさを超えて展開されるため展開しません";

// Free bytes of the file system of `folder`; nullopt when it cannot be told.
std::optional<std::uint64_t> FreeBytes(const std::string& folder)
{
    struct statvfs info {};
    if (::statvfs(folder.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail counts in units of f_frsize and leaves out the blocks reserved for the superuser.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

// One entry into `target`; the reason when it fails. The entry's declared
// size must fit the free space, and its data must not grow past it: a small
// archive can otherwise fill the disk.
std::optional<std::string> WriteEntry(zip_t* archive, zip_uint64_t index, const std::string& root,
                                      const std::string& target)
{
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Without a declared size there is no limit to hold the data to, so such an entry is refused.
    if (zip_stat_index(archive, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return std::string("壊れているため展開できません");
    // Asked again for each entry, since the files written before it have used space. When the
    // figure is unknown the entry goes ahead, and a full disk shows as a failed write.
    const std::optional<std::uint64_t> free = FreeBytes(root);
    if (free && stat.size > *free)
        return std::string("作業フォルダーの空き容量が足りないため展開しません");
    // Opened before the target, so that an entry that cannot be read neither creates a file nor
    // empties an existing one.
    platform::ZipFileKeeper entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        return std::string("読み出せません（暗号化または未対応の圧縮）");
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link;
    // MakeFolders has checked only the folders above it. O_TRUNC replaces a file already there, so
    // of two entries with the same path the later one's data remains.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::string("書き込めません");
    std::vector<char> block(kBlockSize);
    bool ok = true;
    std::string reason;
    zip_uint64_t total = 0;
    while (true) {
        const zip_int64_t n = zip_fread(entry.get(), block.data(), block.size());
        if (n < 0) {
            ok = false;
            reason = zip_error_code_zip(zip_file_get_error(entry.get())) == ZIP_ER_INCONS ? kLargerThanDeclared
                                                                                          : "壊れているため展開できません";
            break;
        }
        if (n == 0)
            break;
        total += static_cast<zip_uint64_t>(n);
        // Tested before the block is written, so the file never grows past the declared size. With
        // 100000 declared and full reads, the first 65536 bytes are written and the second block,
        // which brings the total to 131072, is not.
        if (total > stat.size) {
            ok = false;
            reason = kLargerThanDeclared;
            break;
        }
        const char* data = block.data();
        zip_int64_t left = n;
        // write may take fewer bytes than it was given, so the rest of the block is offered again
        // from where it stopped.
        while (left > 0) {
            const ssize_t written = ::write(fd, data, static_cast<std::size_t>(left));
            if (written <= 0) {
                ok = false;
                reason = "書き込めません";
                break;
            }
            data += written;
            left -= written;
        }
        if (!ok)
            break;
    }
    // close stands first in the condition so that the descriptor is released after a failure too.
    // It can report a write error that came late; an earlier reason is kept.
    if (::close(fd) != 0 && ok) {
        ok = false;
        reason = "書き込めません";
    }
    // A partial file is removed, so that a target left behind by this function is a complete one.
    if (!ok) {
        ::unlink(target.c_str());
        return reason;
    }
    return std::nullopt;
}

constexpr std::uint64_t kNoLimit = UINT64_MAX;

std::string Megabytes(std::uint64_t bytes)
{
    // Rounds up, so that a small amount does not show as 0: 1 byte gives "1 MB" and 1048577 bytes
    // give "2 MB".
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MB";
}

// Why the archive is not extracted at all: its entries' declared sizes
// together exceed the free space, or grow past what real data expands to
// from an archive of its size (a few entries of a crafted archive can each
// fit alone and still fill the disk).
std::optional<std::string> RefusedWhole(const std::string& archivePath, const std::string& root,
                                        std::uint64_t declared)
{
    const std::optional<std::uint64_t> free = FreeBytes(root);
    if (free && declared > *free)
        return "展開すると合計 " + Megabytes(declared) + " になり、作業フォルダーの空き容量（" + Megabytes(*free) +
            "）を超えるため展開しません";
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(fs::path(archivePath), ec);
    // Without the archive's size the ratio cannot be judged, and only the free-space test above
    // applies.
    if (ec)
        return std::nullopt;
    // The division test keeps the product from overflowing. A 1 MB archive may declare 200 MB;
    // below about 328 KB the 64 MB floor is the larger value and decides.
    const std::uint64_t cap =
        std::max<std::uint64_t>(kMinExpansionCap, size > kNoLimit / kMaxExpansion ? kNoLimit : size * kMaxExpansion);
    if (declared > cap)
        return "展開すると合計 " + Megabytes(declared) + " になり、圧縮ファイルの大きさの " +
            std::to_string(kMaxExpansion) + " 倍を超えるため、壊れているか不正な圧縮ファイルとみなして展開しません";
    return std::nullopt;
}

} // namespace

// Works on the text alone and does not look at the disk. "a\.\b//c.txt" becomes "a/b/c.txt", while
// "a/../b" is refused although it would stay inside the folder.
std::optional<std::string> SafeEntryPath(const std::string& name)
{
    std::string unified = name;
    // Done first, so that the tests below also catch a leading backslash and "..\".
    for (char& c : unified) {
        if (c == '\\')
            c = '/';
    }
    if (unified.empty() || unified.front() == '/' || (unified.size() >= 2 && unified[1] == ':'))
        return std::nullopt;
    std::string result;
    std::size_t start = 0;
    // The last part has no slash after it; its end is set to the length, which moves start past
    // the end and stops the loop. For "a/" the final part is empty and is dropped.
    while (start <= unified.size()) {
        std::size_t slash = unified.find('/', start);
        if (slash == std::string::npos)
            slash = unified.size();
        const std::string part = unified.substr(start, slash - start);
        // Only a whole part counts, so a name such as "a..b" is accepted.
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!result.empty())
                result += '/';
            result += part;
        }
        start = slash + 1;
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

ZipExtraction ExtractZipEntries(const std::string& archivePath, const std::string& targetFolder,
                                const std::vector<std::string>& endings)
{
    ZipExtraction result;
    int error = 0;
    platform::ZipKeeper archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
    if (!archive) {
        result.error = "圧縮ファイルとして開けません";
        return result;
    }
    result.opened = true;
    std::string root = targetFolder;
    // Trailing slashes go, so that joined paths have a single separator: "/tmp/x//" becomes
    // "/tmp/x". A lone "/" is kept.
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();

    // Each entry is first judged, so that an archive whose entries together
    // would not fit is refused before anything is written.
    struct Step {
        zip_uint64_t index;
        std::string name;
        std::string safe;
        bool folder; // a folder to make, no file
    };
    std::vector<Step> steps;
    std::uint64_t declared = 0;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        // The raw flag gives the stored bytes. Otherwise libzip may convert the name from CP437 by
        // its own guess, and DecodedName would no longer see the original CP932.
        const std::optional<std::string> name = DecodedName(zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW));
        if (!name) {
            // There is no readable name to report, so the entry is identified by its index,
            // counted from 0.
            result.skipped.push_back({"#" + std::to_string(i), "名前を読めないため展開しません"});
            continue;
        }
        // Read from the stored name, because SafeEntryPath drops the trailing separator that marks
        // a folder.
        const bool isFolder = !name->empty() && (name->back() == '/' || name->back() == '\\');
        const std::optional<std::string> safe = SafeEntryPath(*name);
        if (!safe) {
            // SafeEntryPath does not say why it refused, so the start of the name is examined
            // again to choose the message.
            const bool climbs = !name->empty() && name->front() != '/' && name->front() != '\\'
                && !(name->size() >= 2 && (*name)[1] == ':');
            result.skipped.push_back(
                {*name, climbs ? "上位フォルダー（..）を含むため展開しません" : "絶対パスのため展開しません"});
            continue;
        }
        if (IsSpecialEntry(archive.get(), index)) {
            result.skipped.push_back({*name, "リンクなどの特殊なエントリーのため展開しません"});
            continue;
        }
        // Folder entries matter only when everything is wanted. With endings given, just the
        // folders that lead to a wanted file are made.
        if (isFolder) {
            if (endings.empty())
                steps.push_back({index, *name, *safe, true});
            continue;
        }
        if (!Wanted(*safe, endings))
            continue;
        zip_stat_t stat;
        zip_stat_init(&stat);
        // The sum stops at the largest value instead of wrapping round, which could make a huge
        // total look small. An entry without a declared size adds nothing here and is refused
        // later by WriteEntry.
        if (zip_stat_index(archive.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE))
            declared = stat.size > kNoLimit - declared ? kNoLimit : declared + stat.size;
        steps.push_back({index, *name, *safe, false});
    }

    // A refusal is reported like an archive that did not open: opened goes back to false, and the
    // list of skipped entries is emptied so that the error stands alone.
    if (const std::optional<std::string> refused = RefusedWhole(archivePath, root, declared)) {
        result.opened = false;
        result.error = *refused;
        result.skipped.clear();
        return result;
    }

    for (const Step& step : steps) {
        if (step.folder) {
            // The added slash makes the last part count as a folder, since MakeFolders stops after
            // the final slash.
            MakeFolders(root, step.safe + "/");
            continue;
        }
        if (!MakeFolders(root, step.safe)) {
            result.skipped.push_back({step.name, "書き込めません"});
            continue;
        }
        const std::string target = root + "/" + step.safe;
        if (const std::optional<std::string> problem = WriteEntry(archive.get(), step.index, root, target)) {
            result.skipped.push_back({step.name, *problem});
            continue;
        }
        result.written.push_back(target);
    }
    return result;
}

// Unlike ExtractZipEntries, this leaves out unreadable, unsafe and special entries without
// reporting them. Sizes are not looked at, so a listed entry can still be refused on extraction.
std::optional<std::vector<std::string>> ListZipEntries(const std::string& archivePath)
{
    int error = 0;
    platform::ZipKeeper archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
    if (!archive)
        return std::nullopt;
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const std::optional<std::string> name = DecodedName(zip_get_name(archive.get(), index, ZIP_FL_ENC_RAW));
        if (!name || name->empty() || name->back() == '/' || name->back() == '\\')
            continue;
        const std::optional<std::string> safe = SafeEntryPath(*name);
        if (safe && !IsSpecialEntry(archive.get(), index))
            names.push_back(*safe);
    }
    return names;
}

PrivateWorkFolder::PrivateWorkFolder(const std::string& parent, const std::string& prefix)
{
    // With an empty parent the pattern below would start with "/" and the folder would be made in
    // the root directory.
    if (parent.empty())
        return;
    std::error_code ec;
    // The error is not examined here: if the parent is still missing, mkdtemp fails and path_
    // stays empty.
    fs::create_directories(fs::path(parent), ec);
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // mkdtemp replaces the six X in place, so the pattern has to end in them and be writable.
    std::string pattern = base + "/" + prefix + "XXXXXX";
    if (::mkdtemp(pattern.data()))
        path_ = pattern;
}

PrivateWorkFolder::~PrivateWorkFolder()
{
    if (!path_.empty())
        RemoveFolderTree(path_);
}

} // namespace toolcommon
