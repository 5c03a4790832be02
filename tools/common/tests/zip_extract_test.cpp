/*
 * Checks zip extraction with archives made on the spot by python3 scripts, some of them patched
 * byte by byte so that their directory declares sizes the data does not have. Each extraction gets
 * a work folder, and the tests compare the written paths, the skipped entries with their reasons,
 * and what really lies on disk. Two kinds of failure are kept apart: an archive refused as a whole
 * has opened false and an error, while a single bad entry is listed as skipped and the others
 * still come out. The last test covers the private folder that is removed with its contents.
 */
#include "tools/common/zip_extract.h"

#include "tools/common/tests/shape_fixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace fs = std::filesystem;

namespace {

// Runs a python3 body with `z` an open zipfile.ZipFile writing `path`.
void MakeZip(const QString& path, const QString& body)
{
    // With -c, argv[0] is "-c" itself, so the path arrives as argv[1]. The body goes between
    // opening and closing at top level; its lines must start unindented and leave z open.
    const QString script = "import sys, zipfile\n"
                           "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n" +
                           body + "\nz.close()\n";
    shapefixture::ToolOutput("python3", {"-c", script, path});
}

// Folders are listed as well as files, relative to root and sorted, so one comparison covers the
// whole tree and shows any stray file.
std::vector<std::string> TreeBelow(const fs::path& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.push_back(fs::relative(entry.path(), root).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(SafeEntryPath, RefusesWhatLeavesTheFolder)
{
    static const struct {
        const char* name;
        const char* entry;
        // nullopt means refused; otherwise this is the cleaned path with forward slashes. Dots are
        // judged by whole path parts, so "a..b.shp" passes while a ".." part that climbs out does
        // not. "./" is refused too, since nothing is left to name a file.
        std::optional<std::string> path;
    } cases[] = {
        {"plain", "a.shp", "a.shp"},
        {"sub_folder", "d/a.shp", "d/a.shp"},
        {"backslashes", "d\\e\\a.shp", "d/e/a.shp"},
        {"dot_and_empty_parts", "./d//a.shp", "d/a.shp"},
        {"dots_in_a_name", "a..b.shp", "a..b.shp"},
        {"parent", "../../evil.shp", std::nullopt},
        {"parent_inside", "d/../../evil.shp", std::nullopt},
        {"parent_backslash", "..\\evil.shp", std::nullopt},
        {"absolute", "/tmp/evil.shp", std::nullopt},
        {"absolute_backslash", "\\tmp\\evil.shp", std::nullopt},
        {"drive", "C:\\evil.shp", std::nullopt},
        {"drive_relative", "C:evil.shp", std::nullopt},
        {"only_dots", "./", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toolcommon::SafeEntryPath(c.entry), c.path) << c.name;
}

TEST(ExtractZipEntries, HostileEntriesAreSkippedAndNothingLandsOutside)
{
    QTemporaryDir tmp;
    const fs::path root = tmp.path().toStdString();
    // The work folder lies two levels down, so "../../evil.shp" would land in root, where the
    // listing at the end would show it.
    fs::create_directories(root / "deep/er");
    const QString archive = tmp.filePath("hostile.zip");
    // The absolute entry also points into the temporary folder, so a stray write would be seen
    // there. For link.shp, system 3 means Unix and the upper 16 bits of the attributes hold the
    // file mode; 0o120777 marks a symbolic link whose content is its target. The four backslashes
    // reach Python as two and the stored name as one.
    MakeZip(archive, "z.writestr('../../evil.shp', 'x')\n"
                     "z.writestr('/' + sys.argv[1].rsplit('/', 1)[0] + '/abs_evil.shp', 'x')\n"
                     "z.writestr('..\\\\evil2.shp', 'x')\n"
                     "i = zipfile.ZipInfo('link.shp')\n"
                     "i.create_system = 3\n"
                     "i.external_attr = (0o120777 << 16)\n"
                     "z.writestr(i, '/etc/passwd')\n"
                     "z.writestr('good.shp', 'shape')\n"
                     "z.writestr('notes.txt', 'not wanted')\n");
    const std::string work = (root / "deep/er").string();
    const toolcommon::ZipExtraction result = toolcommon::ExtractZipEntries(archive.toStdString(), work, {".shp"});
    ASSERT_TRUE(result.opened);
    EXPECT_EQ(result.written, std::vector<std::string>{work + "/good.shp"});
    std::vector<std::string> skipped;
    for (const auto& problem : result.skipped) {
        skipped.push_back(problem.entry);
        EXPECT_FALSE(problem.reason.empty()) << problem.entry;
    }
    // notes.txt is not among the four: an entry the filter leaves out is neither written nor
    // reported as skipped.
    ASSERT_EQ(skipped.size(), 4u);
    // Entry 1 is not compared by name because its name contains the temporary folder's path.
    EXPECT_EQ(skipped[0], "../../evil.shp");
    EXPECT_EQ(skipped[2], "..\\evil2.shp");
    EXPECT_EQ(skipped[3], "link.shp");
    EXPECT_EQ(TreeBelow(root), (std::vector<std::string>{"deep", "deep/er", "deep/er/good.shp", "hostile.zip"}));
}

TEST(ExtractZipEntries, KeepsStoredFoldersAndReadsPastSixteenBitCounts)
{
    QTemporaryDir tmp;
    const QString archive = tmp.filePath("many.zip");
    // 65540 text files and three more make 65543 entries, past the 65535 a 16-bit count can hold.
    // "QQQQ" and the CP932 bytes of the two characters replacing it are both four bytes long, so
    // no offset in the archive moves. The archive is reopened at the end because MakeZip still
    // closes z after the body.
    MakeZip(archive, "for i in range(65540):\n"
                     "    z.writestr('f%05d.txt' % i, '')\n"
                     "z.writestr('sub/inner.SHP', 'inner')\n"
                     "z.writestr('QQQQ.shp', 'cp932 name')\n"
                     "z.writestr('last.shp', 'last')\n"
                     "z.close()\n"
                     // Archivers of Japanese systems store CP932 names without the UTF-8 mark.
                     "data = open(sys.argv[1], 'rb').read().replace(b'QQQQ.shp', '東京.shp'.encode('cp932'))\n"
                     "open(sys.argv[1], 'wb').write(data)\n"
                     "z = zipfile.ZipFile(sys.argv[1], 'a')\n");
    const std::string work = tmp.filePath("w").toStdString();
    fs::create_directory(work);
    const toolcommon::ZipExtraction result = toolcommon::ExtractZipEntries(archive.toStdString(), work, {".shp"});
    // The text files were not asked for and so are not problems, and "inner.SHP" matches ".shp"
    // despite its case.
    EXPECT_TRUE(result.skipped.empty());
    EXPECT_EQ(result.written,
              (std::vector<std::string>{work + "/sub/inner.SHP", work + "/東京.shp", work + "/last.shp"}))
        << "a name stored in CP932 without the UTF-8 mark is read as CP932";
    std::ifstream last(work + "/last.shp");
    std::string text;
    last >> text;
    EXPECT_EQ(text, "last");

    const auto listed = toolcommon::ListZipEntries(archive.toStdString());
    ASSERT_TRUE(listed);
    // 65540 numbered files and three named ones; a count cut to 16 bits would give 7.
    EXPECT_EQ(listed->size(), 65543u);
    EXPECT_EQ(listed->back(), "last.shp");
}

// An archive of "ok.xml" and a megabyte of zeros as "entry.xml" whose
// central directory declares `declared` bytes for the latter (as a zip64
// size when it does not fit 32 bits).
void MakeZipDeclaring(const QString& path, std::uint64_t declared)
{
    // Walks the central directory, where each header has 46 fixed bytes followed by name, extra
    // field and comment, and changes the size at offset 24. A size too large for 32 bits is
    // written as 0xFFFFFFFF with the real one in a 12-byte extra field (id, length, 8-byte value).
    // The extra length and the directory size must then grow by 12 too, and the end record has
    // moved by 12, hence "eocd + 12 + 12". The local header keeps the true size.
    const QString script = R"(import struct, sys, zipfile
path, declared = sys.argv[1], int(sys.argv[2])
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
z.writestr('ok.xml', '<a/>')
z.writestr('entry.xml', b'\0' * 1000000)
z.close()
data = bytearray(open(path, 'rb').read())
eocd = data.rfind(b'PK\x05\x06')
cd_size, cd_off = struct.unpack_from('<II', data, eocd + 12)
p = cd_off
while True:
    nlen, xlen, clen = struct.unpack_from('<HHH', data, p + 28)
    if bytes(data[p + 46:p + 46 + nlen]) == b'entry.xml':
        break
    p += 46 + nlen + xlen + clen
if declared < 0xFFFFFFFF:
    struct.pack_into('<I', data, p + 24, declared)
else:
    struct.pack_into('<I', data, p + 24, 0xFFFFFFFF)
    at = p + 46 + nlen + xlen
    data[at:at] = struct.pack('<HHQ', 1, 8, declared)
    struct.pack_into('<H', data, p + 30, xlen + 12)
    struct.pack_into('<I', data, eocd + 12 + 12, cd_size + 12)
open(path, 'wb').write(data)
)";
    shapefixture::ToolOutput("python3", {"-c", script, path, QString::number(declared)});
}

TEST(ExtractZipEntries, EntriesLargerThanTheFreeSpaceOrTheirDeclaredSizeAreStopped)
{
    QTemporaryDir tmp;
    static const struct {
        const char* name;
        std::uint64_t declared;
        const char* reason; // null: extracted
    } cases[] = {
        {"declared_as_it_is", 1000000, nullptr},
        {"grows_past_its_declared_size", 1000, "宣言された大きさを超えて展開されるため展開しません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive = tmp.filePath(QString(c.name) + ".zip");
        MakeZipDeclaring(archive, c.declared);
        ASSERT_TRUE(QFile::exists(archive));
        const std::string work = tmp.filePath(QString(c.name) + "_w").toStdString();
        fs::create_directory(work);
        // An empty list of endings asks for all entries.
        const toolcommon::ZipExtraction result = toolcommon::ExtractZipEntries(archive.toStdString(), work, {});
        ASSERT_TRUE(result.opened) << result.error;
        // ok.xml is expected in both cases: one stopped entry does not cost the others.
        EXPECT_TRUE(fs::exists(work + "/ok.xml"));
        if (!c.reason) {
            EXPECT_TRUE(result.skipped.empty());
            EXPECT_EQ(fs::file_size(work + "/entry.xml"), 1000000u);
            continue;
        }
        ASSERT_EQ(result.skipped.size(), 1u);
        EXPECT_EQ(result.skipped[0].entry, "entry.xml");
        EXPECT_EQ(result.skipped[0].reason, c.reason);
        EXPECT_FALSE(fs::exists(work + "/entry.xml")) << "no partial file";
    }
}

// An archive of entries "e0.xml", … of a few zeros each whose central
// directory declares the given sizes (as zip64 sizes), and "z.txt".
void MakeZipDeclaringEach(const QString& path, const std::vector<std::uint64_t>& sizes)
{
    // As above, but for several entries: each insertion of 12 bytes shifts what follows, so grown
    // adds up the shifts and p moves on by the enlarged extra length. With three entries the
    // directory grows by 36 bytes and the end record sits 36 bytes later. name[1:-4] takes the
    // index out of "e0.xml".
    const QString script = R"(import struct, sys, zipfile
path, sizes = sys.argv[1], [int(v) for v in sys.argv[2:]]
z = zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED)
for i in range(len(sizes)):
    z.writestr('e%d.xml' % i, b'\0' * 100)
z.writestr('z.txt', 'z')
z.close()
data = bytearray(open(path, 'rb').read())
eocd = data.rfind(b'PK\x05\x06')
count, cd_size, cd_off = struct.unpack_from('<HII', data, eocd + 10)
p, grown = cd_off, 0
for k in range(count):
    nlen, xlen, clen = struct.unpack_from('<HHH', data, p + 28)
    name = bytes(data[p + 46:p + 46 + nlen]).decode()
    if name.startswith('e'):
        struct.pack_into('<I', data, p + 24, 0xFFFFFFFF)
        at = p + 46 + nlen + xlen
        data[at:at] = struct.pack('<HHQ', 1, 8, sizes[int(name[1:-4])])
        xlen += 12
        struct.pack_into('<H', data, p + 30, xlen)
        grown += 12
    p += 46 + nlen + xlen + clen
struct.pack_into('<I', data, eocd + grown + 12, cd_size + grown)
open(path, 'wb').write(data)
)";
    // What follows the path becomes argv[2:], one declared size for each entry.
    QStringList args {"-c", script, path};
    for (const std::uint64_t size : sizes)
        args << QString::number(size);
    shapefixture::ToolOutput("python3", args);
}

// Entries that each fit, but not together, or that together expand far past
// what the archive's size allows, refuse the whole archive before anything
// is written: a few kilobytes must not fill the disk.
TEST(ExtractZipEntries, ArchivesWhoseEntriesTogetherWouldNotFitAreRefusedWhole)
{
    QTemporaryDir tmp;
    struct statvfs info {};
    ASSERT_EQ(::statvfs(tmp.path().toLocal8Bit().constData(), &info), 0);
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize, not f_bsize.
    const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    const QString together = tmp.filePath("together.zip");
    // Each entry takes half of the free space, but the three together need one and a half times as
    // much.
    MakeZipDeclaringEach(together, {free / 2, free / 2, free / 2});
    const QString bomb = tmp.filePath("bomb.zip");
    // Three entries of 30 MiB are 94371840 bytes of zeros. Deflate shrinks such data about a
    // thousandfold, well past the factor of 200 named in the expected message.
    MakeZip(bomb, "for i in range(3):\n    z.writestr('b%d.xml' % i, b'\\0' * (30 << 20))\nz.writestr('z.txt', 'z')\n");
    static const struct {
        const char* name;
        QString archive;
        const char* reason;
    } cases[] = {
        {"each_fits_the_free_space_alone", together, "空き容量"},
        {"ninety_megabytes_of_zeros", bomb, "200 倍"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QFile::exists(c.archive));
        // Both archives must stay under 1 MiB, or they would not show that a small file can ask
        // for so much.
        ASSERT_LT(QFileInfo(c.archive).size(), 1 << 20);
        const std::string work = tmp.filePath(QString(c.name) + "_w").toStdString();
        fs::create_directory(work);
        const toolcommon::ZipExtraction result = toolcommon::ExtractZipEntries(c.archive.toStdString(), work, {});
        EXPECT_FALSE(result.opened);
        // Only a part of the message is compared, enough to tell which of the two limits refused
        // the archive.
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << result.error;
        EXPECT_TRUE(result.written.empty());
        EXPECT_TRUE(fs::is_empty(work)) << "nothing is written, not even the small entries";
        // The entries a job does not want do not count.
        EXPECT_TRUE(toolcommon::ExtractZipEntries(c.archive.toStdString(), work, {".txt"}).opened);
        // The same work folder is used again, and z.txt can only come from this second call, since
        // the folder was just found empty.
        EXPECT_TRUE(fs::exists(work + "/z.txt"));
    }
}

TEST(ExtractZipEntries, DamagedArchivesFailCleanly)
{
    QTemporaryDir tmp;
    const QString good = tmp.filePath("good.zip");
    // a.shp has to come first, because the damage below is placed by its offset in the file.
    MakeZip(good, "z.writestr('a.shp', 'A' * 200000)\nz.writestr('b.dbf', 'B' * 1000)\n");
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    // The deflated data of a.shp starts after its 30-byte local header and name.
    QByteArray corrupt = bytes;
    // The header and the five-letter name end at byte 35, so byte 40 is inside the packed data.
    // Deflate can't pack 200000 bytes into fewer than about 190, so byte 199 is still within a.shp
    // and b.dbf stays intact. XOR with a nonzero value changes every byte it touches.
    for (int i = 40; i < 200 && i < corrupt.size(); ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);
    static const struct {
        const char* name;
        QByteArray bytes;
        // Archives whose end record is cut or absent can't be opened at all. With damaged data the
        // directory is still intact, so the archive opens and the fault appears only when the
        // entry is expanded.
        bool opens;
    } cases[] = {
        {"empty_file", QByteArray(), false},
        {"not_a_zip", QByteArray("PK\x03\x04") + " garbage that is no archive", false},
        {"cut_in_half", bytes.left(bytes.size() / 2), false},
        {"directory_lost", bytes.left(bytes.size() - 10), false},
        {"data_corrupted", corrupt, true},
    };
    for (const auto& c : cases) {
        const QString path = tmp.filePath(QString(c.name) + ".zip");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        // Closed before extraction, so that buffered bytes are on disk when the archive is read.
        file.close();
        const std::string work = tmp.filePath(QString(c.name) + "_w").toStdString();
        fs::create_directory(work);
        const toolcommon::ZipExtraction result = toolcommon::ExtractZipEntries(path.toStdString(), work, {});
        EXPECT_EQ(result.opened, c.opens) << c.name;
        if (!c.opens) {
            EXPECT_FALSE(result.error.empty()) << c.name;
            EXPECT_TRUE(fs::is_empty(work)) << c.name;
            continue;
        }
        // The damaged entry is reported and leaves no partial file.
        ASSERT_FALSE(result.skipped.empty()) << c.name;
        EXPECT_EQ(result.skipped.front().entry, "a.shp") << c.name;
        EXPECT_FALSE(fs::exists(work + "/a.shp")) << c.name;
    }
}

TEST(PrivateWorkFolder, IsNewPerRunOwnerOnlyAndRemovedWithItsContents)
{
    QTemporaryDir tmp;
    // This folder does not exist yet; the work folder has to create it along with its own.
    const std::string parent = tmp.filePath("Chartwise").toStdString();
    std::string first;
    {
        toolcommon::PrivateWorkFolder a(parent, "TempUnZip-");
        // The same parent and prefix again while the first is still alive: the two must not share
        // a folder.
        toolcommon::PrivateWorkFolder b(parent, "TempUnZip-");
        ASSERT_FALSE(a.Path().empty());
        ASSERT_FALSE(b.Path().empty());
        EXPECT_NE(a.Path(), b.Path());
        // Copied out, because the object is gone when the path is checked after the block.
        first = a.Path();
        struct stat info {};
        ASSERT_EQ(::stat(first.c_str(), &info), 0);
        // The mask drops the file type bits, leaving the permissions: all for the owner, none for
        // group and others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::ofstream(first + "/x.shp") << "x";
        // A file and a subfolder make sure that removal has to go through the contents, as a plain
        // rmdir would fail.
        fs::create_directories(first + "/sub");
    }
    EXPECT_FALSE(fs::exists(first));
    // is_empty needs the folder to exist, so this also shows that the parent itself is left in
    // place.
    EXPECT_TRUE(fs::is_empty(parent)) << "only the run's own folders were removed";

    // Without a parent no folder is made, and the empty path is how a caller learns of it.
    toolcommon::PrivateWorkFolder none("", "TempUnZip-");
    EXPECT_TRUE(none.Path().empty());
}

} // namespace
