/*
 * Runs overlay operations on Shape files (merge, erase, intersect, symmetric difference, union,
 * dissolve, simplify) and writes each result as a new set. A basic operation holds a RunScope,
 * lets OpenRun check and open its sources, index and output, loops over the records through GEOS,
 * and ends in FinishRun, which closes the result or deletes it. Symmetric difference and union
 * chain these steps through temporary files. Their scopes nest, so skipped records, damage and
 * GEOS errors gather over all steps and are shown once, when the outermost scope ends. The index
 * tree is shared as well and serves one file at a time.
 */
#include "tools/geometry/overlay_engine.h"

#include "platform/desktop/message_box.h"
#include "platform/formats/shape_open.h"
#include "tools/common/checked_shape_set.h"
#include "tools/common/overlay_table.h"
#include "tools/common/shape_files.h"
#include "tools/common/source_records.h"
#include "tools/common/table_text.h"
#include "tools/common/tool_files.h"
#include "tools/common/tool_outputs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

#include <optional>

namespace geometry {

using toolcommon::GeosGeometryKeeper;

// Brackets an operation, nested ones included. It has to be declared before the operation's Run or
// Source objects: they are then destroyed first and have handed over their damage by the time the
// outermost scope shows the summary.
class OverlayEngine::RunScope {
public:
    RunScope(OverlayEngine& engine, const std::string& a, const std::string& b, const std::string& c);
    ~RunScope();
    RunScope(const RunScope&) = delete;
    RunScope& operator=(const RunScope&) = delete;

private:
    OverlayEngine& engine_;
};

// An open source with its header values and record reader. Destroying it reports to the engine, so
// a copy would report the same damage twice.
struct OverlayEngine::Source {
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() { Tally(); }
    // What the records skipped goes to the run's summary, whichever
    // operation (or step of one) read the file.
    void Tally()
    {
        // Empty before a successful open and after an earlier tally, so calling this again, as
        // reopening and the destructor do, adds nothing twice.
        if (records && engine)
            engine->NoteDamage(*records);
        records.reset();
    }

