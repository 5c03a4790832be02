#pragma once
// Splitting of file paths, free disk space, for the image layers and tools.
//
// The paths callers pass are native UTF-8 strings. Both "\" and "/" count as
// separators; where a helper appends a separator it appends "/". Paths are
// walked backwards character by character, never byte by byte: in UTF-8 no
// byte of a multibyte character can look like a separator, but in CP932
// (paths read from files the suite keeps in CP932) the trail byte of a
// two-byte character such as 表 (0x95 0x5C) has the value of "\". Pass
// PathEncoding::Cp932 for such strings.
//
// Each helper writes a NUL-terminated result into `dst`, a buffer of at
// least kPathBufferBytes bytes, and returns 1, or returns 0 and leaves `dst`
// as it was. A path (or a result) of kPathBufferBytes bytes or more is
// refused with 0, never cut short.

#include <cstddef>

inline constexpr std::size_t kPathBufferBytes = 260;

enum class PathEncoding {
    Utf8,
    Cp932,
};

// The path up to its last separator, ending in exactly that separator or,
// when the part before it has none at its end, in an appended "/":
// "/maps/a.tif" → "/maps/", "C:\maps\\a.tif" → "C:\maps\", "\a.tif" → "\".
// 0 when the path is empty or holds no separator.
int GetFolderPart(char* dst, const char* path, PathEncoding encoding = PathEncoding::Utf8);
// The part after the last separator (the whole path when there is none);
// 0 when the path is empty or ends in a separator.
int GetFileNamePart(char* dst, const char* path, PathEncoding encoding = PathEncoding::Utf8);
// The file name up to its last "." (the whole name when it has none); 0
// when the name is empty or its last "." is its first character.
int GetFileTitlePart(char* dst, const char* path, PathEncoding encoding = PathEncoding::Utf8);
// The text after the last "." of the file name, or "" when it has none.
int GetExtensionPart(char* dst, const char* path, PathEncoding encoding = PathEncoding::Utf8);
// The path with everything from the file name's last "." replaced by
// `extension` (which brings its own dot), or with it appended.
int ReplaceExtension(char* dst, const char* path, const char* extension,
                     PathEncoding encoding = PathEncoding::Utf8);
// The path up to and including the separator before its last component; a
// trailing separator is ignored ("/a/b/" and "/a/b" both give "/a/"). 0 when
// the path is empty or has no separator after its first character.
int GetParentFolder(char* dst, const char* path, PathEncoding encoding = PathEncoding::Utf8);

// Megabytes (2^20 bytes, rounded down) available to the caller on the disk
// holding `root`; 0 for a network root ("\\…" or "//…") or when the system
// cannot tell. Values beyond the int range are clamped.
int GetDiskFreeMB(const char* root);
