/*
 * Runs whole point files through ConvertPointTextFile and compares the output bytes, including
 * line ends, encoding and the tag added to a line. The fixture loads a small constant grid into
 * the process's grid table, so results inside it can be worked out by hand, while points outside
 * it are checked against cs2cs or the plane shift function. Further tests cover UTF-8 input, text
 * that cannot be decoded, files cut at each byte, and failures that must leave an earlier output
 * file untouched.
 */
#include "tools/conversion/point_text_file.h"

#include "platform/system/text_codec.h"

#include "tools/conversion/datum_shift.h"
#include "tools/conversion/dms.h"
#include "tools/conversion/grid_shift.h"
#include "tools/conversion/tests/test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace conversion_test;
using conversion::DatumPair;
using conversion::PointTextMode;

// CP932 bytes, spelled out so the expectations do not rest on our codec.
const std::string kSoft = "\x83\x5C\x83\x74\x83\x67";               // ソフト
const std::string kName = "\x96\xBC\x91\x4F";                       // 名前
// The tags start with a comma because they are appended to the line as one more field. This one
// marks a Tokyo point outside the grid that was converted with the three-parameter shift.
const std::string kThreeParameters = ",3\xCA\xDF\xD7\xD2\xB0\xC0\xB0"; // ,3ﾊﾟﾗﾒｰﾀｰ
// Follows a JGD2000/JGD2011 result that the grid has shifted.
const std::string kCorrected = ",\x95\xE2\x90\xB3\x91\xCE\x8F\xDB";     // ,補正対象
// Follows a JGD2000/JGD2011 result outside the grid, where the position comes back unshifted.
const std::string kOutside = ",\x95\xE2\x90\xB3\x92\x6E\x88\xE6\x8A\x4F"; // ,補正地域外

// Gives each test its own folder and a freshly loaded grid. The grid table belongs to the process,
// not to the fixture, so it is cleared both before loading and after the test.
class PointTextFile : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        conversion::ClearGridParameters();
        // Constant +12" / -12" around 36°06'13.58925", 140°05'16.27815".
        const std::string par = Path("grid.par");
        // Sixteen lines precede the column header here, so the reader has to get past them to
        // reach the four records.
        WriteBytes(par, GridFileText(16, ConstantBlock()));
        ASSERT_EQ(conversion::ReadGridParameterFile(par), 4);
    }
    // GoogleTest calls this even after a fatal failure in SetUp or in the test, so the grid does
    // not leak into later tests.
    void TearDown() override { conversion::ClearGridParameters(); }

    // Only builds the name inside the temporary folder; the file need not exist.
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(PointTextFile, ConvertsFixturesByteForByte)
{
    // With the constant grid, 360613.58925 + 12" gives 360625.58925 and 1400516.27815 - 12" gives
    // 1400504.27815. The inverse goes the other way: 36.105 is 36°06'18", less 12" is
    // 360606.00000, so decimal input still yields packed output. Comments, blank lines, a single
    // field and packed fields that are too short come back unchanged, while "abc,def" reads as 0,0
    // and is tagged as outside. Bare LF and a missing last line end both become CRLF.
    static const struct {
        const char* name;
        PointTextMode mode;
        bool packed;
        int zone;
        DatumPair pair;
        std::string input;
        std::string expected;
    } cases[] = {
        {"tokyo_packed_with_comments", PointTextMode::LatLonForward, true, 0,
         DatumPair::TokyoJgd2000,
         "# " + kSoft + "\r\n/ slash\r\n; semicolon\r\n"
         "360613.58925,1400516.27815," + kSoft + ",3\r\n"
         " 360613.58925 , 1400516.27815 ," + kName + "\r\n"
         "\r\n"
         "3606,1400\r\n"
         "12\r\n",
         "# " + kSoft + "\r\n/ slash\r\n; semicolon\r\n"
         "360613.58925,1400516.27815," + kSoft + ",3,360625.58925,1400504.27815\r\n"
         " 360613.58925 , 1400516.27815 ," + kName + ",360625.58925,1400504.27815\r\n"
         "\r\n"
         "3606,1400\r\n"
         "12\r\n"},
        {"jgd2011_decimal_lf_and_no_final_line_end", PointTextMode::LatLonInverse, false, 0,
         DatumPair::Jgd2000Jgd2011,
         "# JGD2011\n36.105,140.09,A\n35.0, 135.0 ,B\nabc,def",
         "# JGD2011\r\n"
         "36.105,140.09,A,360606.00000,1400536.00000" + kCorrected + "\r\n"
         "35.0, 135.0 ,B,350000.00000,1350000.00000" + kOutside + "\r\n"
         "abc,def,00000.00000,00000.00000" + kOutside + "\r\n"},
        {"jgd2011_plane_outside", PointTextMode::PlaneForward, false, 10,
         DatumPair::Jgd2000Jgd2011,
         " -230000.236, -82919.3 ," + kName + "\r\n",
         " -230000.236, -82919.3 ," + kName + ",-230000.236000,-82919.300000" + kOutside +
             "\r\n"},
        {"only_comments", PointTextMode::PlaneForward, false, 9, DatumPair::TokyoJgd2000,
         "#a,b\r\n;c,d\r\n/e\r\n", "#a,b\r\n;c,d\r\n/e\r\n"},
        // No degree text holds such a result: the line stays as it is.
        {"degrees_too_large_to_print", PointTextMode::PlaneToLatLonForward, false, 9, DatumPair::TokyoJgd2000,
         "5,-1e300\r\n", "5,-1e300\r\n"},
    };
    for (const auto& c : cases) {
        const std::string in = Path("in.txt");
        const std::string out = Path("out.txt");
        WriteBytes(in, c.input);
        std::string error;
        ASSERT_TRUE(conversion::ConvertPointTextFile(in, out, c.mode, c.packed, c.zone, c.pair,
                                                     &error))
            << c.name << ": " << error;
        // Compared as raw bytes, so a changed space, line end or CP932 character fails as surely
        // as a wrong number.
        EXPECT_EQ(ReadBytes(out), c.expected) << c.name;
    }
}