    std::string path;
    platform::ShpKeeper shp;
    platform::DbfKeeper dbf;
    std::optional<toolcommon::SourceRecords> records;
    OverlayEngine* engine = nullptr;
    int count = 0;
    int type = 0;
    // Extent in shapelib's order x, y, z, m; the tolerance uses the first two of each array.
    double min[4] = {};
    double max[4] = {};
};

struct OverlayEngine::Output {
    std::string path;
    toolcommon::CheckedShapeSet set;
    int next = 0; // the table record that follows the last shape written
};

// What an operation opens before its loop: its sources (B stays closed for
// an operation of one), C with A's schema and B's other fields, and the
// tolerance of A's extent.
struct OverlayEngine::Run {
    Source sa, sb;
    Output out;
    std::optional<toolcommon::OverlayFieldMap> map; // with two sources
    double tolerance = 0;
    // B's open handle is the mark of a two-source operation; an operation of one source never
    // opens it.
    bool Paired() const { return static_cast<bool>(sb.shp); }
};

OverlayEngine::RunScope::RunScope(OverlayEngine& engine, const std::string& a, const std::string& b,
                                  const std::string& c)
    : engine_(engine)
{
    // Only the scope that finds depth 0 resets the counters. A symmetric difference raises the
    // depth to 1, so the scope of the EraseShapes it calls sees 1 and returns here, keeping what
    // was gathered before.
    if (engine_.depth_++ > 0)
        return;
    engine_.skipped_ = 0;
    engine_.damage_.Clear();
    engine_.badSources_.clear();
    engine_.unsupported_.clear();
    engine_.geos_.ClearErrors();
    engine_.runFiles_[0] = a;
    engine_.runFiles_[1] = b;
    engine_.runFiles_[2] = c;
    engine_.geos_.Context().ResetForJob();
}

OverlayEngine::RunScope::~RunScope()
{
    // FinishRun drops the index on the normal way. This covers an operation that returned early,
    // so that no tree stays open on a temporary file when the work folder is removed.
    engine_.tree_.reset();
    if (--engine_.depth_ == 0)
        engine_.ShowRunSummary();
}

OverlayEngine::OverlayEngine(toolcommon::JobReporter& reporter) : reporter_(reporter) {}

void OverlayEngine::Title(const char* title)
{
    // Progress passes on rising percentages only, so each step starts again from -1; with 0 the
    // first 0% of a new step would not show.
    lastPercent_ = -1;
    if (titleHandler_)
        titleHandler_(QString::fromUtf8(title));
}

void OverlayEngine::Progress(double done, double total, const std::function<QString(int)>& text)
{
    const int percent = toolcommon::ProgressPercent(done, total);
    // Loops call this for each record, yet the dialog is touched and the text built only when the
    // whole percentage has risen.
    if (percent <= lastPercent_)
        return;
    lastPercent_ = percent;
    reporter_.SetPos(kOperationBarId, percent);
    reporter_.SetText(kOperationLineId, text(percent));
}

namespace {

std::function<QString(int)> ProgressText(const std::string& resultPath)
{
    const QString path = QString::fromStdString(resultPath);
    // The path is captured by value because the returned function outlives the local variable.
    return [path](int percent) { return QString(" %1 %2% 作成...").arg(path, QString::number(percent)); };
}

} // namespace

void OverlayEngine::NoteUnsupported(const std::string& file, int number, int shapeType)
{
    // try_emplace leaves a known file's entry alone, so number and type stay those of its first
    // object. The count starts at 0 because the next line raises it for new and known files alike.
    auto [entry, added] = unsupported_.try_emplace(file, Unsupported{number, shapeType, 0});
    ++entry->second.count;
}

void OverlayEngine::NoteBadSource(const std::string& file, int record)
{
    // Pairs of file and record are kept in a set, so a record counts once however often it is
    // refused. In a symmetric difference each file is both target and eraser; a record refused in
    // both steps still adds only 1 to skipped_.
    if (badSources_.emplace(file, record).second)
        ++skipped_;
}

void OverlayEngine::NoteDamage(const toolcommon::SourceRecords& records)
{
    damage_.Add(records);
}

int OverlayEngine::SkippedForDamage() const
{
    return damage_.Count();
}

QStringList OverlayEngine::DamageLines() const
{
    QStringList lines;
    for (const std::string& line : damage_.Lines())
        lines << QString::fromStdString(line);
    return lines;
}

void OverlayEngine::ShowRunSummary()
{
    // Unsupported types get a message per file, apart from the joint summary below. A multipoint
    // file (type 8) of 5 records passed to SimplifyShapes gives one message, naming object 1 and
    // type 8, then the file and the count 5.
    for (const auto& [file, entry] : unsupported_) {
        QString text = QString::asprintf("%d 番目のオブジェクトタイプ %d はサポットしません。", entry.firstNumber,
                                         entry.shapeType);
        if (entry.count > 1)
            text += QString("\n%1\n(同じオブジェクト %2 件)").arg(QString::fromStdString(file)).arg(entry.count);
        reporter_.Message(text, {}, MB_OK | MB_ICONEXCLAMATION);
    }
    const QStringList damage = DamageLines();
    // GEOS errors alone do not bring up the summary; their texts are listed only when a record was
    // skipped or a source was damaged.
    if (skipped_ == 0 && damage.isEmpty())
        return;
    QString text;
    if (skipped_ > 0)
        text += QString("GEOSLibエラーのため %1 件のオブジェクトを書き出しませんでした。\n").arg(skipped_);
    for (const QString& line : damage)
        text += line + "\n";
    text += QString("元ファイル1: %1\n元ファイル2: %2\n結果ファイル: %3")
                .arg(QString::fromStdString(runFiles_[0]), QString::fromStdString(runFiles_[1]),
                     QString::fromStdString(runFiles_[2]));
    for (const toolcommon::GeosErrorRecord& error : geos_.FirstErrors())
        text += QString("\n元ファイル1パーツNo: %1, 処理進行: %2, %3")
                    .arg(QString::number(error.shapeNumber), QString::number(error.stage),
                         QString::fromStdString(error.message));
    reporter_.Message(text, QStringLiteral("ERROR"), MB_OK | MB_ICONEXCLAMATION);
}

bool OverlayEngine::OpenSource(const std::string& path, Source& source, bool withTable)
{
    // OpenRun may open the same Source twice, first without and then with its table. The old
    // reader was built on the raw handles, so it is tallied and dropped before they are replaced.
    source.Tally();
    source.engine = this;
    source.path = path;
    source.dbf.reset();
    source.shp.reset(platform::OpenShape(path, "rb"));
    if (source.shp && withTable)
        source.dbf.reset(DBFOpen(path.c_str(), "rb"));
    if (!source.shp || (withTable && !source.dbf)) {
        reporter_.Message(QString("%1 を開けません。処理中止になります。").arg(QString::fromStdString(path)), {},
                          MB_OK | MB_ICONEXCLAMATION);
        // Both handles go even when only the table failed, so a failed source never looks open to
        // Paired.
        source.shp.reset();
        source.dbf.reset();
        return false;
    }
    SHPGetInfo(source.shp.get(), &source.count, &source.type, source.min, source.max);
    source.records.emplace(path, source.shp.get(), source.dbf.get());
    return true;
}

namespace {

// Files of one set share the folder and the name, whatever the letter case
// of their extensions, so the set is what two paths must not share.
QString SetIdentity(const std::string& path)
{
    const QFileInfo info(QString::fromStdString(path));
    // canonicalFilePath resolves links, so two spellings of one folder compare equal. It is empty
    // for a folder that does not exist; no existing source can lie there, and the caller lets such
    // a result pass.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        return {};
    QString name = info.fileName();
    // Only the last extension is cut: "map.v2.shp" gives "map.v2". A dot in first place stays, so
    // the name never becomes empty that way.
    const int dot = name.lastIndexOf('.');
    if (dot > 0)
        name.truncate(dot);
    return folder + '/' + name;
}

} // namespace

// CreateOutput deletes whatever set stands at the result path, so a result that shares a source's
// set would destroy that source before it is read. True means refused, with the message already
// shown. The empty b of a one-source operation is passed over.
bool OverlayEngine::RefuseSameFile(const std::string& c, const std::string& a, const std::string& b)
{
    const QString result = SetIdentity(c);
    if (result.isEmpty())
        return false;
    for (const std::string* source : {&a, &b}) {
        if (source->empty() || SetIdentity(*source) != result)
            continue;
        reporter_.Message(
            QString("結果ファイル %1 は元ファイルと同じです。処理中止になります。").arg(QString::fromStdString(c)), {},
            MB_OK | MB_ICONEXCLAMATION);
        return true;
    }
    return false;
}

// On success the tree is left in tree_, where the operation's searches expect it, replacing the
// one of an earlier step. On failure the user has been told and the caller only has to return.
bool OverlayEngine::OpenIndex(const std::string& path)
{
    if (toolcommon::OpenOrBuildQixTree(tree_, path))
        return true;
    // Drops the three letters and keeps the dot, so "a.shp" becomes "a.qix". The size test keeps
    // the unsigned subtraction from wrapping on a path shorter than three characters.
    const std::string qix = path.substr(0, path.size() >= 3 ? path.size() - 3 : 0) + "qix";
    reporter_.Message(QString("%1 の空間インデックス（.qix）を作成できません。処理中止になります。\n%2")
                          .arg(QString::fromStdString(path), toolcommon::WriteFailureCause(qix)),
                      {}, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

// A step of a composed operation writes to a temporary path the user never chose, so messages add
// the final result, kept in runFiles_[2]. Outside a run those paths are stale or empty and the
// plain name is used.
QString OverlayEngine::OutputName(const std::string& path) const
{
    const QString name = QString::fromStdString(path);
    if (depth_ == 0 || path == runFiles_[2])
        return name;
    return QString("%1（結果ファイル %2 の作業ファイル）").arg(name, QString::fromStdString(runFiles_[2]));
}

// Makes an empty result set with the fields of `table`; `other`, which may be null, only takes
// part in choosing the text encoding. An older set at the path is deleted first, and a set that
// could not be completed is deleted again, so failure leaves no partial files.
bool OverlayEngine::CreateOutput(const std::string& c, int shapeType, DBFHandle table, Output& output,
                                 DBFHandle other)
{
    output.path = c;
    bool made = false;
    // The path must be longer than the four characters of ".shp" alone. The same limit guards the
    // deletion after a failure.
    if (c.size() > 4) {
        toolcommon::MakeOutputFolder(c);
        toolcommon::DeleteShapeFileSet(c);
        made = table && output.set.Create(c, shapeType, table, toolcommon::OutputTableEncoding({table, other}));
    }
    if (!made) {
        // The cause is asked for before closing and deleting, as both touch the same files and
        // disk.
        const QString cause = toolcommon::WriteFailureCause(c);
        output.set.Close();
        if (c.size() > 4)
            toolcommon::DeleteShapeFileSet(c);
        reporter_.Message(QString("%1 を作成できません。処理中止になります。\n%2").arg(OutputName(c), cause), {},
                          MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}

namespace {

// The sibling of the set with the extension in either letter case.
QString Sibling(const std::string& shapePath, const char* lower)
{
    // The dot stays on the base, so "roads.shp" looks for "roads.prj" and then "roads.PRJ". An
    // empty answer means that neither exists.
    const QString base = QString::fromStdString(shapePath.substr(0, shapePath.size() >= 3 ? shapePath.size() - 3 : 0));
    const QString low = base + QString::fromLatin1(lower);
    if (QFileInfo::exists(low))
        return low;
    const QString up = base + QString::fromLatin1(lower).toUpper();
    return QFileInfo::exists(up) ? up : QString();
}

} // namespace

// The result counts as written only when closing it and copying the projection both succeed. A
// source without a .prj is no failure; the result then simply has none.
bool OverlayEngine::FinishOutput(Output& output, const std::string& prjSource)
{
    bool written = output.set.Close();
    // The error context holds raw handles of the set that was just closed. Left in place, they
    // would dangle into the next step.
    geos_.Context().shape = nullptr;
    geos_.Context().table = nullptr;
    const QString prj = Sibling(prjSource, "prj");
    if (written && !prj.isEmpty()) {
        const QString target = QString::fromStdString(output.path.substr(0, output.path.size() - 3) + "prj");
        // QFile::copy refuses to overwrite, so an existing target has to go first.
        QFile::remove(target);
        written = QFile::copy(prj, target);
    }
    if (written)
        return true;
    // A set cut short by a full disk reads as a smaller result: it goes.
    const QString cause = toolcommon::WriteFailureCause(output.path);
    toolcommon::DeleteShapeFileSet(output.path);
    reporter_.Message(QString("%1 を書き込めません。処理中止になります。\n%2").arg(OutputName(output.path), cause), {},
                      MB_OK | MB_ICONEXCLAMATION);
    return false;
}

int OverlayEngine::MergeShapes(const std::string& a, const std::string& b, const std::string& c)
{
    RunScope scope(*this, a, b, c);
    return MergeInto(a, b, c);
}

// Appends A's records and then B's. It opens no scope of its own, so the caller must hold one;
// symmetric difference and union use it as a step. Files of different shape types come back as
// kOverlayRefused without a message.
int OverlayEngine::MergeInto(const std::string& a, const std::string& b, const std::string& c)
{
    Title(kMergeTitle);
    Run run;
    if (const int open = OpenRun(run, a, b, c, TypeRule::SameType, {}); open != kOverlayDone)
        return open;
    Source& sa = run.sa;
    Source& sb = run.sb;
    Output& out = run.out;
    const toolcommon::OverlayFieldMap& map = *run.map;
    const double total = static_cast<double>(sa.count) + sb.count;
    const auto text = ProgressText(c);

    int result = kOverlayDone;
    int done = 0;
    for (Source* source : {&sa, &sb}) {
        const bool fromA = source == &sa;
        const int fields = DBFGetFieldCount(source->dbf.get());
        for (int i = 0; i < source->count && result == kOverlayDone; ++i) {
            platform::ShpObjectKeeper record(source->records->Read(i));
            // An unreadable record (counted by the source) skips shape and
            // table record together, so they stay aligned.
            if (record) {
                SHPRewindObject(out.set.Shape(), record.get());
                // The table row is written, and out.next moved, only behind a shape that was
                // written. Shape n and row n thus stay a pair even when a write fails.
                if (SHPWriteObject(out.set.Shape(), -1, record.get()) >= 0) {
                    // C's table starts with A's fields in A's order, so f serves unchanged for A;
                    // B's fields go where the map sends them.
                    for (int f = 0; f < fields; ++f)
                        toolcommon::CopyFieldValue(source->dbf.get(), i, f, out.set.Table(), out.next,
                                                   fromA ? f : map[f]);
                    ++out.next;
                }
            }
            Progress(++done, total, text);
            // A cancel while A is read also keeps B's loop from starting, because result is then
            // no longer kOverlayDone.
            if (StepEnds(out, result))
                break;
        }
    }
    result = FinishRun(run, result);
    if (result == kOverlayFailed)
        return result;
    // The index is built only where none opens for the result. Its outcome does not change the
    // return value, since the merged set is complete without it.
    platform::QixKeeper tree;
    if (!toolcommon::OpenQixTree(tree, c))
        toolcommon::BuildQixIndex(c);
    return result;
}

namespace {

// Without a map both tables have the same field order and field f goes to field f; this is the
// case for A or a sole source into C.
void CopyRecordValues(DBFHandle from, int record, DBFHandle to, int toRecord, const toolcommon::OverlayFieldMap* map)
{
    const int fields = DBFGetFieldCount(from);
    for (int f = 0; f < fields; ++f)
        toolcommon::CopyFieldValue(from, record, f, to, toRecord, map ? (*map)[f] : f);
}

// One source row to copy from: B's needs the map into C's fields, A's leaves it null. WriteParts
// takes a list of these so that both rows can be laid over each other.
struct RecordValues {
    DBFHandle table;
    int record;
    const toolcommon::OverlayFieldMap* map = nullptr;
};

// Writes the geometry's parts as shapes; each part's table record takes the
// values of the given records in order (a later one wins a shared field).
void WriteParts(GEOSContextHandle_t ctx, SHPHandle shp, DBFHandle dbf, int& next, const GEOSGeometry* geometry,
                std::initializer_list<RecordValues> values)
{
    // Each shape written needs a row of its own. A result of three parts with next at 7 fills rows
    // 7, 8 and 9 with the same values and leaves next at 10.
    const int parts = toolcommon::WriteGeosGeometry(ctx, shp, geometry);
    for (int n = 0; n < parts; ++n, ++next)
        for (const RecordValues& v : values)
            CopyRecordValues(v.table, v.record, dbf, next, v.map);
}

} // namespace

// The paths, the types, the caller's check and the index all come before CreateOutput, the first
// step that deletes anything at the result path. A refusal up to there leaves an earlier result
// untouched. `indexed` names the source whose tree the operation searches and is empty when it
// searches none.
int OverlayEngine::OpenRun(Run& run, const std::string& a, const std::string& b, const std::string& c, TypeRule rule,
                           const std::string& indexed, const std::function<bool(const Source&)>& check)
{
    if (RefuseSameFile(c, a, b))
        return kOverlayFailed;
    const bool two = !b.empty();
    if (rule != TypeRule::Any) {
        // A refusal by shape type needs no table.
        if (!OpenSource(a, run.sa, false) || (two && !OpenSource(b, run.sb, false)))
            return kOverlayFailed;
        // No message is shown here; only the return code tells the caller of the mismatch.
        if (rule == TypeRule::SameType && run.sa.type != run.sb.type)
            return kOverlayRefused;
        if (rule == TypeRule::Polygon && run.sa.type != SHPT_POLYGON) {
            reporter_.Message(QString::fromUtf8("ポリゴンファイルではありません。実行中止になります。"), {},
                              MB_OK | MB_ICONEXCLAMATION);
            return kOverlayFailed;
        }
    }
    // Opens for the first time under TypeRule::Any; otherwise it reopens the sources, this time
    // with their tables.
    if (!OpenSource(a, run.sa, true) || (two && !OpenSource(b, run.sb, true)))
        return kOverlayFailed;
    run.tolerance = toolcommon::WorkingTolerance(run.sa.min[0], run.sa.min[1], run.sa.max[0], run.sa.max[1]);
    if (check && !check(run.sa))
        return kOverlayFailed;
    if (!indexed.empty()) {
        if (!OpenIndex(indexed))
            return kOverlayFailed;
        // The index leaves out what does not read; records of a source
        // reached only through it would be lost unnamed.
        if (run.Paired())
            (indexed == run.sa.path ? run.sa : run.sb).records->CheckAll();
    }
    // The result takes A's shape type and fields. The map needs this table to exist, so it is made
    // only afterwards.
    if (!CreateOutput(c, run.sa.type, run.sa.dbf.get(), run.out, run.sb.dbf.get()))
        return kOverlayFailed;
    if (run.Paired())
        run.map.emplace(run.sa.dbf.get(), run.sb.dbf.get(), run.out.set.Table());
    toolcommon::GeosErrorContext& ec = geos_.Context();
    ec.sourcePath = run.sa.path;
    // An operation of one source names its result as the second file.
    ec.secondPath = run.Paired() ? run.sb.path : c;
    ec.shape = run.out.set.Shape();
    ec.table = run.out.set.Table();
    // The loops number their GEOS stages from 0, so -1 marks an error raised before the first of
    // them.
    ec.stage = -1;
    return kOverlayDone;
}

// Asked after each record. A cancel changes the result; a failed write only ends the loop and
// leaves the outcome to be settled in FinishRun.
bool OverlayEngine::StepEnds(const Output& out, int& result)
{
    // A cancel keeps what is written so far; a failed write stops at once.
    if (reporter_.CancelRequested()) {
        result = kOverlayCancelled;
        return true;
    }
    return out.set.Failed();
}

int OverlayEngine::FinishRun(Run& run, int result)
{
    tree_.reset();
    // A cancelled run is closed like a complete one and keeps its code. A result that cannot be
    // finished overrides it with kOverlayFailed.
    return FinishOutput(run.out, run.sa.path) ? result : kOverlayFailed;
}

// Walks A in record order and subtracts from each target, one after another, the pieces of B that
// the index finds near it. Targets that nothing overlaps are copied as they are, with their
// original vertices, instead of being rebuilt from GEOS.
int OverlayEngine::EraseShapes(const std::string& a, const std::string& b, const std::string& c)
{
    RunScope scope(*this, a, b, c);
    Title(kEraseTitle);
    Run run;
    if (const int open = OpenRun(run, a, b, c, TypeRule::Any, b); open != kOverlayDone)
        return open;
    auto& [sa, sb, out, pairMap, tolerance] = run;
    const toolcommon::OverlayFieldMap& map = *pairMap;
    GEOSContextHandle_t ctx = geos_.Handle();
    toolcommon::GeosErrorContext& ec = geos_.Context();
    const auto text = ProgressText(c);

    const auto copyUnchanged = [&](int i, SHPObject* record) {
        if (SHPWriteObject(out.set.Shape(), -1, record) < 0)
            return;
        CopyRecordValues(sa.dbf.get(), i, out.set.Table(), out.next++, nullptr);
    };

    // Each erasing piece is read, built and prepared once, when the first
    // target meets it, and serves every later target it overlaps.
    struct Eraser {
        GeosGeometryKeeper geometry;
        // Declared after geometry and therefore destroyed before it, because a GEOS prepared
        // geometry refers to the one it was made from.
        platform::GeosPreparedKeeper prepared;
        bool built = false;
    };
    // The slot number is B's record number. The max keeps a negative count from turning into a
    // huge unsigned size.
    std::vector<Eraser> erasers(static_cast<std::size_t>(std::max(sb.count, 0)));

    int result = kOverlayDone;
    for (int i = 0; i < sa.count && result == kOverlayDone; ++i) {
        platform::ShpObjectKeeper record(sa.records->Read(i));
        if (record) {
            SHPRewindObject(sa.shp.get(), record.get());
            // The tree compares bounding boxes only, so a candidate may still miss the target and
            // is tested exactly below. An empty list settles the target without building any
            // geometry.
            const std::vector<int> candidates =
                toolcommon::SearchQixTree(tree_.get(), record->dfXMin, record->dfYMin, record->dfXMax, record->dfYMax);
            const int errorsBefore = geos_.ErrorCount();
            if (candidates.empty()) {
                copyUnchanged(i, record.get());
            } else if (GeosGeometryKeeper g = toolcommon::BuildGeosShape(ctx, *record, sa.type)) {
                int differences = 0;
                int lastOverlap = -1;
                int candidateErrors = 0; // counted against B's record, not this one
                for (int cand : candidates) {
                    if (cand < 0 || cand >= sb.count)
                        continue;
                    Eraser& eraser = erasers[static_cast<std::size_t>(cand)];
                    if (!eraser.built) {
                        // Set before reading, so a piece that is unreadable or refused is not
                        // tried again: later targets find no geometry and pass over it.
                        eraser.built = true;
                        platform::ShpObjectKeeper other(sb.records->Read(cand));
                        if (!other)
                            continue;
                        SHPRewindObject(sb.shp.get(), other.get());
                        const int before = geos_.ErrorCount();
                        eraser.geometry = toolcommon::BuildGeosShape(ctx, *other, sb.type);
                        if (eraser.geometry)
                            eraser.prepared = platform::KeepPrepared(ctx, GEOSPrepare_r(ctx, eraser.geometry.get()));
                        if (geos_.ErrorCount() != before) {
                            candidateErrors += geos_.ErrorCount() - before;
                            NoteBadSource(b, cand);
                            // The prepared form goes first, as it refers to the geometry released
                            // next.
                            eraser.prepared.reset();
                            eraser.geometry.reset();
                        }
                    }
                    if (!eraser.geometry)
                        continue;
                    const GEOSGeometry* h = eraser.geometry.get();
                    ec.shapeNumber = cand;
                    // The eraser is the first argument in one call and the second in the other;
                    // intersecting is symmetric, so the answer is the same. The plain test stands
                    // in when no prepared form could be made.
                    const char hit = eraser.prepared ? GEOSPreparedIntersects_r(ctx, eraser.prepared.get(), g.get())
                                                     : GEOSIntersects_r(ctx, g.get(), h);
                    // GEOS predicates return 1 for true, 0 for false and 2 for an exception. After
                    // an exception no further eraser is tried on this target.
                    if (hit == 2)
                        break;
                    if (hit == 1) {
                        ec.stage = 0;
                        // The last overlapping eraser supplies B's field values: if candidates 3
                        // and then 8 overlap the target, the row takes those of 8.
                        lastOverlap = cand;
                        GeosGeometryKeeper d = geos_.Keep(GEOSDifference_r(ctx, g.get(), h));
                        ec.stage = 1;
                        if (!d)
                            break;
                        ++differences;
                        // The remainder replaces g, so the next eraser is tested against what is
                        // left rather than the whole target. If g comes back null, the loop ends
                        // and, with differences above 0, the target is neither copied nor written.
                        g = toolcommon::RepairAndSimplify(ctx, std::move(d), tolerance, toolcommon::kRepairOnly);
                        ec.stage = 2;
                        if (!g)
                            break;
                    }
                }
                // Errors since the snapshot, less those from building B's pieces, belong to this
                // target. With 2 new errors that both came from a refused eraser, 2 > 2 is false
                // and the target is still written; a third, raised by the target itself, drops it
                // and counts it against A.
                if (geos_.ErrorCount() - errorsBefore > candidateErrors) {
                    NoteBadSource(a, i);
                } else if (differences == 0) {
                    copyUnchanged(i, record.get());
                } else if (g) {
                    // A's row comes second, so its values win in a field that both tables share.
                    WriteParts(ctx, out.set.Shape(), out.set.Table(), out.next, g.get(),
                               {{sb.dbf.get(), lastOverlap, &map}, {sa.dbf.get(), i}});
                    ec.stage = 3;
                }
            } else if (geos_.ErrorCount() != errorsBefore) {
                NoteBadSource(a, i);
            }
        }
        Progress(i + 1, sa.count, text);
        if (StepEnds(out, result))
            break;
    }
    return FinishRun(run, result);
}

// Walks B and searches A's index, so the results follow B's record order. Each intersecting pair
// is written on its own: an A record that overlaps three B records gives at least three shapes if
// all pairs succeed, each with A's values laid over B's.
int OverlayEngine::IntersectShapes(const std::string& a, const std::string& b, const std::string& c)
{
    RunScope scope(*this, a, b, c);
    Title(kIntersectTitle);
    Run run;
    if (const int open = OpenRun(run, a, b, c, TypeRule::Any, a); open != kOverlayDone)
        return open;
    auto& [sa, sb, out, pairMap, tolerance] = run;
    const toolcommon::OverlayFieldMap& map = *pairMap;
    GEOSContextHandle_t ctx = geos_.Handle();
    toolcommon::GeosErrorContext& ec = geos_.Context();
    const QString path = QString::fromStdString(c);

    int result = kOverlayDone;
    for (int j = 0; j < sb.count && result == kOverlayDone; ++j) {
        platform::ShpObjectKeeper record(sb.records->Read(j));
        if (record) {
            SHPRewindObject(sb.shp.get(), record.get());
            const std::vector<int> candidates =
                toolcommon::SearchQixTree(tree_.get(), record->dfXMin, record->dfYMin, record->dfXMax, record->dfYMax);
            const int errorsBefore = geos_.ErrorCount();
            GeosGeometryKeeper h;
            // B's geometry is built only when some box of A is near. If it stays null, the pair
            // loop below does not run at all.
            if (!candidates.empty()) {
                h = toolcommon::BuildGeosShape(ctx, *record, sb.type);
                if (!h && geos_.ErrorCount() != errorsBefore)
                    NoteBadSource(b, j);
            }
            record.reset();
            for (std::size_t p = 0; h && p < candidates.size(); ++p) {
                const int index = candidates[p];
                // An A record that GEOS refused once is passed over for all later B records,
                // without reading and building it again.
                if (badSources_.count({a, index}))
                    continue;
                platform::ShpObjectKeeper other(sa.records->Read(index));
                if (!other) {
                    continue;
                }
                if (sa.type != SHPT_POLYGON && sa.type != SHPT_ARC && sa.type != SHPT_POINT) {
                    NoteUnsupported(a, static_cast<int>(p) + 1, sa.type);
                    continue;
                }
                SHPRewindObject(sa.shp.get(), other.get());
                // A second snapshot: errors from here on concern this pair, while errorsBefore
                // covers the building of B's record.
                const int before = geos_.ErrorCount();
                GeosGeometryKeeper g = toolcommon::BuildGeosShape(ctx, *other, sa.type);
                other.reset();
                if (!g) {
                    if (geos_.ErrorCount() != before)
                        NoteBadSource(a, index);
                    continue;
                }
                ec.shapeNumber = index;
                if (GEOSIntersects_r(ctx, g.get(), h.get()) == 1) {
                    ec.stage = 0;
                    GeosGeometryKeeper x = geos_.Keep(GEOSIntersection_r(ctx, g.get(), h.get()));
                    ec.stage = 1;
                    x = toolcommon::RepairAndSimplify(ctx, std::move(x), tolerance,
                                                      toolcommon::kRepairSimplifyPreserve);
                    ec.stage = 2;
                    if (geos_.ErrorCount() != before) {
                        // An error of the overlay itself belongs to neither record alone, since
                        // either may do well with other partners. It is therefore counted
                        // directly; NoteBadSource would shut this A record out of all later pairs.
                        ++skipped_; // this pair only
                    } else if (x) {
                        WriteParts(ctx, out.set.Shape(), out.set.Table(), out.next, x.get(),
                                   {{sb.dbf.get(), j, &map}, {sa.dbf.get(), index}});
                        ec.stage = 3;
                    }
                } else if (geos_.ErrorCount() != before) {
                    // Reached when the test did not answer true and raised an error, as with a
                    // GEOS exception, which returns 2.
                    ++skipped_;
                }
                // One B record can have many partners, so a cancel is looked for after each pair;
                // StepEnds then sets the result.
                if (reporter_.CancelRequested())
                    break;
            }
        }
        Progress(j + 1, sb.count, [&](int percent) {
            return QString(" %1 %2/%3 %4% 作成...")
                .arg(path, QString::number(j + 1), QString::number(sb.count), QString::number(percent));
        });
        if (StepEnds(out, result))
            break;
    }
    return FinishRun(run, result);
}

// The shape types stand in the .shp headers, so the tables are not opened. Unlike the type
// mismatch in OpenRun, this refusal shows its own message.
int OverlayEngine::CheckPolygonPair(const std::string& a, const std::string& b)
{
    Source sa, sb;
    if (!OpenSource(a, sa, false) || !OpenSource(b, sb, false))
        return kOverlayFailed;
    if (sa.type != SHPT_POLYGON || sb.type != SHPT_POLYGON) {
        reporter_.Message(QString::fromUtf8("ファイルがポリゴンタイプを指定ください、処理中止になります。"),
                          QString::fromUtf8("エラーメセージ"), MB_OK | MB_ICONEXCLAMATION);
        return kOverlayRefused;
    }
    return kOverlayDone;
}

// The checks of the operations built from others, before their first step.
int OverlayEngine::CheckComposedRun(const std::string& a, const std::string& b, const std::string& c, bool haveWorkFolder)
{
    // Each step compares only its own paths: the final merge of a symmetric difference sees c and
    // two temporary files. A result equal to a or b must be caught here, before that step
    // overwrites a source.
    if (RefuseSameFile(c, a, b))
        return kOverlayFailed;
    if (const int check = CheckPolygonPair(a, b); check != kOverlayDone)
        return check;
    if (!haveWorkFolder) {
        reporter_.Message(QString::fromUtf8("作業フォルダを作成できません。処理中止になります。"), {},
                          MB_OK | MB_ICONEXCLAMATION);
        return kOverlayFailed;
    }
    return kOverlayDone;
}

namespace {

// The private folder of one run's temporary files; gone when it goes.
class TemporaryFolder {
public:
    // QTemporaryDir replaces the six X's with a unique ending, so runs at the same time do not
    // share files. An empty root means the system's temporary folder.
    explicit TemporaryFolder(const std::string& root)
        : dir_((root.empty() ? QDir::tempPath() : QString::fromStdString(root)) + "/overlay-XXXXXX")
    {}
    bool IsValid() const { return dir_.isValid(); }
    std::string File(const char* name) const { return dir_.filePath(QString::fromLatin1(name)).toStdString(); }

private:
    QTemporaryDir dir_;
};

} // namespace

// Merges A without B and B without A. Both inputs are polygon files, and an erase result keeps the
// type of its first source, so the merge's rule of equal types holds. Temp1 comes first, so the
// result's table starts with A's fields.
int OverlayEngine::SymDifferenceShapes(const std::string& a, const std::string& b, const std::string& c)
{
    RunScope scope(*this, a, b, c);
    Title(kSymDifferenceTitle);
    const TemporaryFolder work(temporaryRoot_);
    if (const int check = CheckComposedRun(a, b, c, work.IsValid()); check != kOverlayDone)
        return check;
    const std::string t1 = work.File("Temp1.shp");
    const std::string t2 = work.File("Temp2.shp");
    int r = EraseShapes(a, b, t1);
    if (r != kOverlayDone)
        return r;
    r = EraseShapes(b, a, t2);
    if (r != kOverlayDone)
        return r;
    r = MergeInto(t1, t2, c);
    // A cancel that arrives after the merge's last check still makes the whole run cancelled.
    return reporter_.CancelRequested() ? kOverlayCancelled : r;
}

// Puts both files into one temporary set and dissolves that, so intersecting polygons join
// whichever file they came from. A's records come first in the set; a joined polygon with a member
// from A therefore takes its values from A.
int OverlayEngine::UnionShapes(const std::string& a, const std::string& b, const std::string& c)
{
    RunScope scope(*this, a, b, c);
    Title(kUnionTitle);
    const TemporaryFolder work(temporaryRoot_);
    if (const int check = CheckComposedRun(a, b, c, work.IsValid()); check != kOverlayDone)
        return check;
    const std::string t1 = work.File("Temp1.shp");
    const int r = MergeInto(a, b, t1);
    if (r != kOverlayDone)
        return r;
    return DissolveShapes(t1, c);
}

namespace {

// A group value, read by the field's type; other types never match.
struct GroupKey {
    DBFFieldType type = FTInvalid;
    std::string text;
    int integer = 0;
    double real = 0.0;

    // Fills only the member that belongs to the type, the one operator== looks at. For a type not
    // handled here no value is read.
    static GroupKey Read(DBFHandle table, int field, DBFFieldType type, int record)
    {
        GroupKey key;
        key.type = type;
        switch (type) {
        case FTString:
            // shapelib returns a pointer into a buffer of its own that a later read may overwrite,
            // so the text is copied.
            key.text = DBFReadStringAttribute(table, record, field);
            break;
        case FTInteger:
            key.integer = DBFReadIntegerAttribute(table, record, field);
            break;
        case FTDouble:
            key.real = DBFReadDoubleAttribute(table, record, field);
            break;
        default:
            break;
        }
        return key;
    }

    // Only this key's type is looked at, as both keys are read from the same field. A key of
    // another type does not even equal itself, so grouping by such a field leaves each polygon
    // alone. DissolveShapes skips the comparison when no field is used.
    bool operator==(const GroupKey& o) const
    {
        switch (type) {
        case FTString:
            return text == o.text;
        case FTInteger:
            return integer == o.integer;
        case FTDouble:
            // Compared exactly, without a tolerance.
            return real == o.real;
        default:
            return false;
        }
    }
};

} // namespace

// Takes the lowest unvisited record as seed, gathers all polygons connected to it, unions them in
// one call and writes the result with the seed's field values. With a group field, only polygons
// with the seed's value join.
int OverlayEngine::DissolveShapes(const std::string& s, const std::string& c)
{
    RunScope scope(*this, s, {}, c);
    Title(kUnionTitle);
    int groupField = -1;
    DBFFieldType groupType = FTInvalid;
    // Passed to OpenRun as its check: it runs once the table is open, but before the index is
    // built and the old result deleted, so a missing field costs nothing.
    const auto findGroupField = [&](const Source& src) {
        if (!useField_)
            return true;
        // The name is UTF-8 as the dialog lists it, whatever the table's encoding.
        groupField = platform::DbfFieldIndex(src.dbf.get(), fieldName_);
        if (groupField >= 0) {
            groupType = DBFGetFieldInfo(src.dbf.get(), groupField, nullptr, nullptr, nullptr);
            return true;
        }
        reporter_.Message(QString("フィールド %1 が %2 にありません。実行中止になります。")
                              .arg(QString::fromStdString(fieldName_), QString::fromStdString(s)),
                          {}, MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    Run run;
    if (const int open = OpenRun(run, s, {}, c, TypeRule::Polygon, s, findGroupField); open != kOverlayDone)
        return open;
    Source& src = run.sa;
    Output& out = run.out;
    const double t = run.tolerance;
    GEOSContextHandle_t ctx = geos_.Handle();
    toolcommon::GeosErrorContext& ec = geos_.Context();
    const auto text = ProgressText(c);

    // Each record's geometry is built once, when the walk first meets it,
    // and dropped once its group is written.
    struct Piece {
        GeosGeometryKeeper geometry;
        double box[4] = {};
        bool built = false;
    };
    std::vector<Piece> pieces(static_cast<std::size_t>(src.count));
    // Returns the record's slot, with a null geometry if it could not be read or built. The
    // reference stays valid because pieces never changes size after this point.
    const auto build = [&](int k) -> Piece& {
        Piece& piece = pieces[static_cast<std::size_t>(k)];
        if (piece.built)
            return piece;
        piece.built = true;
        platform::ShpObjectKeeper record(src.records->Read(k));
        if (!record)
            return piece;
        SHPRewindObject(src.shp.get(), record.get());
        piece.geometry = toolcommon::BuildGeosPolygons(ctx, *record);
        // Widened by the tolerance so that the search also returns neighbours whose boxes just
        // miss: with t = 0.001 a box ending at x = 10 searches up to 10.001. The exact test still
        // decides.
        piece.box[0] = record->dfXMin - t;
        piece.box[1] = record->dfYMin - t;
        piece.box[2] = record->dfXMax + t;
        piece.box[3] = record->dfYMax + t;
        return piece;
    };

    // A 1 marks a record already used as seed, taken into a group or refused; none of these is
    // looked at again.
    std::vector<char> visited(static_cast<std::size_t>(src.count), 0);
    int taken = 0;
    int result = kOverlayDone;
    for (int i = 0; i < src.count && result == kOverlayDone; ++i) {
        if (visited[static_cast<std::size_t>(i)])
            continue;
        ++taken;
        visited[static_cast<std::size_t>(i)] = 1;
        ec.shapeNumber = i;
        const int errorsBefore = geos_.ErrorCount();
        if (!build(i).geometry) {
            if (geos_.ErrorCount() != errorsBefore)
                NoteBadSource(s, i);
            continue;
        }
        // Without a group field the key stays empty and is never compared.
        const GroupKey key = useField_ ? GroupKey::Read(src.dbf.get(), groupField, groupType, i) : GroupKey{};

        // The group is every polygon reached from the seed through polygons
        // that intersect, gathered by the index around each member; growing
        // one union member by member would cost the size of the whole union
        // at every step.
        std::vector<int> group{i};
        // The group grows while it is walked, hence the index instead of an iterator. If 0 meets 4
        // and 4 meets 7, m = 0 adds 4 and m = 1 searches around 4 and adds 7, although 0 and 7 do
        // not meet.
        for (std::size_t m = 0; m < group.size() && !reporter_.CancelRequested(); ++m) {
            const Piece& member = pieces[static_cast<std::size_t>(group[m])];
            const platform::GeosPreparedKeeper prepared =
                platform::KeepPrepared(ctx, GEOSPrepare_r(ctx, member.geometry.get()));
            for (int cand : toolcommon::SearchQixTree(tree_.get(), member.box[0], member.box[1], member.box[2],
                                                      member.box[3])) {
                if (cand < 0 || cand >= src.count || visited[static_cast<std::size_t>(cand)])
                    continue;
                if (useField_ && !(GroupKey::Read(src.dbf.get(), groupField, groupType, cand) == key))
                    continue;
                const int before = geos_.ErrorCount();
                const Piece& other = build(cand);
                if (other.geometry && prepared &&
                    GEOSPreparedIntersects_r(ctx, prepared.get(), other.geometry.get()) == 1) {
                    ++taken;
                    visited[static_cast<std::size_t>(cand)] = 1;
                    group.push_back(cand);
                }
                if (geos_.ErrorCount() != before) {
                    // Marked visited even if it did not join, so a polygon that raised an error is
                    // not tried again, as candidate or as seed.
                    visited[static_cast<std::size_t>(cand)] = 1;
                    NoteBadSource(s, cand);
                }
                Progress(taken + 1, src.count, text);
                if (reporter_.CancelRequested())
                    break;
            }
        }

        GeosGeometryKeeper u;
        // A polygon alone needs no union but still goes through the repair and simplification
        // below.
        if (group.size() == 1) {
            u = std::move(pieces[static_cast<std::size_t>(i)].geometry);
        } else {
            std::vector<GEOSGeometry*> parts;
            // release() gives up ownership for the collection to take over. The pieces are empty
            // afterwards, which is why UnionOneByOne has to read the records again.
            for (const int member : group)
                parts.push_back(pieces[static_cast<std::size_t>(member)].geometry.release());
            // The collection owns the parts from here on, failing or not.
            const GeosGeometryKeeper all = geos_.Keep(GEOSGeom_createCollection_r(
                ctx, GEOS_GEOMETRYCOLLECTION, parts.data(), static_cast<unsigned>(parts.size())));
            ec.stage = 0;
            if (all)
                u = geos_.Keep(GEOSUnaryUnion_r(ctx, all.get()));
            ec.stage = 1;
            if (!u)
                u = UnionOneByOne(s, src, group);
        }
        // Frees whatever geometry the members still hold but keeps built true, so build will not
        // read these records again.
        for (const int member : group)
            pieces[static_cast<std::size_t>(member)] = Piece{{}, {}, true};
        GeosGeometryKeeper g = toolcommon::RepairAndSimplify(ctx, std::move(u), t, toolcommon::kRepairSimplifyPreserve);
        ec.stage = 2;
        if (g) {
            // The row comes from seed i. All lower records were visited before, so the seed has
            // the lowest number in its group.
            WriteParts(ctx, out.set.Shape(), out.set.Table(), out.next, g.get(), {{src.dbf.get(), i}});
            ec.stage = 3;
        }
        Progress(taken + 1, src.count, text);
        if (StepEnds(out, result))
            break;
    }
    return FinishRun(run, result);
}

// Where GEOS cannot union a group at once, each member is added in turn
// and one it refuses is left out and counted.
toolcommon::GeosGeometryKeeper OverlayEngine::UnionOneByOne(const std::string& s, Source& src,
                                                           const std::vector<int>& group)
{
    GEOSContextHandle_t ctx = geos_.Handle();
    GeosGeometryKeeper u;
    for (const int member : group) {
        platform::ShpObjectKeeper record(src.records->Read(member));
        if (!record)
            continue;
        SHPRewindObject(src.shp.get(), record.get());
        const int before = geos_.ErrorCount();
        GeosGeometryKeeper v = toolcommon::BuildGeosPolygons(ctx, *record);
        // The first member that can be built starts the union; those before it that failed are
        // simply missing from it.
        if (v && !u) {
            u = std::move(v);
        } else if (v) {
            GeosGeometryKeeper w = geos_.Keep(GEOSUnion_r(ctx, u.get(), v.get()));
            // u is replaced only by a successful union. When GEOS refuses a member, what was
            // joined so far stays and the next member is added to that.
            if (w)
                u = std::move(w);
        }
        if (geos_.ErrorCount() != before)
            NoteBadSource(s, member);
    }
    return u;
}

// Repairs and simplifies each record by itself, without looking at its neighbours, so no index is
// opened. It uses kRepairSimplify, where intersect and dissolve use kRepairSimplifyPreserve.
int OverlayEngine::SimplifyShapes(const std::string& s, const std::string& c)
{
    RunScope scope(*this, s, {}, c);
    Title(kSimplifyTitle);
    Run run;
    if (const int open = OpenRun(run, s, {}, c, TypeRule::Any, {}); open != kOverlayDone)
        return open;
    Source& src = run.sa;
    Output& out = run.out;
    const double t = run.tolerance;
    GEOSContextHandle_t ctx = geos_.Handle();
    toolcommon::GeosErrorContext& ec = geos_.Context();
    const auto text = ProgressText(c);

    int result = kOverlayDone;
    for (int i = 0; i < src.count && result == kOverlayDone; ++i) {
        platform::ShpObjectKeeper record(src.records->Read(i));
        if (record && src.type != SHPT_POLYGON && src.type != SHPT_ARC && src.type != SHPT_POINT) {
            // The object number shown to the user counts from 1. The record leaves neither a shape
            // nor a row in the result.
            NoteUnsupported(s, i + 1, src.type);
        } else if (record) {
            SHPRewindObject(src.shp.get(), record.get());
            const int before = geos_.ErrorCount();
            GeosGeometryKeeper geometry = toolcommon::BuildGeosShape(ctx, *record, src.type);
            record.reset();
            ec.shapeNumber = i;
            ec.stage = 0;
            GeosGeometryKeeper h =
                toolcommon::RepairAndSimplify(ctx, std::move(geometry), t, toolcommon::kRepairSimplify);
            ec.stage = 1;
            // No second record takes part here, so any error since the snapshot belongs to this
            // one, which is then counted and not written.
            if (geos_.ErrorCount() != before) {
                NoteBadSource(s, i);
            } else if (h) {
                // A geometry that falls into several parts gives several shapes, each with a copy
                // of the record's row.
                WriteParts(ctx, out.set.Shape(), out.set.Table(), out.next, h.get(), {{src.dbf.get(), i}});
                ec.stage = 2;
            }
        }
        Progress(i + 1, src.count, text);
        if (StepEnds(out, result))
            break;
    }
    return FinishRun(run, result);
}

} // namespace geometry
