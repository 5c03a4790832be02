#pragma once
// The overlay operations of the geometry tools, as functions on Shape files:
// merge, erase, intersect, symmetric difference, union, dissolve and
// simplify. One OverlayEngine serves one job: it owns the job's GEOS session
// and the one open .qix tree, reports progress on bar 1002 and line 1012 of
// its JobReporter, reads the reporter's run state after each record,
// candidate or group, and shows its messages through the reporter.
//
// Results. Every result C gets the shape type of its (first) source, a
// table of the target's fields followed by the overlay fields the target
// lacks, and a copy of the source's .prj (an old C's .qix and .prj are
// deleted first). A C that names a source file set is refused before
// anything is deleted. A source that cannot be opened, or a C that cannot be
// created, gives 0 with a message naming the file, and nothing is written.
// Every write of C is checked, its closes too: a C that could not be written
// whole (a full disk) gives 0 with a message naming it and the cause, and is
// removed; the operation stops at the first failed write.
// A cancelled operation closes C with the records written so far.
//
// GEOS errors do not stop a run: the record (or pair) concerned is left out,
// shape and table record alike, and when the outermost operation ends one
// message gives the count, the files and the first GEOS messages. Records of
// a shape type without a builder are reported once per file with their
// count. Pieces of another kind than C's type (the lines where two polygons
// only touch) are not written; C keeps one table record per shape.
//
// Symmetric difference and union work through two temporary Shape files in
// a private folder per run, removed when the run ends, cancelled or not.

#include "tools/common/job_reporter.h"
// after the reporter: the Shape header defines TRUE and FALSE as macros
#include "tools/common/geos_exchange.h"
#include "tools/common/source_records.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace geometry {

// Result codes.
inline constexpr int kOverlayDone = 1;
inline constexpr int kOverlayCancelled = -1;
inline constexpr int kOverlayFailed = 0;
inline constexpr int kOverlayRefused = -2; // merge of two shape types; symdiff/union of non-polygons

// Controls of the progress dialog the operations write.
inline constexpr int kOperationBarId = 1002;
inline constexpr int kOperationLineId = 1012;

// Dialog titles each operation announces when it starts.
inline constexpr const char* kMergeTitle = "Shapeファイルの合成処理";
inline constexpr const char* kEraseTitle = "Shapeファイルのイレース処理";
inline constexpr const char* kIntersectTitle = "Shapeファイルの交差処理";
inline constexpr const char* kSymDifferenceTitle = "Shapeファイルの非交差処理";
inline constexpr const char* kUnionTitle = "Shapeファイルのユニオン処理";
inline constexpr const char* kSimplifyTitle = "Shapeファイルの整形処理";

class OverlayEngine {
public:
    explicit OverlayEngine(toolcommon::JobReporter& reporter);
    OverlayEngine(const OverlayEngine&) = delete;
    OverlayEngine& operator=(const OverlayEngine&) = delete;

    // Called with each operation's title as it starts (the dialog sets its
    // window title); none by default.
    void SetTitleHandler(std::function<void(const QString&)> handler) { titleHandler_ = std::move(handler); }
    // Folder in which the per-run temporary folders are made (default: the
    // system's temporary folder).
    void SetTemporaryRoot(const std::string& folder) { temporaryRoot_ = folder; }
    // Dissolve (and the dissolve step of a union) groups only polygons with
    // equal values of this field when `useField` is set.
    void SetDissolveField(bool useField, const std::string& fieldName)
    {
        useField_ = useField;
        fieldName_ = fieldName;
    }

    // All records of A, then all of B. -2 (no message, nothing written) when
    // their shape types differ. Writes C's .qix. No GEOS.
    int MergeShapes(const std::string& a, const std::string& b, const std::string& c);
    // Each shape of A less what the shapes of B cover. A shape no B shape
    // overlaps is copied unchanged with B's fields empty; a cut one carries
    // the values of the last overlapping B record (in index order).
    int EraseShapes(const std::string& a, const std::string& b, const std::string& c);
    // For each shape of B, one piece per overlapping shape of A, with both
    // records' values; order by B's records, then A's candidates.
    int IntersectShapes(const std::string& a, const std::string& b, const std::string& c);
    // Both erases, merged. -2 with a message unless A and B are polygon files.
    int SymDifferenceShapes(const std::string& a, const std::string& b, const std::string& c);
    // A and B merged, then dissolved. -2 as for the symmetric difference.
    int UnionShapes(const std::string& a, const std::string& b, const std::string& c);
    // Touching or overlapping polygons (of equal group values under the
    // field option) become one, with the values of the group's first record.
    // 0 with a message when S is not a polygon file or lacks the field.
    int DissolveShapes(const std::string& s, const std::string& c);
    // Every shape repaired and simplified by the tolerance of S's extent.
    int SimplifyShapes(const std::string& s, const std::string& c);