// Reads a "ddmmss.sssss" or "dddmmss.sssss" output field.
double PackedField(const std::string& text)
{
    // PackedDmsToDegrees also returns the sign and the separate parts, but only the degrees are
    // needed: 354105.0 is 35°41'05", about 35.684722.
    double degrees = 0.0, s = 0.0;
    int sign = 0, d = 0, m = 0;
    CNumericLocale cLocale;
    conversion::PackedDmsToDegrees(std::strtod(text.c_str(), nullptr), degrees, sign, d, m, s);
    return degrees;
}

TEST_F(PointTextFile, TokyoPointsOutsideTheGridFallBackAndAreTagged)
{
    const std::string in = Path("in.txt");
    const std::string out = Path("out.txt");
    // Inside the grid, then Tokyo, outside it.
    WriteBytes(in, "360613.58925,1400516.27815\r\n354105.0,1394612.0,x\r\n");
    ASSERT_TRUE(conversion::ConvertPointTextFile(in, out, PointTextMode::LatLonForward, true, 0,
                                                 DatumPair::TokyoJgd2000));
    const std::string text = ReadBytes(out);
    // The first point lies in the grid, so it gets the exact ±12" result and no tag.
    const std::string first = "360613.58925,1400516.27815,360625.58925,1400504.27815\r\n";
    ASSERT_EQ(text.substr(0, first.size()), first);
    const std::string second = text.substr(first.size());
    const std::string echo = "354105.0,1394612.0,x,";
    ASSERT_EQ(second.substr(0, echo.size()), echo);
    // Guards the subtraction below: the sizes are unsigned, and a line that is too short would
    // wrap to a huge offset. The 2 is for CR and LF.
    ASSERT_GE(second.size(), echo.size() + kThreeParameters.size() + 2);
    EXPECT_EQ(second.substr(second.size() - kThreeParameters.size() - 2),
              kThreeParameters + "\r\n");
    const std::string result = second.substr(echo.size());
    const std::size_t comma = result.find(',');
    const double lat = PackedField(result.substr(0, comma));
    // This piece still carries the tag and the line end; strtod stops at the comma before the tag.
    const double lon = PackedField(result.substr(comma + 1));

    // The same point as 354105.0,1394612.0 in the input, in decimal degrees.
    const double latIn = 35 + 41.0 / 60 + 5.0 / 3600;
    const double lonIn = 139 + 46.0 / 60 + 12.0 / 3600;
    // The +towgs84 values describe the three-parameter shift from the Bessel ellipsoid to GRS80.
    // With +proj=longlat longitude comes first in both input and output, so column 1 of the
    // reference is the latitude.
    const QStringList args = {"-f", "%.10f", "+proj=longlat", "+ellps=bessel",
                              "+towgs84=-146.414,507.337,680.507", "+to", "+proj=longlat",
                              "+ellps=GRS80", "+towgs84=0,0,0"};
    const auto reference = RunCs2cs(args, {PointLine(lonIn, latIn)});
    ASSERT_EQ(reference.size(), 1u);
    // The text holds seconds to 5 decimals, about 1.4e-9 degrees.
    EXPECT_NEAR(lat, reference[0][1], 1e-7);
    EXPECT_NEAR(lon, reference[0][0], 1e-7);
}

