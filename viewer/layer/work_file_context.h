#pragma once
// What the layers' work-file readers and writers may ask of the map work
// file being read or written: the map's folder, against which relative data
// paths resolve. The main frame sets it when it reads a work file and keeps
// it until the next read; the process's current folder is never changed
// for this.
//
// Work files written on Windows hold "\" separators and drive letters. A
// relative path resolves with "/" against the map's folder; an absolute path
// of either system is taken as it stands, so a Windows path that does not
// exist here is reported as a missing file like any other. A path that was
// resolved from a relative text is written back as that text while the map
// is saved into the folder it was resolved against, so maps stay movable.
//
// User-interface thread only.

#include <string>

class WorkFileContext {
public:
    // Absolute folder of the map read last, with a trailing "/"; empty
    // before the first read.
    static std::string Folder();
    static void SetFolder(const std::string& folder);

    // The path to use on this system for a path as a work file stores it.
    static std::string ResolvePath(const std::string& stored);
    static bool IsAbsolutePath(const std::string& path);

    // The text to store for a path that ResolvePath gave: the original
    // relative text when the map is being written into the folder it was
    // resolved against, else the path itself.
    static std::string StoredPath(const std::string& path);

    // While alive, the map is being written into `folder` (absolute, with or
    // without a trailing "/"); StoredPath compares against it.
    class WriteScope {
    public:
        explicit WriteScope(const std::string& folder);
        ~WriteScope();
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        std::string previous_;
    };
};