    toolcommon::GeosSession& Geos() { return geos_; }
    // Records (or pairs) left out for GEOS errors in the last run.
    int SkippedForErrors() const { return skipped_; }
    // Source records the last run could not read or that were of another
    // shape type than their file, each counted once, and one line per file.
    int SkippedForDamage() const;
    QStringList DamageLines() const;

private:
    class RunScope;
    struct Source;
    struct Output;
    struct Run;
    // What an operation asks of its sources' shape types before it opens
    // their tables: nothing, A's type equal to B's (else -2, no message), or
    // a polygon file (else 0 with a message).
    enum class TypeRule { Any, SameType, Polygon };

    bool OpenSource(const std::string& path, Source& source, bool withTable);
    bool RefuseSameFile(const std::string& c, const std::string& a, const std::string& b);
    // The .qix tree of the file, made when missing; false after a message
    // naming the file and the cause: without it every search finds nothing,
    // which would pass for an empty result.
    bool OpenIndex(const std::string& path);
    // The path for a message, with the run's result C where it is a work file.
    QString OutputName(const std::string& path) const;
    // `other`, the second source where there is one, takes part in the
    // choice of the result's encoding.
    bool CreateOutput(const std::string& c, int shapeType, DBFHandle table, Output& output, DBFHandle other = nullptr);
    // Closes C and copies the .prj; false, after a message naming C and the
    // cause, when anything was not written (C is then removed).
    bool FinishOutput(Output& output, const std::string& prjSource);
    // The start every operation shares: the sources (B empty for an
    // operation of one) checked by `rule`, then by `check`, which may refuse
    // after its own message before anything is written; the .qix of
    // `indexed` (none when empty); C; the GEOS error context naming the
    // files. 1 to go on, else the operation's result.
    int OpenRun(Run& run, const std::string& a, const std::string& b, const std::string& c, TypeRule rule,
                const std::string& indexed, const std::function<bool(const Source&)>& check = {});
    // After a record: true when the loop ends, on a cancel (the result
    // becomes -1) or a failed write.
    bool StepEnds(const Output& out, int& result);
    // Closes C and copies A's .prj; the result, or 0 when C was not written.
    int FinishRun(Run& run, int result);
    void Progress(double done, double total, const std::function<QString(int)>& text);
    void Title(const char* title);
    void NoteUnsupported(const std::string& file, int number, int shapeType);
    void NoteBadSource(const std::string& file, int record);
    void NoteDamage(const toolcommon::SourceRecords& records);
    void ShowRunSummary();
    int MergeInto(const std::string& a, const std::string& b, const std::string& c);
    int CheckPolygonPair(const std::string& a, const std::string& b);
    int CheckComposedRun(const std::string& a, const std::string& b, const std::string& c, bool haveWorkFolder);
    toolcommon::GeosGeometryKeeper UnionOneByOne(const std::string& s, Source& src, const std::vector<int>& group);

    toolcommon::JobReporter& reporter_;
    toolcommon::GeosSession geos_;
    platform::QixKeeper tree_;
    std::function<void(const QString&)> titleHandler_;
    std::string temporaryRoot_;
    bool useField_ = false;
    std::string fieldName_;

    // State of the outermost running operation.
    int depth_ = 0;
    int lastPercent_ = -1;
    int skipped_ = 0;
    toolcommon::SkippedRecordTally damage_;
    std::set<std::pair<std::string, int>> badSources_;
    struct Unsupported {
        int firstNumber;
        int shapeType;
        int count;
    };
    std::map<std::string, Unsupported> unsupported_;
    std::string runFiles_[3];
};

} // namespace geometry