TEST_F(PointTextFile, DatumhopPlaneLineOutsideTheGrid)
{
    // Converted with the three-parameter shift; the numbers are checked by
    // the plane shift tests, here only the line's shape.
    const std::string in = Path("in.txt");
    const std::string out = Path("out.txt");
    WriteBytes(in, "-230000.236, -82919.3 ,name\r\n");
    ASSERT_TRUE(conversion::ConvertPointTextFile(in, out, PointTextMode::PlaneForward, false, 10,
                                                 DatumPair::TokyoJgd2000));
    // The expected numbers come from the shift function itself, so this test pins the echo, the
    // number format and the tag rather than the shift.
    double x2 = 0.0, y2 = 0.0;
    conversion::ShiftPlaneForwardWithFallback(-230000.236, -82919.3, 10, x2, y2);
    char expected[160];
    // Set after the conversion has run, so the converter works under the application's own locale
    // and only the snprintf below needs the C one.
    CNumericLocale cLocale;
    // %5f prints six decimals, and its width of 5 is only a minimum that these values exceed. The
    // input is echoed with its inner spaces.
    std::snprintf(expected, sizeof expected, "-230000.236, -82919.3 ,name,%5f,%5f", x2, y2);
    EXPECT_EQ(ReadBytes(out), expected + kThreeParameters + "\r\n");
}

TEST_F(PointTextFile, Utf8TextWithOrWithoutAMarkIsWrittenBackAsUtf8)
{
    const std::string bom = "\xEF\xBB\xBF";
    // The last case ends in \x31 because a plain digit 1 after \x5f would be taken into the hex
    // escape. Its UTF-8 bytes, E7 82 B9 31, also form valid CP932 characters, so it shows that
    // UTF-8 is preferred when both readings are possible.
    static const struct {
        const char* name;
        std::string utf8; // without the mark
        std::string twin; // the same text in CP932
    } cases[] = {
        {"name_after_the_point", "36.1,140.08,\xE5\x90\x8D\xE5\x89\x8D\r\n35.5,139.5\n",
         "36.1,140.08," + kName + "\r\n35.5,139.5\n"},
        {"comment_first", "# \xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88\r\n36.1,140.08\r\n", "# " + kSoft + "\r\n36.1,140.08\r\n"},
        {"point_name", "36.1,140.08,点1\r\n", "36.1,140.08,\x93\x5f\x31\r\n"},
    };
    for (const auto& c : cases) {
        // The twin goes through the CP932 path first, and its output decoded to UTF-8 becomes the
        // expectation. Both encodings must therefore yield the same text, tags and numbers.
        WriteBytes(Path("twin.txt"), c.twin);
        ASSERT_TRUE(conversion::ConvertPointTextFile(Path("twin.txt"), Path("twin_out.txt"),
                                                     PointTextMode::LatLonForward, false, 0,
                                                     DatumPair::TokyoJgd2000))
            << c.name;
        std::string expected;
        ASSERT_TRUE(platform::Cp932ToUtf8(ReadBytes(Path("twin_out.txt")), expected)) << c.name;
        for (const bool mark : {false, true}) {
            WriteBytes(Path("utf8.txt"), (mark ? bom : std::string()) + c.utf8);
            std::string error;
            ASSERT_TRUE(conversion::ConvertPointTextFile(Path("utf8.txt"), Path("utf8_out.txt"),
                                                         PointTextMode::LatLonForward, false, 0,
                                                         DatumPair::TokyoJgd2000, &error))
                << c.name << ": " << error;
            // The mark is written back exactly when the input had one; it is not added to a file
            // without it.
            EXPECT_EQ(ReadBytes(Path("utf8_out.txt")), (mark ? bom : std::string()) + expected)
                << c.name << (mark ? " with mark" : "");
        }
    }
    // A character CP932 lacks survives in a UTF-8 file.
    WriteBytes(Path("emoji.txt"), "36.1,140.08,\xF0\x9F\x98\x80\r\n");
    ASSERT_TRUE(conversion::ConvertPointTextFile(Path("emoji.txt"), Path("emoji_out.txt"),
                                                 PointTextMode::LatLonForward, false, 0, DatumPair::TokyoJgd2000));
    // No CP932 twin can exist for this character, so the test only looks for its four bytes in the
    // output.
    EXPECT_NE(ReadBytes(Path("emoji_out.txt")).find("\xF0\x9F\x98\x80"), std::string::npos);
}

