/*
 * Checks the text conversions with tables of named byte samples: strict conversion both ways, the
 * offset reported on failure, the lenient form, the choice of encoding and cutting to a width.
 * Each table is walked by a loop that prints the case's name on failure. Samples are written as
 * raw bytes where the exact CP932 or broken UTF-8 sequence matters, and as plain literals where
 * the source's UTF-8 will do.
 */
#include "platform/system/text_codec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodec, DecodesCp932Samples)
{
    // In CP932 the second byte of a character may be 0x5C, the code of the ASCII backslash. 表 is
    // 95 5C and must come back as one character, while the lone 5C in a\b must stay a backslash.
    static const struct {
        const char* name;
        std::string cp932;
        std::string utf8;
    } cases[] = {
        {"hyou_trail_5c", "\x95\x5C", "表"},
        {"so_trail_5c", "\x83\x5C", "ソ"},
        {"halfwidth_katakana", "\xB1", "ｱ"},
        {"ascii_backslash_path", "a\\b", "a\\b"},
        {"mixed", "\x83\x5C\x83\x74\x83\x67.txt", "ソフト.txt"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(platform::Cp932ToUtf8(c.cp932, out)) << c.name;
        EXPECT_EQ(out, c.utf8) << c.name;
        std::string back;
        ASSERT_TRUE(platform::Utf8ToCp932(out, back)) << c.name;
        EXPECT_EQ(back, c.cp932) << c.name;
    }
}

TEST(TextCodec, RejectsBytesThatAreNotCp932)
{
    // The offset names the lead byte, not the trail byte that spoils it: in 61 62 95 20 the pair
    // starts at 2, so 2 is expected although 0x20 at 3 is the misfit.
    static const struct {
        const char* name;
        std::string cp932;
        std::size_t offset;
    } cases[] = {
        {"invalid_trail_byte", std::string("ab\x95\x20", 4), 2},
        {"lead_byte_at_end", "abc\x95", 3},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that the check below proves a failed call clears it.
        std::string out = "stale";
        platform::CodecError error;
        EXPECT_FALSE(platform::Cp932ToUtf8(c.cp932, out, &error)) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
        EXPECT_EQ(error.offset, c.offset) << c.name;
        EXPECT_NE(error.Message().find("CP932"), std::string::npos) << c.name;
    }
}

TEST(TextCodec, RejectsCharactersCp932CannotHold)
{
    std::string out;
    platform::CodecError error;
    EXPECT_FALSE(platform::Utf8ToCp932("ab😀", out, &error));
    // Counted in bytes of the UTF-8 input: the two ASCII letters take 0 and 1.
    EXPECT_EQ(error.offset, 2u);
}

TEST(TextCodec, LeadBytes)
{
    EXPECT_TRUE(platform::IsCp932LeadByte(0x95));
    EXPECT_TRUE(platform::IsCp932LeadByte(0x83));
    // Half-width katakana are single bytes above 0x7F, so a high byte alone does not make a lead
    // byte.
    EXPECT_FALSE(platform::IsCp932LeadByte(0xB1));
    EXPECT_FALSE(platform::IsCp932LeadByte('\\'));
}

} // namespace

TEST(TextCodec, LenientFormPutsASubstituteForWhatCp932CannotHold)
{
    // One substitute stands for a whole character, not for each of its bytes: the four-byte emoji
    // gives one space, and so does the cut pair E8 A1. FF and FE belong to no sequence and give
    // one each.
    static const struct {
        const char* name;
        std::string utf8;
        std::string cp932;
    } cases[] = {
        {"plain", "東京", "\x93\x8c\x8b\x9e"},
        {"emoji_between", "a\xF0\x9F\x98\x80\xE8\xA1\xA8", "a \x95\x5c"},
        {"two_in_a_row_at_end", "x\xF0\x9F\x98\x80\xF0\x9F\x98\x81", "x  "},
        {"not_utf8", "\xFF\xFEz", "  z"},
        {"cut_sequence_at_end", "a\xE8\xA1", "a "},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::Utf8ToCp932Lenient(c.utf8), c.cp932) << c.name;
    EXPECT_EQ(platform::Utf8ToCp932Lenient("\xF0\x9F\x98\x80", '?'), "?");
}

TEST(TextEncodingDetector, MarkThenStrictUtf8ElseCp932WhateverThePieces)
{
    // Bytes E3 81 82 form a valid UTF-8 character, but the 82 after them cannot start one, so that
    // text falls to CP932. A sequence still unfinished at the end does the same.
    static const struct {
        const char* name;
        std::string bytes;
        platform::TextEncoding encoding;
        bool mark;
    } cases[] = {
        {"utf8_with_mark", "\xEF\xBB\xBF点1,1,2\n", platform::TextEncoding::Utf8, true},
        {"utf8_without_mark", "点1,1,2\n𠮷,3,4\n", platform::TextEncoding::Utf8, false},
        {"ascii_is_the_default", "a,1,2\n", platform::TextEncoding::Cp932, false},
        {"cp932", "\x93\x5f\x31,1,2\n", platform::TextEncoding::Cp932, false},
        {"cp932_that_starts_like_utf8", "\xE3\x81\x82\x82\xA0", platform::TextEncoding::Cp932, false},
        {"utf8_cut_at_the_end", "点\xE7\x82", platform::TextEncoding::Cp932, false},
        {"overlong", "\xC0\xAF", platform::TextEncoding::Cp932, false},
        {"mark_only", "\xEF\xBB\xBF", platform::TextEncoding::Utf8, true},
        {"empty", "", platform::TextEncoding::Cp932, false},
    };
    for (const auto& c : cases) {
        const platform::DetectedTextEncoding whole = platform::DetectTextEncoding(c.bytes);
        EXPECT_EQ(whole.encoding, c.encoding) << c.name;
        EXPECT_EQ(whole.mark, c.mark) << c.name;
        // Fed one byte at a time, as a file read in pieces may cut a character or the mark.
        platform::TextEncodingDetector detector;
        // Each view points at a loop variable that is gone on the next turn, so the detector has
        // to copy what it carries over.
        for (const char byte : c.bytes)
            detector.Feed(std::string_view(&byte, 1));
        EXPECT_EQ(detector.Encoding(), c.encoding) << c.name << " in pieces";
        EXPECT_EQ(detector.HasMark(), c.mark) << c.name << " in pieces";
    }
}

TEST(TextCodec, CutsNeverSplitACharacterOfEitherEncoding)
{
    // 区画名称 takes 12 bytes, three per character; 10 bytes hold three characters, so 9 bytes remain.
    // In the four-byte case 1 + 4 exceeds 3 and only the letter is kept.
    static const struct {
        const char* name;
        platform::TextEncoding encoding;
        std::string text;
        std::size_t width;
        std::string cut;
    } cases[] = {
        {"utf8_inside_a_character", platform::TextEncoding::Utf8, "区画名称", 10, "区画名"},
        {"utf8_four_bytes", platform::TextEncoding::Utf8, "a𠮷b", 3, "a"},
        {"cp932_inside_a_character", platform::TextEncoding::Cp932, "\x8b\xe6\x89\xe6\x96\xbc", 5, "\x8b\xe6\x89\xe6"},
        {"fits", platform::TextEncoding::Utf8, "abc", 10, "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::CutText(c.encoding, c.text, c.width), c.cut) << c.name;
}