TEST_F(PointTextFile, RefusesTextThatIsNotCp932NamingTheLine)
{
    const std::string in = Path("in.txt");
    const std::string out = Path("out.txt");
    // The first input ends on the lead byte 0x91 without its second byte; the third has E5 90
    // followed by CR where a third UTF-8 byte is due. Its literal is split after the mark because
    // \xBF would otherwise absorb the digits 36. Lines are counted from 1.
    static const struct {
        const char* name;
        std::string input;
        const char* line;
    } cases[] = {
        {"lead_byte_cut_at_the_end", "36.1,140.08," + kName.substr(0, 3), "1行目"},
        {"unassigned_row", "36.1,140.08\r\n36.1,140.08,\x85\x40\r\n", "2行目"},
        {"mark_then_broken_utf8", "\xEF\xBB\xBF" "36.1,140.08\r\n36.1,140.08,\xE5\x90\r\n", "2行目"},
    };
    for (const auto& c : cases) {
        WriteBytes(in, c.input);
        // Written anew for each case, so the check at the end of the loop shows that this refusal
        // left the target alone.
        WriteBytes(out, "earlier result\r\n");
        std::string error;
        EXPECT_FALSE(conversion::ConvertPointTextFile(in, out, PointTextMode::LatLonForward, false, 0,
                                                      DatumPair::TokyoJgd2000, &error))
            << c.name;
        // The message has to carry both the line number and the input path, so the user can find
        // the broken character.
        EXPECT_NE(error.find(c.line), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(in), std::string::npos) << c.name << ": " << error;
        EXPECT_EQ(ReadBytes(out), "earlier result\r\n") << c.name;
    }
}

// Every cut of a file with names and odd lines (short packed fields, many
// fields, a field far longer than a number) converts, except a cut inside a
// two-byte character, which refuses the file.
TEST_F(PointTextFile, TruncatedCopiesConvertOrAreRefusedWhole)
{
    // Each two-byte character of kSoft starts at offset 2, 4 or 6, after "# ". The head is 37
    // bytes long, so the two characters of kName start at 37 and 39.
    const std::string head = "# " + kSoft + "\r\n360613.58925,1400516.27815,";
    const std::string text = head + kName + "\r\n36,14\r\n,\r\n1,2,3,4,5,6,7,8,9,10,11,12\r\n" +
                             std::string(40, '9') + "," + std::string(25, '.') + "\r\n";
    std::vector<std::size_t> insideCharacters;
    // A cut one byte past a character's start keeps only its lead byte, so the refused lengths are
    // 3, 5, 7, 38 and 40.
    for (std::size_t at : {std::size_t{2}, std::size_t{4}, std::size_t{6}, head.size(), head.size() + 2})
        insideCharacters.push_back(at + 1);
    const std::string in = Path("cut.txt");
    const std::string out = Path("cut_out.txt");
    // Runs from the empty file to the whole text, both of which must convert.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        WriteBytes(in, text.substr(0, cut));
        std::string error;
        const bool refused = std::find(insideCharacters.begin(), insideCharacters.end(), cut) != insideCharacters.end();
        EXPECT_EQ(conversion::ConvertPointTextFile(in, out, PointTextMode::LatLonForward, true, 0,
                                                   DatumPair::TokyoJgd2000, &error),
                  !refused)
            << "cut at " << cut << ": " << error;
    }
}

TEST_F(PointTextFile, FailuresReturnFalseAndKeepTheTarget)
{
    const std::string in = Path("in.txt");
    const std::string out = Path("out.txt");
    WriteBytes(in, "36.1,140.1\r\n");
    WriteBytes(out, "earlier result\r\n");
    // Each case has one thing wrong. Mode 3 is paired with zone 9, which is in range, so the
    // refusal must come from the mode; the zones 0 and 20 go with modes that need a plane zone.
    static const struct {
        const char* name;
        std::string input;
        std::string output;
        PointTextMode mode;
        int zone;
    } cases[] = {
        {"input_missing", "missing.txt", "out.txt", PointTextMode::LatLonForward, 0},
        {"output_folder_missing", "in.txt", "no/such/folder/out.txt", PointTextMode::LatLonForward, 0},
        {"zone_missing", "in.txt", "out.txt", PointTextMode::PlaneForward, 0},
        {"zone_20", "in.txt", "out.txt", PointTextMode::LatLonToPlaneForward, 20},
        {"mode_3", "in.txt", "out.txt", static_cast<PointTextMode>(3), 9},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(conversion::ConvertPointTextFile(Path(c.input.c_str()),
                                                      Path(c.output.c_str()), c.mode, false,
                                                      c.zone, DatumPair::TokyoJgd2000, &error))
            << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        // The earlier file is checked in each case, including the one whose output path lies
        // elsewhere.
        EXPECT_EQ(ReadBytes(out), "earlier result\r\n") << c.name;
    }
    // A missing output folder is an error; the converter must not create it.
    EXPECT_FALSE(QFile::exists(dir_.filePath("no")));
}

} // namespace
